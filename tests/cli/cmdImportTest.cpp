/*
 * Runs the program's import command three ways: a Markdown export of the shopping example must
 * import back to the identical data file, UTF-16 plain text must import as paragraphs, and a
 * damaged data file must fail with status 1 and write nothing, while leaving out the output path
 * gives status 2.
 */
#include "cliRun.h"
#include "testSupport.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

class CliImport : public CliTest {
protected:
  QString Path(const char *name) const { return FDir.filePath(QString::fromUtf8(name)); }
};

TEST_F(CliImport, TheExportedExampleComesBackAsTheSameDataFile) {
  const QString shopping = QStringLiteral(QN_SOURCE_DIR "/tests/kinds/data/shopping.qnt");
  TRun run = RunCli({QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("markdown"), shopping,
                     Path("s.md")});
  ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
  run = RunCli({QStringLiteral("import"), Path("s.md"), Path("s.qnt")});
  EXPECT_EQ(run.Status, 0) << run.Err.toStdString();
  EXPECT_EQ(ReadFileBytes(Path("s.qnt")), ReadFileBytes(shopping));
}

TEST_F(CliImport, PlainTextInUtf16BecomesParagraphs) {
  QByteArray utf16("\xFF\xFE");
  const QString text = QStringLiteral("a <b>\r\n\u00E9");
  // Appends the raw UTF-16 code units after the two leading bytes, two bytes per QChar, so the
  // CRLF pair and the non-ASCII character go in as UTF-16 and must come back as one paragraph end
  // and UTF-8 text.
  utf16.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
  TRun run = RunCli({QStringLiteral("import"), File("t.txt", utf16), Path("t.qnt")});
  EXPECT_EQ(run.Status, 0) << run.Err.toStdString();
  run = RunCli({QStringLiteral("text"), Path("t.qnt")});
  EXPECT_EQ(run.Out, QByteArray("a <b>\n\xC3\xA9\n"));
}

TEST_F(CliImport, ADamagedDataFileIsRefusedAndNothingIsWritten) {
  TRun run = RunCli({QStringLiteral("import"), File("d.qnt", "<Quillnote><Chars Val"), Path("o.qnt")});
  EXPECT_EQ(run.Status, 1);
  EXPECT_TRUE(run.Err.contains("Data provided are corrupt")) << run.Err.toStdString();
  EXPECT_FALSE(QFileInfo::exists(Path("o.qnt")));
  EXPECT_EQ(RunCli({QStringLiteral("import"), Path("o.qnt")}).Status, 2);
}

}  // namespace
