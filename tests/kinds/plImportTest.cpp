#include "plImport.h"

#include "cuClasses.h"
#include "plExport.h"
#include "testSupport.h"

#include <QStringDecoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The content children's text as a data file holds them (the top knot's own name and parameters left out).
std::string KnotText(const TKnot &knot) {
  QString text;
  for (const TKnot *k = knot.FirstKnot(); k; k = k->NextKnot())
    text += k->GetText();
  return text.toStdString();
}

TNodePtr<TKnot> Parse(const char *knotText) {
  TNodePtr<TKnot> knot = MakeNode<TKnot>();
  knot->ParseString(QString::fromUtf8(knotText));
  EXPECT_FALSE(knot->HasParseError()) << knotText;
  knot->SetAddedOptions(knot->AddedOptions() | koPositionalChildren);
  return knot;
}

QString Markdown(const TKnot &content) {
  TExportOptions options;
  options.Format = TExportFormat::Markdown;
  return ExportContent(content, options);
}

// Documents whose Markdown must come back the same after an import: the example of a whole data file,
// nested frames with comments and signs in captions and contents, a frame in a comment, empty ones,
// hostile text, links, typed symbols and leading and trailing blanks.
const char *const kRoundTrips[] = {
    R"(<Quillnote FormatVersion="1.1"><Chars Value="Shopping list"/><Br/><Star/><Chars Value=" for the weekend"/><Br/><LogicFrame Expanded="0"><Caption><Chars Value="Groceries"/></Caption><Content><Chars Value="Milk"/><Br/><Chars Value="Bread"/></Content></LogicFrame><Br/><Comment><Chars Value="Check the fridge first"/></Comment></Quillnote>)",
    R"(<Quillnote><Chars Value="Top"/><Br/><LogicFrame><Caption><Information/><Chars Value=" Outer &lt;b&gt; &amp;amp; "/><Star/></Caption><Content><Chars Value="in outer "/><Comment><Ready/><Chars Value=" done"/><Br/><Chars Value="second line"/></Comment><Chars Value=" after"/><Br/><LogicFrame Expanded="0"><Caption><Chars Value="Inner"/></Caption><Content><Question/><Chars Value=" deep"/><Br/><LogicFrame><Caption><Chars Value="Deepest"/></Caption></LogicFrame></Content></LogicFrame></Content></LogicFrame><Br/><Comment><LogicFrame><Caption><Chars Value="Frame in a comment"/></Caption><Content><Stop/></Content></LogicFrame></Comment><Br/><Comment/><Br/><LogicFrame Expanded="0"/></Quillnote>)",
    R"(<Quillnote><Chars Value="&lt;script&gt;alert(1)&lt;/script&gt; ](javascript:x) | a | *b* _c_ `d` ~e~ &amp;amp; &amp;lt; \ end\"/><Br/><Chars Value="# h"/><Br/><Chars Value="- l"/><Br/><Chars Value="1986. y"/><Br/><Chars Value="> q"/><Br/><Chars Value="    code?&#9;"/><Br/><Chars Value="&lt;details open&gt;"/><Br/><Chars Value="&#9;"/><Br/><Chars Value="★ ✅ 💬 ⚠ ⛔ ❓ ℹ typed"/></Quillnote>)",
    R"(<Quillnote><Chars Value="see https://example.org/a_b?x=1&amp;y=2 and ftp://files.example.org/hours.txt) and url://x"/></Quillnote>)",
};

TEST(Import, MarkdownComesBackTheSameAfterAnImport) {
  for (const char *text : kRoundTrips) {
    const QString first = Markdown(*Parse(text));
    const TNodePtr<TKnot> imported = ImportText(first, TImportFormat::Markdown);
    EXPECT_EQ(Markdown(*imported), first) << text;
  }
}

TEST(Import, TheProjectsTestDocumentsComeBackKnotForKnotFromTheirMarkdown) {
  for (const char *path : {QN_SOURCE_DIR "/tests/cli/data/notes.qnt", QN_SOURCE_DIR "/tests/kinds/data/shopping.qnt"}) {
    TNodePtr<TKnot> original = MakeNode<TKnot>();
    original->LoadFromFile(QString::fromUtf8(path));
    ASSERT_FALSE(original->HasParseError()) << path;
    const TNodePtr<TKnot> imported = ImportText(Markdown(*original), TImportFormat::Markdown);
    EXPECT_EQ(KnotText(*imported), KnotText(*original)) << path;
  }
}

TEST(Import, TheDocumentExampleComesBackKnotForKnot) {
  const TNodePtr<TKnot> original = Parse(kRoundTrips[0]);
  const TNodePtr<TKnot> imported = ImportText(Markdown(*original), TImportFormat::Markdown);
  EXPECT_EQ(imported->Name(), QStringLiteral("Quillnote"));
  EXPECT_EQ(KnotText(*imported), KnotText(*original));
}

TEST(Import, HostileTextComesBackAsTyped) {
  const TNodePtr<TKnot> original = Parse(kRoundTrips[2]);
  const TNodePtr<TKnot> imported = ImportText(Markdown(*original), TImportFormat::Markdown);
  EXPECT_EQ(KnotText(*imported), KnotText(*original));
}

struct TMarkdownCase {
  const char *Markdown;
  const char *Knot;  // the content expected, written as the knot text of the top knot
};

TEST(Import, MarkdownFromElsewhereKeepsItsTextAndTakesFramesAndQuotes) {
  const TMarkdownCase cases[] = {
      // Headings, lists and tables are kept as text, line by line; leading blanks and hard breaks go.
      {"# Title\n\n* one\n  * two\n\n| a | b |\n|---|---|\n| 1 | 2 \\| 3 |\n",
       R"(<Chars Value="# Title"/><Br/><Chars Value="* one"/><Br/><Chars Value="* two"/><Br/><Chars Value="| a | b |"/><Br/><Chars Value="|---|---|"/><Br/><Chars Value="| 1 | 2 | 3 |"/>)"},
      {"line one  \r\nline two\\\r\n\r\n\r\nafter [a link](http://x.org \"t\") and <https://y.org> &amp; &#x41;&#66;&copy;\n",
       R"(<Chars Value="line one"/><Br/><Chars Value="line two"/><Br/><Chars Value="after a link and https://y.org &amp; AB©"/>)"},
      // A quote without the comment mark is a comment too; nested quotes give what a comment can hold.
      {"> quoted\n> more\n\ntext\n", R"(<Comment><Chars Value="quoted"/><Br/><Chars Value="more"/></Comment><Br/><Chars Value="text"/>)"},
      // A details block with its summary on the same line, not open: a collapsed frame.
      {"<details><summary>Cap <b>bold</b><br>two</summary>\n\ninside\n</details>\nafter\n",
       R"(<LogicFrame Expanded="0"><Caption><Chars Value="Cap bold"/><Br/><Chars Value="two"/></Caption><Content><Chars Value="inside"/></Content></LogicFrame><Br/><Chars Value="after"/>)"},
      // A fence keeps its lines exactly, markup and blanks included.
      {"```\n  *x* \\y\n\n```\n", R"(<Chars Value="  *x* \y"/><Br/>)"},
      {"", ""},
  };
  for (const TMarkdownCase &c : cases) {
    const TNodePtr<TKnot> imported = ImportText(QString::fromUtf8(c.Markdown), TImportFormat::Markdown);
    const TNodePtr<TKnot> expected = Parse((std::string("<Quillnote FormatVersion=\"1.1\">") + c.Knot + "</Quillnote>").c_str());
    EXPECT_EQ(KnotText(*imported), KnotText(*expected)) << c.Markdown;
  }
}

TEST(Import, PlainTextLinesBecomeParagraphsAsTheyStand) {
  const TNodePtr<TKnot> imported =
      ImportText(QStringLiteral("a\tb *c* <d>\r\n\r\ne\rf\n"), TImportFormat::PlainText);
  const TNodePtr<TKnot> expected = Parse(
      R"(<Quillnote FormatVersion="1.1"><Chars Value="a&#9;b *c* &lt;d&gt;"/><Br/><Br/><Chars Value="e"/><Br/><Chars Value="f"/></Quillnote>)");
  EXPECT_EQ(KnotText(*imported), KnotText(*expected));
  EXPECT_FALSE(ImportText(QString(), TImportFormat::PlainText)->FirstKnot());
}

TEST(Import, TextIsDecodedByItsByteOrderMarkElseAsUtf8ElseInTheLocalesEncoding) {
  const QString text = QStringLiteral("caf\u00E9 \u65E5\U0001F600");
  EXPECT_EQ(DecodeText(text.toUtf8()), text);
  EXPECT_EQ(DecodeText("\xEF\xBB\xBF" + text.toUtf8()), text);
  QStringEncoder le(QStringEncoder::Utf16LE), be(QStringEncoder::Utf16BE);
  EXPECT_EQ(DecodeText(QByteArray("\xFF\xFE") + QByteArray(le(text))), text);
  EXPECT_EQ(DecodeText(QByteArray("\xFE\xFF") + QByteArray(be(text))), text);
  // Not UTF-8 (a Latin-1 e acute): read as the locale reads it.
  const QByteArray latin = "caf\xE9";
  QStringDecoder system(QStringDecoder::System);
  EXPECT_EQ(DecodeText(latin), QString(system(latin)));
}

TEST(Import, TheExtensionChoosesTheReaderAndAMissingFileRaises) {
  EXPECT_EQ(ImportFormatOfFile(QStringLiteral("a.TXT")), TImportFormat::PlainText);
  EXPECT_EQ(ImportFormatOfFile(QStringLiteral("a.md")), TImportFormat::Markdown);
  EXPECT_EQ(ImportFormatOfFile(QStringLiteral("a.markdown")), TImportFormat::Markdown);
  EXPECT_EQ(ImportFormatOfFile(QStringLiteral("a.qnt")), TImportFormat::DataFile);
  EXPECT_EQ(ImportFormatOfFile(QStringLiteral("md")), TImportFormat::DataFile);
  QTemporaryDir dir;
  EXPECT_THROW(ReadImportFile(dir.filePath(QStringLiteral("none.md"))), EException);
  WriteFileBytes(dir.filePath(QStringLiteral("n.md")), "\xEF\xBB\xBF\xE2\x98\x85 x\n");
  EXPECT_EQ(KnotText(*ReadImportFile(dir.filePath(QStringLiteral("n.md")))),
            KnotText(*Parse(R"(<Quillnote FormatVersion="1.1"><Star/><Chars Value=" x"/></Quillnote>)")));
}

}  // namespace
