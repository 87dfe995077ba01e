/*
 * Runs the resave command, which loads a data file and writes it back as the program saves it.
 * Files the program wrote must come back byte for byte, and the shopping example must keep its
 * exact layout. Damaged or foreign input is still written whole, but its load messages go to
 * standard error with status 3. A missing input gives status 1, or 2 when the output path is left
 * out.
 */
#include "cliRun.h"
#include "testSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class CliResave : public ::testing::Test {
protected:
  QString Path(const char *name) const { return FDir.filePath(QString::fromUtf8(name)); }
  QTemporaryDir FDir;
};

TEST_F(CliResave, AFileTheProgramWroteComesBackByteForByte) {
  // Text, tabs, links, all six signs and a long paragraph, as the program writes them.
  const QByteArray notes = ReadFileBytes(QN_FIXTURE("notes.qnt"));
  TRun run = RunCli({QStringLiteral("resave"), QN_FIXTURE("notes.qnt"), Path("out.qnt")});
  EXPECT_EQ(run.Status, 0) << run.Err.toStdString();
  EXPECT_EQ(ReadFileBytes(Path("out.qnt")), notes);
  // Nothing is left beside the target: the temporary file was renamed over it.
  EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("out.qnt")});
}

TEST_F(CliResave, TheDocumentExampleKeepsItsFrameAndCommentKnots) {
  TRun run = RunCli({QStringLiteral("resave"), QStringLiteral(QN_SOURCE_DIR "/tests/kinds/data/shopping.qnt"),
                     Path("out.qnt")});
  EXPECT_EQ(run.Status, 0) << run.Err.toStdString();
  const QByteArray saved = ReadFileBytes(Path("out.qnt"));
  // The expected prefix fixes the saved layout: CRLF line ends, one tab per nesting level, Br kept
  // on the line of the knot before it, and Expanded written as 0.
  EXPECT_TRUE(saved.startsWith("\xEF\xBB\xBF<Quillnote FormatVersion=\"1.1\">\r\n\t<Chars Value=\"Shopping list\"/><Br/>\r\n"
                               "\t<Star/>\r\n\t<Chars Value=\" for the weekend\"/><Br/>\r\n\t<LogicFrame Expanded=\"0\">\r\n"));
  // Three tabs, because Groceries sits in Caption inside LogicFrame inside the root.
  EXPECT_TRUE(saved.contains("\t\t\t<Chars Value=\"Groceries\"/>\r\n"));
  EXPECT_TRUE(saved.endsWith("\t</LogicFrame><Br/>\r\n\t<Comment>\r\n\t\t<Chars Value=\"Check the fridge first\"/>\r\n"
                             "\t</Comment>\r\n</Quillnote>\r\n"))
      << saved.toStdString();
}

TEST_F(CliResave, ADamagedOrForeignFileIsWrittenAsTheProgramSavesItAndItsLoadMessagesGiveStatus3) {
  struct TCase {
    const char *Label;
    QByteArray File;
    QString Message;
  };
  const TCase cases[] = {
      {"crossed end tags", "<Quillnote><Chars Value=\"x\"/><A><B></A></B></Quillnote>",
       QStringLiteral("warning: Data provided are corrupt")},
      {"unterminated comment", "<Quillnote><Chars Value=\"x\"/><!-- never ends",
       QStringLiteral("warning: Data provided are corrupt")},
      {"another program's file", "<Notes><Chars Value=\"x\"/></Notes>",
       QStringLiteral("warning: The data provided are not a Quillnote document: the top node is \"Notes\"")},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Label);
    WriteFileBytes(Path("in.qnt"), c.File);
    // Removing the previous case's output means the read below can only see what this run wrote.
    QFile::remove(Path("out.qnt"));
    TRun run = RunCli({QStringLiteral("resave"), Path("in.qnt"), Path("out.qnt")});
    EXPECT_EQ(run.Status, 3);
    // Splitting Err into lines means each expected message must be a whole line, including its
    // warning prefix.
    EXPECT_TRUE(QString::fromUtf8(run.Err).split(u'\n').contains(c.Message)) << run.Err.toStdString();
    EXPECT_TRUE(run.Out.isEmpty());
    // What was written reads back whole: checking it finds nothing about the text.
    const QByteArray saved = ReadFileBytes(Path("out.qnt"));
    // Whatever surrounded it, the Chars knot must come first under the program's own root and
    // format version.
    EXPECT_TRUE(saved.startsWith("\xEF\xBB\xBF<Quillnote FormatVersion=\"1.1\">\r\n\t<Chars Value=\"x\"/>\r\n"));
    TRun check = RunCli({QStringLiteral("check"), Path("out.qnt")});
    EXPECT_FALSE(check.Out.contains("corrupt")) << check.Out.toStdString();
    EXPECT_FALSE(check.Out.contains("not a Quillnote document")) << check.Out.toStdString();
  }
}

TEST_F(CliResave, AMissingInputWritesNothing) {
  TRun run = RunCli({QStringLiteral("resave"), Path("missing.qnt"), Path("out.qnt")});
  EXPECT_EQ(run.Status, 1);
  // The message names the full input path, and trimmed() drops the line end after it.
  EXPECT_EQ(run.Err.trimmed(), (QStringLiteral("File not found: ") + Path("missing.qnt")).toUtf8());
  EXPECT_FALSE(QFile::exists(Path("out.qnt")));
  // Without an output path the command is refused as a usage error.
  EXPECT_EQ(RunCli({QStringLiteral("resave"), Path("missing.qnt")}).Status, 2);
}

}  // namespace
