/*
 * Tests export of a content knot to HTML and Markdown. Each test parses data-file text or builds
 * knots directly, then checks the exported text. Some tests compare it exactly. Others compare the
 * outline that an external Python tool prints after reading the HTML with a strict parser or
 * rendering the Markdown. Content, Export, JsonString and Outline are shared helpers that each
 * test combines, so expected outlines are written once per case. The tests cover signs, frames,
 * comments, hostile text, links, invalid characters, fragments, titles, format choice by file name
 * and writing a loaded document to a file.
 */
#include "plExport.h"

#include "cuKnot.h"
#include "diClasses.h"
#include "plElements.h"
#include "testFakes.h"
#include "testSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// QN_SOURCE_DIR is pasted in as a string literal, so the tool's path is fixed at build time and
// does not depend on the working directory the tests run from.
const QString kOutlineTool = QStringLiteral(QN_SOURCE_DIR "/tests/kinds/tools/htmlOutline.py");

// The content knot of a data file's text.
TNodePtr<TKnot> Content(const char *knotText) {
  // EXPECT rather than ASSERT is used, so a parse error records a failure but still returns the
  // knot; the test goes on and may report further mismatches for the same text.
  TNodePtr<TKnot> knot = MakeNode<TKnot>();
  knot->ParseString(QString::fromUtf8(knotText));
  EXPECT_FALSE(knot->HasParseError()) << knotText;
  return knot;
}

// The title is always "Notes" and the extent defaults to a whole page, so outputs from different
// calls can be compared with each other.
QString Export(const TKnot &content, TExportFormat format, TExportExtent extent = TExportExtent::Page) {
  TExportOptions options;
  options.Format = format;
  options.Extent = extent;
  options.Title = QStringLiteral("Notes");
  return ExportContent(content, options);
}

// `text` as a JSON string, escaped as Python's json.dumps(ensure_ascii=False) escapes it.
QString JsonString(const QString &text) {
  QString out = QStringLiteral("\"");
  for (QChar c : text) {
    switch (c.unicode()) {
    case u'"':
      out += QLatin1String("\\\"");
      break;
    case u'\\':
      out += QLatin1String("\\\\");
      break;
    case u'\n':
      out += QLatin1String("\\n");
      break;
    case u'\t':
      out += QLatin1String("\\t");
      break;
    default:
      if (c.unicode() < 0x20)
        out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
      else
        out += c;
    }
  }
  return out + QLatin1Char('"');
}

// Selects the tool's flag: --strict for HTML, --markdown for Markdown.
enum class TReader : std::uint8_t { StrictHtml, Markdown };

// The outline a reader sees (tests/kinds/tools/htmlOutline.py): the HTML read by html5lib's strict parser,
// which fails on any parse error, or the Markdown rendered by cmark-gfm as GitHub renders it.
QString Outline(const QString &text, TReader reader) {
  // The tool's outline is taken from standard output; expectation failures do not stop the test,
  // so on a failed start or exit whatever output there is still gets compared.
  QProcess process;
  process.start(QStringLiteral("/usr/bin/python3"),
                {kOutlineTool, reader == TReader::StrictHtml ? QStringLiteral("--strict") : QStringLiteral("--markdown")});
  EXPECT_TRUE(process.waitForStarted(30000)) << "python3 with html5lib is needed (scripts/install-deps.sh)";
  process.write(text.toUtf8());
  // Closing standard input lets a reader that waits for end of input finish; otherwise
  // waitForFinished would only return at its 60-second limit.
  process.closeWriteChannel();
  EXPECT_TRUE(process.waitForFinished(60000));
  // On a non-zero exit, the tool's error output and the text it was given are both printed, to
  // show which input broke the parser.
  EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString() << "\n" << text.toStdString();
  return QString::fromUtf8(process.readAllStandardOutput());
}

// Shared sample: a plain line, a line opening with a Star sign, a collapsed frame (Expanded="0")
// holding two lines, and a comment. The fragment test removes the Star by plain string
// replacement.
const char *const kShopping = R"(<Quillnote FormatVersion="1.1">
	<Chars Value="Shopping list"/><Br/>
	<Star/>
	<Chars Value=" for the weekend"/><Br/>
	<LogicFrame Expanded="0">
		<Caption>
			<Chars Value="Groceries"/>
		</Caption>
		<Content>
			<Chars Value="Milk"/><Br/>
			<Chars Value="Bread"/>
		</Content>
	</LogicFrame><Br/>
	<Comment>
		<Chars Value="Check the fridge first"/>
	</Comment>
</Quillnote>)";

TEST(Export, TheShoppingListAsMarkdown) {
  // Paragraphs are separated by blank lines. The Star becomes U+2605, the collapsed frame a
  // details block without open, and the comment a quote starting with a speech-bubble symbol.
  EXPECT_EQ(Export(*Content(kShopping), TExportFormat::Markdown), QStringLiteral("Shopping list\n"
                                                                                 "\n"
                                                                                 "\u2605 for the weekend\n"
                                                                                 "\n"
                                                                                 "<details>\n"
                                                                                 "<summary>Groceries</summary>\n"
                                                                                 "\n"
                                                                                 "Milk\n"
                                                                                 "\n"
                                                                                 "Bread\n"
                                                                                 "\n"
                                                                                 "</details>\n"
                                                                                 "\n"
                                                                                 "> \U0001F4AC Check the fridge first\n"));
}

TEST(Export, TheShoppingListReadsTheSameAsHtmlAndAsRenderedMarkdown) {
  const TNodePtr<TKnot> content = Content(kShopping);
  // Apart from signs, both readers must see the same structure. In HTML a sign reads as {Star},
  // its name, while in Markdown it is the typed symbol.
  EXPECT_EQ(Outline(Export(*content, TExportFormat::Html), TReader::StrictHtml),
            QStringLiteral("t: \"Shopping list\"\n"
                           "t: \"{Star} for the weekend\"\n"
                           "details\n"
                           "  summary: \"Groceries\"\n"
                           "  t: \"Milk\"\n"
                           "  t: \"Bread\"\n"
                           "quote\n"
                           "  t: \"Check the fridge first\"\n"));
  EXPECT_EQ(Outline(Export(*content, TExportFormat::Markdown), TReader::Markdown),
            QStringLiteral("t: \"Shopping list\"\n"
                           "t: \"\u2605 for the weekend\"\n"
                           "details\n"
                           "  summary: \"Groceries\"\n"
                           "  t: \"Milk\"\n"
                           "  t: \"Bread\"\n"
                           "quote\n"
                           "  t: \"\U0001F4AC Check the fridge first\"\n"));
}

// Text that would be markup, a script or a link in either format shows exactly as typed and runs nothing.
TEST(Export, HostileTextShowsExactlyAsTypedInBothFormats) {
  // Each case imitates a construct of Markdown or HTML: block openers, emphasis, code spans,
  // entities, tags, autolinks, leading or trailing blanks and tabs, a final backslash, and
  // characters outside the Basic Multilingual Plane.
  const QString cases[] = {
      QStringLiteral("<script>alert(1)</script>"),
      QStringLiteral("](javascript:x)"),
      QStringLiteral("[click](javascript:alert(1))"),
      QStringLiteral("| a | b |"),
      QStringLiteral("*not bold* _nor this_ **nor** ~~this~~"),
      QStringLiteral("`code` and ``more``"),
      QStringLiteral("&amp; &lt;b&gt; &#60; &copy; &"),
      QStringLiteral("\"quoted\" 'single' <img src=x onerror=alert(1)>"),
      QStringLiteral("# not a heading"),
      QStringLiteral("- not a list"),
      QStringLiteral("+ nor this"),
      QStringLiteral("1986. A fine year"),
      QStringLiteral("3) three"),
      QStringLiteral("> not a quote"),
      QStringLiteral("---"),
      QStringLiteral("==="),
      QStringLiteral("    four spaces, not code"),
      QStringLiteral("\ttab first and last\t"),
      QStringLiteral("trailing two spaces  "),
      QStringLiteral("back\\slash at the end\\"),
      QStringLiteral("<!-- comment --> <details open>"),
      QStringLiteral("<mailto:x> <b>bold?</b> <br/>"),
      QStringLiteral("![image](x.png)"),
      QStringLiteral("\u2605 a typed star, \u2705 a typed tick, \U0001F4AC a typed bubble"),
      QStringLiteral("caf\u00E9 \u65E5\u672C \U0001F600"),
  };
  // One paragraph per case, so that each reader is asked once.
  TNodePtr<TKnot> content = MakeNode<TKnot>();
  QString expected;
  for (const QString &text : cases) {
    // FirstKnot is null only before the first case is added, so n cases give n paragraphs
    // separated by n-1 Br knots.
    if (content->FirstKnot())
      content->AddChild(QStringLiteral("Br"));
    content->AddChild(QStringLiteral("Chars"))->WriteStr(QStringLiteral("Value"), text);
    // Each paragraph is expected as one "t:" line carrying the case text unchanged.
    expected += QStringLiteral("t: ") + JsonString(text) + QLatin1Char('\n');
  }
  const QString html = Export(*content, TExportFormat::Html);
  const QString markdown = Export(*content, TExportFormat::Markdown);
  // This check does not depend on the tool: no script tag may appear in the HTML at all.
  EXPECT_FALSE(html.contains(QStringLiteral("<script")));
  EXPECT_EQ(Outline(html, TReader::StrictHtml), expected);
  EXPECT_EQ(Outline(markdown, TReader::Markdown), expected) << markdown.toStdString();
}

TEST(Export, OnlyLinksOfTheSchemesTheProgramOpensBecomeAnchors) {
  const TNodePtr<TKnot> content =
      Content(R"(<Quillnote><Chars Value="see https://example.org/a_b?x=1&amp;y=2 and ftp://files.example.org/f and file:///tmp/n.txt"/><Br/><Chars Value="not: url://x.example javascript://alert(1) http:\\x http:// HTTP://Example.org"/></Quillnote>)");
  EXPECT_EQ(Outline(Export(*content, TExportFormat::Html), TReader::StrictHtml),
            QStringLiteral("t: \"see [https://example.org/a_b?x=1&y=2](https://example.org/a_b?x=1&y=2) and "
                           "[ftp://files.example.org/f](ftp://files.example.org/f) and "
                           "[file:///tmp/n.txt](file:///tmp/n.txt)\"\n"
                           "t: \"not: url://x.example javascript://alert(1) http:\\\\\\\\x http:// "
                           "[HTTP://Example.org](http://example.org)\"\n"));
  const QString markdown = Export(*content, TExportFormat::Markdown);
  // In Markdown, the link text escapes _ and &, while the target in angle brackets keeps them
  // unescaped.
  EXPECT_TRUE(markdown.contains(QStringLiteral("[https://example.org/a\\_b?x=1\\&y=2](<https://example.org/a_b?x=1&y=2>)")))
      << markdown.toStdString();
  // Rendered, the text stays the same; GitHub's renderer makes its own links of what looks like one.
  const QString rendered = Outline(markdown, TReader::Markdown);
  EXPECT_TRUE(rendered.startsWith(QStringLiteral("t: \"see [https://example.org/a_b?x=1&y=2](https://example.org/a_b?x=1&y=2) and ")))
      << rendered.toStdString();
  // The rendered outline must have no line marked UNSAFE.
  EXPECT_FALSE(rendered.contains(QStringLiteral("UNSAFE")));
}

TEST(Export, NestedFramesCommentsAndSignsKeepTheirNestingAndStates) {
  // A frame without Expanded is open. A frame may have a Caption and no Content. A comment may sit
  // inside a frame's content or hold a frame, and an empty Comment is kept.
  const TNodePtr<TKnot> content = Content(R"(<Quillnote>
    <Chars Value="Top"/><Br/>
    <LogicFrame>
      <Caption><Information/><Chars Value=" Outer &lt;b&gt;"/></Caption>
      <Content>
        <Chars Value="in outer "/><Comment><Ready/><Chars Value=" done"/><Br/><Chars Value="second line"/></Comment><Chars Value=" after"/><Br/>
        <LogicFrame Expanded="0">
          <Caption><Chars Value="Inner"/></Caption>
          <Content><Question/><Chars Value=" deep"/><Br/><LogicFrame><Caption><Chars Value="Deepest"/></Caption></LogicFrame></Content>
        </LogicFrame>
      </Content>
    </LogicFrame><Br/>
    <Comment><LogicFrame><Caption><Chars Value="Frame in a comment"/></Caption><Content><Stop/></Content></LogicFrame></Comment><Br/>
    <Comment/>
  </Quillnote>)");
  // Escaped &lt;b&gt; reads as literal <b>, not as markup. Each nested frame or comment becomes a
  // details or quote block one level deeper. The empty comment still yields an empty quote.
  EXPECT_EQ(Outline(Export(*content, TExportFormat::Html), TReader::StrictHtml),
            QStringLiteral("t: \"Top\"\n"
                           "details open\n"
                           "  summary: \"{Information} Outer <b>\"\n"
                           "  t: \"in outer \"\n"
                           "  quote\n"
                           "    t: \"{Ready} done\"\n"
                           "    t: \"second line\"\n"
                           "  t: \" after\"\n"
                           "  details\n"
                           "    summary: \"Inner\"\n"
                           "    t: \"{Question} deep\"\n"
                           "    details open\n"
                           "      summary: \"Deepest\"\n"
                           "quote\n"
                           "  details open\n"
                           "    summary: \"Frame in a comment\"\n"
                           "    t: \"{Stop}\"\n"
                           "quote\n"));
  const QString markdown = Export(*content, TExportFormat::Markdown);
  // Unlike HTML, every Markdown quote carries the speech bubble. A comment starting with text
  // takes it as a prefix, while a comment starting with a frame or holding nothing gets it as a
  // line of its own.
  EXPECT_EQ(Outline(markdown, TReader::Markdown),
            QStringLiteral("t: \"Top\"\n"
                           "details open\n"
                           "  summary: \"\u2139 Outer <b>\"\n"
                           "  t: \"in outer \"\n"
                           "  quote\n"
                           "    t: \"\U0001F4AC \u2705 done\"\n"
                           "    t: \"second line\"\n"
                           "  t: \" after\"\n"
                           "  details\n"
                           "    summary: \"Inner\"\n"
                           "    t: \"\u2753 deep\"\n"
                           "    details open\n"
                           "      summary: \"Deepest\"\n"
                           "quote\n"
                           "  t: \"\U0001F4AC\"\n"
                           "  details open\n"
                           "    summary: \"Frame in a comment\"\n"
                           "    t: \"\u26D4\"\n"
                           "quote\n"
                           "  t: \"\U0001F4AC\"\n"))
      << markdown.toStdString();
}

TEST(Export, CharactersHtmlDoesNotAllowBecomeReplacementCharacters) {
  TNodePtr<TKnot> content = MakeNode<TKnot>();
  // Six code units are not allowed in HTML: a C0 control, DEL, a C1 control, the noncharacters
  // U+FDD0 and U+FFFF, and a lone surrogate. Each must read as U+FFFD in both formats, giving six
  // replacements between a and g.
  QString text = QStringLiteral("a\u0001b\u007Fc\u0085d\uFDD0e\uFFFFf");
  // A universal character name cannot denote a surrogate in a C++ literal, so the lone U+D800 is
  // appended as a QChar.
  text += QChar(0xD800);  // an unpaired surrogate
  text += QLatin1Char('g');
  content->AddChild(QStringLiteral("Chars"))->WriteStr(QStringLiteral("Value"), text);
  const QString expected = QStringLiteral("t: \"a\uFFFDb\uFFFDc\uFFFDd\uFFFDe\uFFFDf\uFFFDg\"\n");
  EXPECT_EQ(Outline(Export(*content, TExportFormat::Html), TReader::StrictHtml), expected);
  EXPECT_EQ(Outline(Export(*content, TExportFormat::Markdown), TReader::Markdown), expected);
}

TEST(Export, AFragmentHasNoPageAroundItAndTheSameBlocks) {
  const TNodePtr<TKnot> content = Content(kShopping);
  // A fragment is the exported blocks only, with no html element and no style sheet around them.
  const QString fragment = Export(*content, TExportFormat::Html, TExportExtent::Fragment);
  EXPECT_FALSE(fragment.contains(QStringLiteral("<html")));
  EXPECT_FALSE(fragment.contains(QStringLiteral("<style")));
  EXPECT_TRUE(fragment.startsWith(QStringLiteral("<p>Shopping list</p>\n"))) << fragment.toStdString();
  // A fragment has no style sheet: its signs carry their pictures themselves.
  EXPECT_TRUE(fragment.contains(QStringLiteral("<img class=\"sign\" src=\"data:image/png;base64,")));
  // Otherwise the same blocks as the page.
  const TNodePtr<TKnot> withoutSigns = Content(QByteArray(kShopping).replace("<Star/>", "").constData());
  EXPECT_TRUE(Export(*withoutSigns, TExportFormat::Html)
                  .contains(Export(*withoutSigns, TExportFormat::Html, TExportExtent::Fragment)));
}

TEST(Export, EmptyParagraphsKeepTheirLineInHtmlAndTheTitleIsEscaped) {
  // Two Br knots in a row make an empty paragraph between a and b.
  const TNodePtr<TKnot> content = Content(R"(<Quillnote><Chars Value="a"/><Br/><Br/><Chars Value="b"/></Quillnote>)");
  TExportOptions options;
  options.Title = QStringLiteral("</title><script>x</script>");
  // Default options are used here, and the output is HTML. The title is set to closing-tag and
  // script markup so that its escaping can be checked.
  const QString html = ExportContent(*content, options);
  // HTML keeps the empty paragraph's height with <p><br></p>, while the Markdown below collapses
  // it into one blank line.
  EXPECT_TRUE(html.contains(QStringLiteral("<p>a</p>\n<p><br></p>\n<p>b</p>\n"))) << html.toStdString();
  EXPECT_TRUE(html.contains(QStringLiteral("<title>&lt;/title&gt;&lt;script&gt;x&lt;/script&gt;</title>")));
  EXPECT_EQ(Export(*content, TExportFormat::Markdown), QStringLiteral("a\n\nb\n"));
}

TEST(Export, TheFileNameChoosesTheFormat) {
  // Extensions are matched without regard to case. .qnt and a bare name with no extension give no
  // export format.
  EXPECT_EQ(ExportFormatOfFile(QStringLiteral("/a/b.html")), TExportFormat::Html);
  EXPECT_EQ(ExportFormatOfFile(QStringLiteral("b.HTM")), TExportFormat::Html);
  EXPECT_EQ(ExportFormatOfFile(QStringLiteral("b.md")), TExportFormat::Markdown);
  EXPECT_EQ(ExportFormatOfFile(QStringLiteral("b.Markdown")), TExportFormat::Markdown);
  EXPECT_EQ(ExportFormatOfFile(QStringLiteral("b.qnt")), std::nullopt);
  EXPECT_EQ(ExportFormatOfFile(QStringLiteral("html")), std::nullopt);
}

// The document as the program holds it, saved and written: the same walk over the loaded elements.
TEST(Export, ALoadedDocumentIsWrittenToAFileThroughItsOwnSave) {
  TFakeDesktop desktop;
  QTemporaryDir dir;
  // shopping.qnt is expected to hold the same content as kShopping, so its Markdown file must
  // equal the Markdown exported directly from kShopping.
  TPlainDocumentSchemes document = OpenPlainDocument(QStringLiteral(QN_SOURCE_DIR "/tests/kinds/data/shopping.qnt"));
  const QString file = dir.filePath(QStringLiteral("shopping.md"));
  ExportDocumentFile(*document.Document, file, TExportFormat::Markdown);
  EXPECT_EQ(QString::fromUtf8(ReadFileBytes(file)), Export(*Content(kShopping), TExportFormat::Markdown));
  const QString page = dir.filePath(QStringLiteral("shopping.html"));
  ExportDocumentFile(*document.Document, page, TExportFormat::Html);
  const QByteArray bytes = ReadFileBytes(page);
  EXPECT_TRUE(bytes.startsWith("<!DOCTYPE html>"));
  // When a document is written to a file, its title comes from the file's base name, not from the
  // "Notes" used by Export.
  EXPECT_TRUE(bytes.contains("<title>shopping</title>"));
  // Each sign's picture stands once, in the style sheet; a sign is named for readers and on hover.
  EXPECT_EQ(bytes.count("data:image/png;base64,iVBOR"), 6);
  EXPECT_TRUE(bytes.contains(".sign-Star{background-image:url(data:image/png;base64,iVBOR"));
  // A sign in the page body is an empty span with its name in aria-label and title; its picture
  // comes from the sign-Star class in the style sheet.
  EXPECT_TRUE(bytes.contains("<span class=\"sign sign-Star\" role=\"img\" aria-label=\"Star\" title=\"Star\"></span>"));
}

}  // namespace
