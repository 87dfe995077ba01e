// quillnote-bench paint: repainting parts of a sheet whose document is a root panel of rows of 100 panels
// of 40 x 20 at explicit positions, each drawing the tinted "Element" skin, into the off-screen buffer
// (no copy to a window). A small rectangle should cost the same whatever the document's size; a full
// window-sized repaint of the large document should stay well under a frame, and onto a window picture of
// device pixel ratio 2 within twice the time of ratio 1.
#include "benchSupport.h"

#include "diSheet.h"
#include "diSheetSettings.h"
#include "testKinds.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace {

constexpr int kPanelWidth = 40, kPanelHeight = 20, kRowLength = 100;
constexpr TColor32 kTints[] = {MakeColor32(90, 140, 220), MakeColor32(220, 150, 70), MakeColor32(110, 190, 120),
                               MakeColor32(200, 110, 180)};

struct TPaintDocument {
  explicit TPaintDocument(int panels) {
    TVisualElement *root = Doc();
    for (int r = 0; r < panels / kRowLength; ++r) {
      TElement_TestPanel *row = AddTestPanel(&Scheme, root, 0, r * kPanelHeight, 1, 1);
      for (int c = 0; c < kRowLength; ++c) {
        TElement_TestPanel *panel = AddTestPanel(&Scheme, row, c * kPanelWidth, 0, kPanelWidth, kPanelHeight);
        panel->Skin = true;
        // A few tints, as a document's kinds have.
        panel->Tint = kTints[(r + c) % 4];
      }
    }
    root->SetVisualParent(Sheet.RootElement());
  }
  ~TPaintDocument() { Doc()->SetVisualParent(nullptr); }
  TElement_TestPanel *Doc() { return static_cast<TElement_TestPanel *>(Scheme.Root()); }
  int Rows() const { return Sheet.ContentHeight() / kPanelHeight; }

  TNodePtr<TSheetSettings> Settings{new TSheetSettings(nullptr, QStringLiteral("Sheet"))};
  TSheet Sheet{*Settings};
  TScheme Scheme{&TElement_TestPanel::Class(), QStringLiteral("Quillnote")};
};

// The middle panel of the document.
QRect MiddlePanel(const TPaintDocument &doc) {
  return QRect(kRowLength / 2 * kPanelWidth, doc.Rows() / 2 * kPanelHeight, kPanelWidth, kPanelHeight);
}

int RunPaint(const QStringList &) {
  TPaintDocument small(1000), large(100000);
  if (small.Rows() != 10 || large.Rows() != 1000) {
    std::fprintf(stderr, "paint: the documents have %d and %d rows\n", small.Rows(), large.Rows());
    return 1;
  }
  const QRect smallRect = MiddlePanel(small), largeRect = MiddlePanel(large);
  const double smallTime = MedianSeconds("paint 40 x 20 of 1,000", [&] { small.Sheet.Paint(nullptr, smallRect, {}); });
  const double largeTime =
      MedianSeconds("paint 40 x 20 of 100,000", [&] { large.Sheet.Paint(nullptr, largeRect, {}); });
  const QRect window(0, large.Rows() / 2 * kPanelHeight, 1280, 800);
  PrintRatio(QStringLiteral("paint 40 x 20 rectangle, 100,000 panels vs 1,000 panels (goal <= 1.5)"), largeTime,
             smallTime);
  // The full paints: off-screen (into the sheet's own buffer, back to back) and onto a window's picture, at
  // one device pixel per sheet pixel (painted in place) and at two (a dense screen: drawn through the painter
  // at the device's pixels), the two ratios taking turns so that a busy moment of the machine falls on both.
  //
  // Each writes every pixel of a picture larger than the processor's own cache (4 MB, 16 MB at ratio 2), so
  // its time follows the speed of memory. On a shared virtual machine that speed changes two- to threefold
  // within seconds with what the neighbours do, while the arithmetic speed stays the same, and the wall time
  // of a few milliseconds also counts the other processes' turns: a median of five paints by the wall clock
  // puts runs of the same program into a fast or a slow mode by chance. So each paint is timed by the
  // processor time of this thread (a paint waits for nothing), and each line is the median of many paints.
  // The warm-up takes the first touch of each picture's pages (about 1,000 page faults for 4 MB) and makes
  // the pictures of the skins at each ratio, which a window pays once. The paints follow each other without
  // pauses: on a busy machine a pause lets the other processes empty the caches, and the figures would
  // follow the load. The ratio still rises while memory is slow, a paint at ratio 2 moving four times the
  // bytes: read it on a quiet machine.
  const auto threadSeconds = [] {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
  };
  const auto median = [](std::vector<double> &times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
  };
  constexpr int kWarmUps = 3, kFullPaints = 101, kRatioRounds = 41;
  std::vector<double> full;
  for (int paint = 0; paint < kWarmUps + kFullPaints; ++paint) {
    const double start = threadSeconds();
    large.Sheet.Paint(nullptr, window, {});
    if (paint >= kWarmUps)
      full.push_back(threadSeconds() - start);
  }
  PrintFigure(QStringLiteral("paint full 1280 x 800 repaint of 100,000 panels (goal < 8 ms)"), median(full) * 1000,
              QStringLiteral("ms"));
  QImage plain(QSize(1280, 800), QImage::Format_RGB32), dense(QSize(1280, 800) * 2, QImage::Format_RGB32);
  dense.setDevicePixelRatio(2);
  const auto onto = [&](QImage &picture) {
    const double start = threadSeconds();
    QPainter painter(&picture);
    painter.translate(-window.topLeft());
    large.Sheet.Paint(&painter, window, {});
    painter.end();
    return threadSeconds() - start;
  };
  for (int round = 0; round < kWarmUps; ++round) {
    onto(plain);
    onto(dense);
  }
  std::vector<double> ratio1, ratio2;
  for (int round = 0; round < kRatioRounds; ++round) {
    ratio1.push_back(onto(plain));
    ratio2.push_back(onto(dense));
  }
  PrintRatio(QStringLiteral("paint full 1280 x 800 onto a window picture, device pixel ratio 2 vs 1, processor time "
                            "(goal <= 2)"),
             median(ratio2), median(ratio1));
  return 0;
}

}  // namespace

QN_BENCH_COMMAND("paint", "repainting a small rectangle of sheets of 1,000 and 100,000 panels, and a full window",
                 RunPaint);
