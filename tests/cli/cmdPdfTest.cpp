/*
 * Checks the pdf command by reading its output back with the poppler tools pdftotext and pdfinfo,
 * so the fixture skips every test where pdftotext cannot be found. One test checks that a default
 * run prints its page count, keeps the note's words searchable and uses A4, and that letter paper
 * with a larger scale and font still holds the words on more pages. The other runs argument lists
 * that must be refused without writing the output.
 */
#include "cliRun.h"
#include "testSupport.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

class CliPdf : public CliTest {
protected:
  void SetUp() override {
    // Skipping in SetUp ends each test of this fixture before its body runs.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
      GTEST_SKIP() << "poppler-utils are not installed";
  }
  QString Path(const char *name) const { return FDir.filePath(QString::fromUtf8(name)); }
  // Waits at most 60 seconds and returns what the tool printed on standard output, which is empty
  // if it printed nothing.
  static QString Tool(const QString &program, const QStringList &args) {
    QProcess process;
    process.start(program, args);
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
  }
};

TEST_F(CliPdf, WritesTheNoteAsSearchableTextOnThePaperAsked) {
  TRun run = RunCli({QStringLiteral("pdf"), QN_FIXTURE("notes.qnt"), Path("notes.pdf")});
  ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
  EXPECT_EQ(run.Out, "1 page\n");
  // simplified() folds the line breaks and runs of spaces that pdftotext puts in, so phrases split
  // over lines still match.
  const QString text = Tool(QStringLiteral("pdftotext"), {Path("notes.pdf"), QStringLiteral("-")}).simplified();
  for (const char *words : {"Notes for the week", "Star: read https://example.org/reading-list before Friday",
                            "Question: who takes the car?", "Ready: tickets booked"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(words))) << words << " not in: " << text.toStdString();
  EXPECT_TRUE(Tool(QStringLiteral("pdfinfo"), {Path("notes.pdf")}).contains(QStringLiteral("(A4)")));

  // Letter paper, twice the scale and the great font size: the same words over more pages.
  run = RunCli({QStringLiteral("pdf"), QN_FIXTURE("notes.qnt"), Path("big.pdf"), QStringLiteral("--page"),
                QStringLiteral("letter"), QStringLiteral("--scale"), QStringLiteral("400"), QStringLiteral("--font-size"),
                QStringLiteral("great")});
  ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
  // Only requires a count other than one page, because the exact count depends on the layout.
  EXPECT_NE(run.Out, "1 page\n");
  EXPECT_TRUE(Tool(QStringLiteral("pdfinfo"), {Path("big.pdf")}).contains(QStringLiteral("(letter)")));
  EXPECT_TRUE(Tool(QStringLiteral("pdftotext"), {Path("big.pdf"), QStringLiteral("-")}).simplified().contains(
      QStringLiteral("Ready: tickets booked")));
}

TEST_F(CliPdf, RefusesWhatItCannotDoAndWritesNothing) {
  struct TCase {
    QStringList Args;
    int Status;
  };
  // Every case shares one output path that must never come to exist: status 2 for a missing output
  // or a refused option value (scale 0 or 501, page a3, font size huge), and 1 for an unknown
  // theme or a missing input.
  const QString notes = QN_FIXTURE("notes.qnt"), out = Path("out.pdf");
  const std::vector<TCase> cases = {
      {{notes}, 2},
      {{notes, out, QStringLiteral("--scale"), QStringLiteral("0")}, 2},
      {{notes, out, QStringLiteral("--scale"), QStringLiteral("501")}, 2},
      {{notes, out, QStringLiteral("--page"), QStringLiteral("a3")}, 2},
      {{notes, out, QStringLiteral("--font-size"), QStringLiteral("huge")}, 2},
      {{notes, out, QStringLiteral("--theme"), QStringLiteral("NoSuchTheme")}, 1},
      {{Path("missing.qnt"), out}, 1},
  };
  for (const TCase &c : cases) {
    const TRun run = RunCli(QStringList{QStringLiteral("pdf")} + c.Args);
    EXPECT_EQ(run.Status, c.Status) << c.Args.join(u' ').toStdString();
    EXPECT_FALSE(run.Err.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(out)) << c.Args.join(u' ').toStdString();
  }
}

}  // namespace
