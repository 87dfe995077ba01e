// quillnote-bench palette: the palette window's rebuild for a newly focused element, with the root of the
// plain document focused and its full palette (every group the registered kinds give it) shown in a
// 1280-pixel strip on the offscreen platform. Every focus move rebuilds the strip, so the figure is the
// time between the caret entering an element and the strip being ready to paint; the limit is 3 ms.
#include "benchDocument.h"
#include "benchSupport.h"

#include "diCommonElements.h"
#include "diPaletteForm.h"

#include <QApplication>

#include <cstdio>

namespace {

constexpr int kRebuilds = 200;
constexpr double kLimitMs = 3.0;

int RunPalette(const QStringList &) {
  InstallUserInterface(std::make_unique<TNoUserInterface>());
  InstallClock(std::make_unique<TBenchClock>());
  CommonElements();
  TOurDocument document(1280);
  document.Load("<Quillnote FormatVersion=\"1.1\"><Chars Value=\"The palette\"/></Quillnote>");
  TSheet &sheet = *document.Sheet;
  sheet.SetFocus(&document.Schemes.Root());
  sheet.SetActive(true);

  TPaletteForm palette;
  palette.resize(1280, palette.height());
  palette.SetSheet(&sheet);
  palette.show();
  QApplication::processEvents();
  const std::size_t buttons = palette.Buttons().size();

  const double seconds = MedianSeconds("palette rebuild", [&] {
    for (int i = 0; i < kRebuilds; ++i)
      palette.Rebuild();
  });
  std::printf("root palette: %zu buttons in %zu groups\n", buttons, palette.Panels().size());
  const double ms = seconds * 1e3 / kRebuilds;
  PrintFigure(QStringLiteral("rebuild for the root (median of 5)"), ms, QStringLiteral("ms"));
  std::printf("limit: %.3f ms, ratio %.3f\n", kLimitMs, ms / kLimitMs);
  palette.SetSheet(nullptr);
  return ms < kLimitMs ? 0 : 1;
}

QN_BENCH_COMMAND("palette", "the palette window's rebuild for the focused root, against its 3 ms limit",
                 RunPalette);

}  // namespace
