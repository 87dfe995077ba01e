// Printing real documents (text, signs, comments, logic frames) into PDF files, read back with the poppler
// tools: the text is searchable, the fonts are embedded, pages end between whole rows, the paper shows no
// editing state, and the screen gets its document back as it was.
#include "diPrinting.h"

#include "cuClasses.h"
#include "cuUndoRedo.h"
#include "diCommonElements.h"
#include "diSheet.h"
#include "diSheetSettings.h"
#include "kindsSheetDocument.h"
#include "plElements.h"
#include "testFakes.h"
#include "testSheetKeys.h"
#include "testSupport.h"

#include <QBuffer>
#include <QImage>
#include <QPageLayout>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Standard output of a poppler tool; empty when it fails.
QByteArray RunTool(const QString &program, const QStringList &args) {
  QProcess process;
  process.start(program, args);
  // Two minutes bound a hung tool. A timeout, a crash or a nonzero exit all count as failure,
  // reported with ADD_FAILURE so the test goes on. The caller then gets empty output, which its
  // own checks reject.
  if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    ADD_FAILURE() << program.toStdString() << " failed: " << process.readAllStandardError().toStdString();
    return {};
  }
  return process.readAllStandardOutput();
}

// Only pdftotext decides the skip. pdfinfo, pdffonts and pdftoppm are run unchecked, and if one is
// absent it fails through RunTool.
bool HavePoppler() { return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(); }

// The document fixture (a 640-pixel screen sheet), printed into PDF files that the poppler tools read back.
class PrintDocumentTest : public TSheetDocumentTest {
protected:
  // GTEST_SKIP inside SetUp ends the test before its body runs, so no test here opens a document
  // without the tools.
  void SetUp() override {
    if (!HavePoppler())
      GTEST_SKIP() << "poppler-utils (pdftotext, pdffonts, pdftoppm) are not installed";
  }

  // Every PDF and page picture of a test goes into the fixture's FDir under the name it is given.
  QString Path(const QString &name) const { return FDir.filePath(name); }

  // Prints into a PDF file on A4 paper with margins of 25 mm at 600 dots per inch.
  TPrintReport Print(const QString &fileName, int scale = 100) {
    TPrintReport report;
    {
      // The writer lives in its own block. The PDF is complete on disk only once the writer is
      // destroyed, which must happen before any poppler tool reads the file.
      QPdfWriter writer(Path(fileName));
      writer.setResolution(600);
      // The margins are 25 mm on each side, so the printable area of A4 is 160 by 247 mm.
      writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(25, 25, 25, 25),
                                       QPageLayout::Millimeter));
      // Scale is a percentage stored in the shared print settings. Each call sets it, so a call
      // without a scale goes back to 100 after one at 300.
      FPrintSettings->Scale().SetValue(scale);
      report = PrintDocument(writer, Root(), TPrintRequest{*FPrintSettings});
    }
    return report;
  }
  int PageCount(const QString &fileName) {
    const QString info = QString::fromUtf8(RunTool(QStringLiteral("pdfinfo"), {Path(fileName)}));
    // The count comes from pdfinfo's "Pages: n" line. Without that line, as when the tool failed
    // and gave nothing, the result is -1, which matches no real page count.
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
  }
  // The text lines of one page (1-based), blank ones left out.
  QStringList PageLines(const QString &fileName, int page) {
    // -layout keeps each printed row on one text line, -f and -l limit the output to the one page,
    // and "-" sends the text to standard output.
    const QString text = QString::fromUtf8(RunTool(
        QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(page),
                                      QStringLiteral("-l"), QString::number(page), Path(fileName), QStringLiteral("-")}));
    QStringList lines;
    // pdftotext ends each page with a form feed, which is dropped here. simplified() collapses the
    // runs of spaces that layout mode inserts, so lines compare as plain words.
    for (const QString &line : text.split(u'\n'))
      if (!line.trimmed().isEmpty() && line.trimmed() != QStringLiteral("\f"))
        lines.append(line.simplified());
    return lines;
  }
  // Each page rendered at a low resolution.
  std::vector<QImage> Pictures(const QString &fileName) {
    const QString prefix = Path(fileName + QStringLiteral("-page"));
    RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"),
                                         Path(fileName), prefix});
    std::vector<QImage> pictures;
    for (int i = 1;; ++i) {
      // pdftoppm may write the page number as "-1.png" or "-01.png", so both spellings are tried.
      // The first number found under neither ends the list.
      QImage image(prefix + QStringLiteral("-%1.png").arg(i));
      if (image.isNull())
        image = QImage(prefix + QStringLiteral("-%1.png").arg(i, 2, 10, QLatin1Char('0')));
      if (image.isNull())
        break;
      // One pixel format for every page lets QImage's == compare two renderings pixel for pixel.
      pictures.push_back(image.convertToFormat(QImage::Format_RGB32));
    }
    return pictures;
  }

  // One settings object serves every Print call of a test, so a scale set by one call stays until
  // the next call sets its own.
  TNodePtr<TPrintSettings> FPrintSettings{new TPrintSettings(nullptr)};
};

QByteArray Lines(int count, const char *word) {
  QByteArray content;
  for (int i = 0; i < count; ++i)
    content += QByteArray("<Chars Value=\"") + word + " " + QByteArray::number(i) + "\"/><Br/>";
  return content;
}

TEST_F(PrintDocumentTest, EveryWordIsTextInEmbeddedFonts) {
  // The shopping list with its frame expanded.
  OpenFile(ReadFileBytes(QN_FIXTURE("shopping.qnt")).replace("LogicFrame Expanded=\"0\"", "LogicFrame"));
  const TPrintReport report = Print(QStringLiteral("shopping.pdf"));
  // The scale is printer dots per screen pixel: 600 dots per inch over 96 pixels per inch gives
  // 6.25.
  EXPECT_EQ(report.Scale, 6.25f);
  ASSERT_EQ(report.Pages.size(), 1u);
  const QString text = PageLines(QStringLiteral("shopping.pdf"), 1).join(u' ');
  const QStringList words = {QStringLiteral("Shopping"), QStringLiteral("list"), QStringLiteral("for"),
                             QStringLiteral("the"), QStringLiteral("weekend"), QStringLiteral("Groceries"),
                             QStringLiteral("Milk"), QStringLiteral("Bread"), QStringLiteral("Check"),
                             QStringLiteral("fridge"), QStringLiteral("first")};
  // from moves past each word found, so each word must appear after the one before it. A missing
  // word leaves from where it was, so the words after it are still checked.
  qsizetype from = 0;
  for (const QString &word : words) {
    const qsizetype at = text.indexOf(word, from);
    EXPECT_GE(at, 0) << word.toStdString() << " missing or out of order in: " << text.toStdString();
    if (at >= 0)
      from = at + word.size();
  }
  // Every font is embedded (pdffonts: name type encoding emb sub uni object ID).
  const QStringList fonts = QString::fromUtf8(RunTool(QStringLiteral("pdffonts"), {Path(QStringLiteral("shopping.pdf"))}))
                                .split(u'\n', Qt::SkipEmptyParts)
                                .mid(2);
  // mid(2) dropped pdffonts' heading line and its dashed rule, so at least one font line must
  // remain.
  ASSERT_FALSE(fonts.isEmpty());
  for (const QString &font : fonts) {
    // Columns are counted from the end because type names such as "Type 1C" hold spaces. The last
    // five columns are emb, sub, uni and the two numbers of the object ID, so size - 5 is emb.
    const QStringList columns = font.split(u' ', Qt::SkipEmptyParts);
    ASSERT_GE(columns.size(), 5);
    EXPECT_EQ(columns.at(columns.size() - 5), QStringLiteral("yes")) << font.toStdString();
  }
}

TEST_F(PrintDocumentTest, AShortDocumentIsOnePageAndTwoAndAHalfPagesAreThree) {
  OpenContent(Lines(1, "short"));
  TPrintReport report = Print(QStringLiteral("short.pdf"));
  EXPECT_EQ(report.Pages.size(), 1u);
  EXPECT_EQ(PageCount(QStringLiteral("short.pdf")), 1);
  // 600 dpi at 6.25: the page inside the margins of A4 is (210 - 50) mm wide, (297 - 50) mm tall.
  EXPECT_NEAR(report.LayoutWidth, 160 / 25.4 * 96, 2);
  // Worked numbers: 160 / 25.4 * 96 ≈ 604.7 pixels wide and 247 / 25.4 * 96 ≈ 933.5 pixels tall,
  // each within 2.
  EXPECT_NEAR(report.PageHeight, 247 / 25.4 * 96, 2);
  const int pageHeight = report.PageHeight;

  // The previous document is taken off the sheet before the next one opens, as between every pair
  // of opens in these tests.
  Root().SetVisualParent(nullptr);
  OpenContent(Lines(100, "line"));
  report = Print(QStringLiteral("hundred.pdf"));
  // Measuring a row from 100 lines sizes the tall document. For example, with a page of 933 pixels
  // and rows of 20, int(2.5 * 933 / 20) gives 116 lines.
  const double rowHeight = report.ContentHeight / 100.0;
  Root().SetVisualParent(nullptr);
  OpenContent(Lines(int(2.5 * pageHeight / rowHeight), "line"));
  report = Print(QStringLiteral("tall.pdf"));
  // The line count is truncated to an int, so the height may fall short of two and a half pages by
  // up to a row; two rows of tolerance cover that.
  EXPECT_NEAR(report.ContentHeight, 2.5 * pageHeight, rowHeight * 2);
  // Two full pages plus half a page need three pages.
  EXPECT_EQ(report.Pages.size(), 3u);
  EXPECT_EQ(PageCount(QStringLiteral("tall.pdf")), 3);
}

// The rows of a long document with signs, comments and expanded frames, one "Row n" each.
QByteArray LongDocument(QStringList &rows) {
  // The checks run in order, so i = 5 is a comment. i = 7 is a frame whose caption and six inside
  // lines give seven rows. i = 3 is starred. Every other i is plain text.
  QByteArray content;
  for (int i = 0; i < 400; ++i) {
    const QByteArray n = QByteArray::number(1000 + i);
    if (i % 23 == 5) {
      content += "<Comment><Chars Value=\"Row " + n + " comment\"/></Comment><Br/>";
      rows.append(QStringLiteral("Row %1 comment").arg(1000 + i));
    } else if (i % 31 == 7) {
      content += "<LogicFrame><Caption><Chars Value=\"Row " + n + " caption\"/></Caption><Content>";
      rows.append(QStringLiteral("Row %1 caption").arg(1000 + i));
      for (int k = 0; k < 6; ++k) {
        content += (k ? "<Br/>" : "") + QByteArray("<Chars Value=\"Row ") + n + " inside " + QByteArray::number(k) +
                   "\"/>";
        rows.append(QStringLiteral("Row %1 inside %2").arg(1000 + i).arg(k));
      }
      content += "</Content></LogicFrame><Br/>";
    } else if (i % 11 == 3) {
      // The value starts with a space, which keeps the star apart from "Row" in the printed text.
      content += "<Star/><Chars Value=\" Row " + n + " starred\"/><Br/>";
      rows.append(QStringLiteral("Row %1 starred").arg(1000 + i));
    } else {
      content += "<Chars Value=\"Row " + n + " plain text\"/><Br/>";
      rows.append(QStringLiteral("Row %1 plain text").arg(1000 + i));
    }
  }
  return content;
}

TEST_F(PrintDocumentTest, NoRowIsCutBetweenTwoPagesOfALongDocument) {
  QStringList rows;
  OpenContent(LongDocument(rows));
  // At 300 percent the 400 rows and their frames spread over at least 20 pages.
  const TPrintReport report = Print(QStringLiteral("long.pdf"), 300);
  ASSERT_GE(report.Pages.size(), 20u);
  const int pages = PageCount(QStringLiteral("long.pdf"));
  ASSERT_EQ(pages, int(report.Pages.size()));
  // Each page holds whole rows following the last one of the page before: together they are the
  // document's rows, in order, each once.
  QStringList printed;
  // The pattern matches every kind of row, e.g. "Row 1000 plain text", "Row 1007 inside 0" and
  // "Row 1005 comment". captured(0) leaves out whatever stands before "Row" on the line, such as
  // the star.
  const QRegularExpression row(QStringLiteral("Row \\d{4} [a-z]+( [a-z0-9]+)?"));
  for (int page = 1; page <= pages; ++page) {
    const QStringList lines = PageLines(QStringLiteral("long.pdf"), page);
    EXPECT_FALSE(lines.isEmpty()) << "page " << page;
    for (const QString &line : lines) {
      const QRegularExpressionMatch match = row.match(line);
      EXPECT_TRUE(match.hasMatch()) << "page " << page << ": " << line.toStdString();
      if (match.hasMatch())
        printed.append(match.captured(0));
    }
  }
  EXPECT_EQ(printed.size(), rows.size());
  // Only the first mismatch is reported, since one shifted row would make every later row differ.
  for (qsizetype i = 0; i < std::min(printed.size(), rows.size()); ++i)
    if (printed[i] != rows[i]) {
      ADD_FAILURE() << "row " << i << " printed as \"" << printed[i].toStdString() << "\", expected \""
                    << rows[i].toStdString() << '"';
      break;
    }

  // And by the layout itself: laid out as for the printer, no page ends inside a row or an element.
  TNodePtr<TSheetSettings> settings(new TSheetSettings(nullptr, QString()));
  // A second sheet is limited to the report's LayoutWidth. The rows break there as they did for
  // the printer, so the collected spans use the same coordinates as the page bottoms.
  settings->IncreaseWorkspaceHeight().SetValue(false);
  TSheet sheet(*settings);
  sheet.SetLimits(report.LayoutWidth, 10);
  Root().SetVisualParent(sheet.RootElement());
  std::vector<std::pair<std::int32_t, std::int32_t>> spans;
  Root().CollectUnbreakable(spans);
  Root().SetVisualParent(FSheet.RootElement());
  // More than half as many spans as rows are required, so the page check below cannot pass
  // vacuously on an empty list.
  EXPECT_GT(spans.size(), rows.size() / 2);
  // The last page is left out because its bottom is the end of the document. A bottom exactly on a
  // span's top or bottom is allowed, since the test is strict on both sides.
  for (std::size_t i = 0; i + 1 < report.Pages.size(); ++i)
    for (const auto &[top, bottom] : spans)
      EXPECT_FALSE(top < report.Pages[i].Bottom && report.Pages[i].Bottom < bottom)
          << "page " << i << " ends at " << report.Pages[i].Bottom << " inside " << top << ".." << bottom;
}

TEST_F(PrintDocumentTest, PaperShowsNoCaretSelectionMarkOrNonPrintingCharacters) {
  // The tab and the star are marks that non-printing characters or a sign would show on screen.
  const QByteArray content = "<Chars Value=\"Tabs\"/><Tab/><Chars Value=\"and marks\"/><Br/><Star/>"
                             "<Comment><Chars Value=\"A comment\"/></Comment><Br/><Chars Value=\"The end\"/>";
  OpenContent(content);
  Print(QStringLiteral("plain.pdf"));

  // The same document being edited: marks shown, focused with everything selected, a find mark set.
  FSheet.SetActive(true);
  // This is the editing state that the paper must not show: the sheet active, the marks shown, the
  // root focused with everything selected, and the comment marked.
  FSettings->NonPrintingCharacters().SetValue(true);
  Root().SetFocus({.Horizontal = true}, QString(), nullptr, nullptr);
  ASSERT_EQ(FSheet.Focused(), &Root());
  Root().SelectAll();
  TElement_Comment *comment = nullptr;
  // The comment is the first visual child that casts to TElement_Comment. The walk stops as soon
  // as one is found.
  for (TVisualElement *c = Root().FirstVisualChild(); c && !comment; c = c->NextVisualSibling())
    comment = dynamic_cast<TElement_Comment *>(c);
  ASSERT_NE(comment, nullptr);
  FSheet.SetMarked(comment, true);
  ASSERT_TRUE(comment->IsMarked());
  Print(QStringLiteral("edited.pdf"));

  // Equal text alone would miss drawn marks, so the pages are also compared as pictures.
  EXPECT_EQ(PageLines(QStringLiteral("edited.pdf"), 1), PageLines(QStringLiteral("plain.pdf"), 1));
  const std::vector<QImage> plain = Pictures(QStringLiteral("plain.pdf"));
  const std::vector<QImage> edited = Pictures(QStringLiteral("edited.pdf"));
  ASSERT_EQ(plain.size(), 1u);
  ASSERT_EQ(edited.size(), 1u);
  EXPECT_TRUE(plain[0] == edited[0]) << "the edited document prints differently";
  // The picture is not blank: the test would pass for two empty pages otherwise.
  int inked = 0;
  // Pixels darker than mid grey, under 128 on the 0 to 255 scale, count as ink.
  for (int y = 0; y < plain[0].height(); ++y)
    for (int x = 0; x < plain[0].width(); ++x)
      inked += qGray(plain[0].pixel(x, y)) < 128;
  EXPECT_GT(inked, 50);
}

TEST_F(PrintDocumentTest, TheScreenGetsItsLayoutAndFocusBackAlsoWhenPrintingFails) {
  // Thirty lines put the comment last, so it is reached as Root's last visual child.
  OpenContent(Lines(30, "line") + "<Comment><Chars Value=\"Focused comment\"/></Comment>");
  auto *comment = dynamic_cast<TElement_Comment *>(Root().LastVisualChild());
  ASSERT_NE(comment, nullptr);
  comment->SetFocus({.Horizontal = true}, QString(), nullptr, nullptr);
  // The caret after "Focused".
  for (int i = 0; i < 7; ++i)
    SendKeyDown(FSheet, Qt::Key_Right);
  // Seven Right keys, one per letter of "Focused", leave the caret after that word, inside the
  // comment.
  ASSERT_EQ(FSheet.Focused(), comment);
  QString focusData;
  comment->GetFocusData(focusData);
  // Bounds and focus data are recorded at the screen width of 640 so they can be compared after
  // printing.
  const QRect rootBounds = Root().BoundsRect(), commentBounds = comment->BoundsRect();
  const auto expectBack = [&](const char *when) {
    EXPECT_EQ(FSheet.DocumentRoot(), &Root()) << when;
    EXPECT_EQ(Root().BoundsRect(), rootBounds) << when;
    EXPECT_EQ(comment->BoundsRect(), commentBounds) << when;
    EXPECT_EQ(FSheet.Focused(), comment) << when;
    QString data;
    comment->GetFocusData(data);
    EXPECT_EQ(data, focusData) << when;
  };

  const TPrintReport report = Print(QStringLiteral("ok.pdf"), 300);
  // At 300 percent the layout width is far from 640. This shows that printing really laid the
  // document out again, so getting the bounds back means the screen layout was restored.
  EXPECT_NE(report.LayoutWidth, 640);
  expectBack("after printing");

  // The folder does not exist, so writing fails there and PrintDocument throws. The screen must
  // still get its layout and focus back.
  QPdfWriter unwritable(Path(QStringLiteral("missing/folder/x.pdf")));
  EXPECT_THROW(PrintDocument(unwritable, Root(), TPrintRequest{*FPrintSettings}), EException);
  expectBack("after a failure");
}

}  // namespace
