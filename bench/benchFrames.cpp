// quillnote-bench frames: collapsing and expanding logic frames in a 10 MB generated document of 100,000
// paragraphs with a frame around every block of ten (10,000 frames, nested up to 8 deep), each with the
// repaint of a window area, against laying the whole document out once.
#include "benchSupport.h"

#include "cuDesktop.h"
#include "cuKnot.h"
#include "cuUndoRedo.h"
#include "diCommonElements.h"
#include "diSheet.h"
#include "diSheetSettings.h"
#include "plElements.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

constexpr int kBlocks = 10000, kBlockParagraphs = 10, kDepth = 8, kWidth = 800;
const QRect kWindow(0, 0, 1280, 800);

// Fixed seed. Block k opens a frame at depth k mod 8: a frame holds its ten paragraphs and, below depth 8,
// the next block's frame after them.
QByteArray FramesDataFile() {
  QRandomGenerator random(20261213);
  auto paragraph = [&random] {
    QString text;
    const int length = 40 + int(random.bounded(120));
    while (text.size() < length) {
      if (!text.isEmpty())
        text += u' ';
      const int word = 1 + int(random.bounded(9));
      for (int i = 0; i < word; ++i)
        text += QChar(u'a' + random.bounded(26));
    }
    return text.toUtf8();
  };
  QByteArray file = "<Quillnote FormatVersion=\"1.1\">";
  for (int k = 0; k < kBlocks; ++k) {
    const int depth = k % kDepth;
    if (depth == 0 && k > 0)
      file += "<Br/>";
    file += "<LogicFrame><Caption><Chars Value=\"Block " + QByteArray::number(k) + "\"/></Caption><Content>";
    for (int p = 0; p < kBlockParagraphs; ++p)
      file += (p ? "<Br/><Chars Value=\"" : "<Chars Value=\"") + paragraph() + "\"/>";
    if (depth < kDepth - 1 && k + 1 < kBlocks) {
      file += "<Br/>";
      continue;
    }
    for (int close = 0; close <= depth; ++close)
      file += "</Content></LogicFrame>";
  }
  file += "</Quillnote>";
  return file;
}

struct TFramesDocument {
  explicit TFramesDocument(const QString &path) : Schemes(OpenPlainDocument(path, &Undo)) {
    Sheet.SetLimits(kWidth, 0);
  }
  ~TFramesDocument() { Schemes.Root().SetVisualParent(nullptr); }
  void LayOut() { Schemes.Root().SetVisualParent(Sheet.RootElement()); }
  void Paint(const QRect &rect) { Sheet.Paint(nullptr, rect, {}); }

  TUndoRedo Undo;
  TNodePtr<TSheetSettings> Settings{new TSheetSettings(nullptr, QStringLiteral("Sheet"))};
  TSheet Sheet{*Settings};
  TPlainDocumentSchemes Schemes;
};

int RunFrames(const QStringList &) {
  InstallUserInterface(std::make_unique<TNoUserInterface>());
  CommonElements();
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("frames.qnt"));
  {
    const QByteArray file = FramesDataFile();
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size())
      return 1;
    PrintFigure(QStringLiteral("frames data file"), file.size() / 1e6, QStringLiteral("MB"));
  }

  std::unique_ptr<TFramesDocument> doc;
  const double layout = MedianSeconds(
      "lay out the whole document", [&] { doc->LayOut(); },
      [&] {
        doc.reset();
        doc = std::make_unique<TFramesDocument>(path);
      });
  const std::vector<TElement_LogicFrame *> frames = LogicFramesOf(*doc->Schemes.Document);
  if (frames.size() != std::size_t(kBlocks)) {
    std::fprintf(stderr, "frames: %zu frames\n", frames.size());
    return 1;
  }
  PrintFigure(QStringLiteral("frames document height"), doc->Schemes.Root().Height(), QStringLiteral("pixels"));
  TScheme &scheme = *doc->Schemes.Document;
  // Each change is undone in the setup, so that every run starts from the same state.
  const double collapseAll = MedianSeconds(
      "collapse all",
      [&] {
        ChangeAllFrames(scheme, TFramesChange::CollapseAll);
        doc->Paint(kWindow);
      },
      [&] {
        if (doc->Undo.CanUndo())
          doc->Undo.Undo();
      });
  doc->Undo.Clear();
  ChangeAllFrames(scheme, TFramesChange::CollapseAll);
  const double expandAll = MedianSeconds(
      "expand all",
      [&] {
        ChangeAllFrames(scheme, TFramesChange::ExpandAll);
        doc->Paint(kWindow);
      },
      [&] {
        if (doc->Undo.CanUndo())
          doc->Undo.Undo();
      });
  if (doc->Undo.CanUndo())
    doc->Undo.Undo();
  ChangeAllFrames(scheme, TFramesChange::ExpandAll);
  // A frame at the top of a chain in the middle: the window shows it.
  TElement_LogicFrame &middle = *frames[std::size_t(kBlocks / 2 / kDepth * kDepth)];
  const QPoint at = middle.ToSheet(QPoint(0, 0));
  const QRect window(0, std::max(0, at.y() - 100), kWindow.width(), kWindow.height());
  const double toggle = MedianSeconds("toggle one frame in the middle", [&] {
    middle.ExpandButton()->SetExpandedByOperation(!middle.Expanded());
    doc->Paint(window);
  });

  PrintRatio(QStringLiteral("frames collapse all + repaint vs the 150 ms limit"), collapseAll, 0.150);
  PrintRatio(QStringLiteral("frames expand all + repaint vs the 150 ms limit"), expandAll, 0.150);
  PrintRatio(QStringLiteral("frames toggle one frame + repaint vs the 2 ms limit"), toggle, 0.002);
  PrintRatio(QStringLiteral("frames toggle one frame vs laying the whole document out (goal <= 0.02)"), toggle, layout);
  PrintRatio(QStringLiteral("frames collapse all vs laying the whole document out"), collapseAll, layout);
  return 0;
}

}  // namespace

QN_BENCH_COMMAND("frames", "collapsing and expanding 10,000 logic frames in a 10 MB document", RunFrames);
