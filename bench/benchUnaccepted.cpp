// quillnote-bench unaccepted [N]: a data file holding N (100,000) knots of a kind this program does not know
// (as a newer version writes them), all in one paragraph and spread ten to a paragraph; loaded (parse, build,
// checks, layout on a sheet 800 pixels wide) and saved, each against the same file with as many signs in
// their place. A last figure doubles the count in one paragraph, which a linear layout answers with 2.
#include "benchDocument.h"
#include "benchSupport.h"

#include "diCommonElements.h"

#include <cstdio>

namespace {

constexpr int kDefaultElements = 100000;
constexpr int kWidth = 800;

// The data file as a newer version would write it: `count` element knots named `name` (with `attribute`
// when not empty), `paragraphs` paragraphs of equal share, a "Br" on the line of the knot before it
// between two of them.
QByteArray DataFile(const QString &name, const QString &attribute, int count, int paragraphs) {
  TNodePtr<TKnot> top = MakeNode<TKnot>(QStringLiteral("Quillnote"));
  top->WriteStr(QStringLiteral("FormatVersion"), QStringLiteral("1.1"));
  top->SetAddedOptions(koPositionalChildren);
  const int perParagraph = count / paragraphs;
  for (int i = 0; i < count; ++i) {
    if (i > 0 && i % perParagraph == 0)
      top->AddChild(QStringLiteral("Br"))->SetAddedOptions(koSameLine);
    TKnot *element = top->AddChild(name);
    if (!attribute.isEmpty())
      element->WriteStr(attribute, QStringLiteral("1"));
  }
  return top->ToBytes(TTextEncoding::Utf8Bom);
}

struct TTimes {
  double Load = 0, Save = 0;
};

// Median load and save of `file`; false (with a message) when the document did not come out as expected.
bool Measure(const char *label, const QByteArray &file, int elements, int paragraphs, TTimes &times) {
  std::unique_ptr<TOurDocument> ours;
  const auto fresh = [&] {
    ours.reset();
    ours = std::make_unique<TOurDocument>(kWidth);
  };
  times.Load = MedianSeconds(label, [&] { ours->Load(file); }, fresh);
  TPlainRoot &root = ours->Schemes.Root();
  int inlineElements = 0;
  for (TElement *e = root.FirstChildElement(); e; e = e->NextElement())
    ++inlineElements;
  if (root.Textor().ParagraphCount() != paragraphs || inlineElements != elements) {
    std::fprintf(stderr, "unaccepted: %s: %d paragraphs and %d elements\n", label, root.Textor().ParagraphCount(),
                 inlineElements);
    return false;
  }
  QByteArray saved;
  times.Save = MedianSeconds(label, [&] {
    TNodePtr<TKnot> tree = MakeNode<TKnot>();
    ours->Schemes.Document->SaveToKnot(root, TFilerMode::Document, *tree, TFilerOption::DocumentSave);
    saved = tree->ToBytes(TTextEncoding::Utf8Bom);
  });
  if (saved != file) {
    std::fprintf(stderr, "unaccepted: %s: the saved file differs from the loaded one\n", label);
    return false;
  }
  return true;
}

int RunUnaccepted(const QStringList &args) {
  const int elements = args.isEmpty() ? kDefaultElements : args[0].toInt();
  if (elements < 20 || elements % 20) {
    std::fprintf(stderr, "usage: quillnote-bench unaccepted [N], N a multiple of 20\n");
    return 2;
  }
  InstallUserInterface(std::make_unique<TNoUserInterface>());
  CommonElements();
  const QString unknown = QStringLiteral("U1"), attribute = QStringLiteral("x"), sign = QStringLiteral("Star");
  for (const int paragraphs : {1, elements / 10}) {
    const QString where = paragraphs == 1 ? QStringLiteral("one paragraph")
                                          : QStringLiteral("%1 paragraphs").arg(paragraphs);
    TTimes ours, signs;
    if (!Measure("unaccepted", DataFile(unknown, attribute, elements, paragraphs), elements, paragraphs, ours) ||
        !Measure("signs", DataFile(sign, QString(), elements, paragraphs), elements, paragraphs, signs))
      return 1;
    PrintRatio(QStringLiteral("unaccepted %1: load (parse, build, check, lay out) of %2 unknown elements vs as many "
                              "signs (goal 3)")
                   .arg(where)
                   .arg(elements),
               ours.Load, signs.Load);
    PrintRatio(QStringLiteral("unaccepted %1: save vs as many signs (goal 3)").arg(where), ours.Save, signs.Save);
  }
  TTimes half, whole;
  if (!Measure("half", DataFile(unknown, attribute, elements / 2, 1), elements / 2, 1, half) ||
      !Measure("whole", DataFile(unknown, attribute, elements, 1), elements, 1, whole))
    return 1;
  PrintRatio(QStringLiteral("unaccepted one paragraph: load of %1 vs %2 unknown elements (linear: 2)")
                 .arg(elements)
                 .arg(elements / 2),
             whole.Load, half.Load);
  return 0;
}

}  // namespace

QN_BENCH_COMMAND("unaccepted", "100,000 unknown elements in one and in 10,000 paragraphs: load and save vs signs",
                 RunUnaccepted);
