// quillnote-bench frames: collapsing and expanding logic frames in a 10 MB generated document of 100,000
// paragraphs with a frame around every block of ten (10,000 frames, nested up to 8 deep), each with the
// repaint of a window area, against laying the whole document out once. Then the deep tree: 2,000 frames
// nested in a single chain, each step (load and lay out, collapse all, expand all, save, undo, redo) against
// its 1 s limit.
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

constexpr int kChainFrames = 2000;

// `count` frames, each holding a caption, a line of text and the next frame.
QByteArray ChainDataFile(int count) {
  QByteArray file = "<Quillnote FormatVersion=\"1.1\">";
  for (int k = 0; k < count; ++k)
    file += "<LogicFrame><Caption><Chars Value=\"Level " + QByteArray::number(k) +
            "\"/></Caption><Content><Chars Value=\"text of this level\"/>" + (k + 1 < count ? "<Br/>" : "");
  for (int k = 0; k < count; ++k)
    file += "</Content></LogicFrame>";
  file += "</Quillnote>";
  return file;
}

bool WriteFile(const QString &path, const QByteArray &file) {
  QFile out(path);
  return out.open(QIODevice::WriteOnly) && out.write(file) == file.size();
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

// A single chain of `count` frames: every step against the 1 s limit.
int RunChain(const QString &path, int count = kChainFrames) {
  if (!WriteFile(path, ChainDataFile(count)))
    return 1;
  std::unique_ptr<TFramesDocument> doc;
  const double load = MedianSeconds(
      "chain load and lay out",
      [&] {
        doc = std::make_unique<TFramesDocument>(path);
        doc->LayOut();
      },
      [&] { doc.reset(); });
  if (LogicFramesOf(*doc->Schemes.Document).size() != std::size_t(count)) {
    std::fprintf(stderr, "frames: the chain has %zu frames\n", LogicFramesOf(*doc->Schemes.Document).size());
    return 1;
  }
  TScheme &scheme = *doc->Schemes.Document;
  const auto undoAll = [&] {
    while (doc->Undo.CanUndo())
      doc->Undo.Undo();
  };
  const double collapseAll = MedianSeconds(
      "chain collapse all", [&] { ChangeAllFrames(scheme, TFramesChange::CollapseAll); }, undoAll);
  undoAll();
  ChangeAllFrames(scheme, TFramesChange::CollapseAll);
  doc->Undo.Clear();
  const double expandAll = MedianSeconds(
      "chain expand all", [&] { ChangeAllFrames(scheme, TFramesChange::ExpandAll); }, undoAll);
  const double save = MedianSeconds("chain save", [&] {
    TNodePtr<TKnot> tree = MakeNode<TKnot>();
    scheme.SaveToKnot(doc->Schemes.Root(), TFilerMode::Document, *tree, TFilerOption::DocumentSave);
    tree->ToBytes(TTextEncoding::Utf8Bom);
  });
  // Undo and redo of the expand all that MedianSeconds left done.
  const double undo = MedianSeconds("chain undo", [&] { doc->Undo.Undo(); }, [&] { doc->Undo.Redo(); });
  const double redo = MedianSeconds("chain redo", [&] { doc->Undo.Redo(); }, [&] { doc->Undo.Undo(); });
  const QString chain = QStringLiteral("frames chain of %1:").arg(count);
  PrintRatio(chain + QStringLiteral(" load and lay out vs the 1 s limit"), load, 1.0);
  PrintRatio(chain + QStringLiteral(" collapse all vs the 1 s limit"), collapseAll, 1.0);
  PrintRatio(chain + QStringLiteral(" expand all vs the 1 s limit"), expandAll, 1.0);
  PrintRatio(chain + QStringLiteral(" save vs the 1 s limit"), save, 1.0);
  PrintRatio(chain + QStringLiteral(" undo of expand all vs the 1 s limit"), undo, 1.0);
  PrintRatio(chain + QStringLiteral(" redo of expand all vs the 1 s limit"), redo, 1.0);
  return 0;
}

int RunFrames(const QStringList &args) {
  if (args.value(0) == QStringLiteral("chain")) {
    InstallUserInterface(std::make_unique<TNoUserInterface>());
    CommonElements();
    QTemporaryDir folder;
    return RunChain(folder.filePath(QStringLiteral("chain.qnt")), args.size() > 1 ? args[1].toInt() : kChainFrames);
  }
  InstallUserInterface(std::make_unique<TNoUserInterface>());
  CommonElements();
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("frames.qnt"));
  {
    const QByteArray file = FramesDataFile();
    if (!WriteFile(path, file))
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
  doc.reset();
  return RunChain(folder.filePath(QStringLiteral("chain.qnt")));
}

}  // namespace

QN_BENCH_COMMAND("frames",
                 "collapsing and expanding 10,000 logic frames in a 10 MB document, and a chain of 2,000 nested "
                 "frames ('frames chain [N]': the chain alone)",
                 RunFrames);
