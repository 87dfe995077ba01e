/*
 * Runs the text command, which prints a document's plain text on standard output as UTF-8, one
 * line per paragraph, each ending in a line feed. The tests cover tabs and non-ASCII text, signs
 * that add no text, the program's notes fixture, frame and comment parts in document order, and
 * tables printed as tab-separated rows.
 */
#include "cliRun.h"
#include "testSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class CliText : public CliTest {};

TEST_F(CliText, ParagraphsEndInLineFeedsAndTabsStayTabs) {
  TRun run = RunCli({QStringLiteral("text"),
                     File("t.qnt", "<Quillnote FormatVersion=\"1.1\"><Chars Value=\"a&#9;b \xC3\xA4\"/><Br/>"
                                   "<Chars Value=\"c\"/></Quillnote>")});
  EXPECT_EQ(run.Status, 0) << run.Err.toStdString();
  // The &#9; character reference in the attribute comes out as a real tab character.
  EXPECT_EQ(run.Out, QByteArray("a\tb \xC3\xA4\nc\n"));
}

TEST_F(CliText, AStarBetweenTextsStaysInTheFirstOfTwoParagraphs) {
  TRun run = RunCli({QStringLiteral("text"),
                     File("s.qnt", "<Quillnote FormatVersion=\"1.1\"><Chars Value=\"one \"/><Star/>"
                                   "<Chars Value=\" two\"/><Br/><Chars Value=\"three\"/></Quillnote>")});
  EXPECT_EQ(run.Status, 0) << run.Err.toStdString();
  // A sign has no text of its own.
  EXPECT_EQ(run.Out, QByteArray("one  two\nthree\n"));
}

TEST_F(CliText, TheProgramsNotes) {
  TRun run = RunCli({QStringLiteral("text"), QN_FIXTURE("notes.qnt")});
  EXPECT_EQ(run.Status, 0) << run.Err.toStdString();
  const QList<QByteArray> lines = run.Out.split('\n');
  // Splitting a text that ends in a line feed yields one extra, empty, piece, hence 9 pieces for
  // eight paragraphs.
  ASSERT_EQ(lines.size(), 9);  // eight paragraphs, each ended
  EXPECT_EQ(lines[2], QByteArray(" Information:\tthe shop opens at 9\t(see ftp://files.example.org/hours.txt)"));
  EXPECT_TRUE(lines[8].isEmpty());
}

TEST_F(CliText, AFramesCaptionAndContentAndACommentStandInDocumentOrder) {
  TRun run = RunCli({QStringLiteral("text"), QStringLiteral(QN_SOURCE_DIR "/tests/kinds/data/shopping.qnt")});
  EXPECT_EQ(run.Status, 0) << run.Err.toStdString();
  // The frame is collapsed: its hidden content is text of the document all the same.
  EXPECT_EQ(run.Out, QByteArray("Shopping list\n for the weekend\nGroceries\nMilk\nBread\nCheck the fridge first\n"));
}

TEST_F(CliText, ATableStandsOnLinesOfItsOwnWithTabsBetweenItsCells) {
  TRun run = RunCli({QStringLiteral("text"),
                     File("t.qnt", "<Quillnote FormatVersion=\"1.1\"><Chars Value=\"Before\"/><Table><Row><Cell>"
                                   "<Chars Value=\"a\"/></Cell><Cell><Chars Value=\"b\"/><Br/><Chars Value=\"c\"/>"
                                   "</Cell></Row><Row><Cell/><Cell><Chars Value=\"d\"/></Cell></Row></Table>"
                                   "<Chars Value=\"After\"/></Quillnote>")});
  EXPECT_EQ(run.Status, 0) << run.Err.toStdString();
  // A line break inside a cell becomes a space, so that every row stays one line.
  EXPECT_EQ(run.Out, QByteArray("Before\na\tb c\n\td\nAfter\n"));
}

}  // namespace
