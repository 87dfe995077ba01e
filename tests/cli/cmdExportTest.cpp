/*
 * Runs the export command on the shopping example and on wrong calls. The markdown output is
 * compared byte for byte, the HTML page by its head, title, collapsed frame and comment paragraph.
 * Wrong arguments give status 2 with a usage line, a missing input gives status 1 with no output
 * file, and a file damaged partway gives status 3 with what loaded still exported.
 */
#include "cliRun.h"
#include "testSupport.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

class CliExport : public CliTest {
protected:
  QString Path(const char *name) const { return FDir.filePath(QString::fromUtf8(name)); }
};

// QN_SOURCE_DIR is a build definition, so the example is read from the source tree.
const QString kShopping = QStringLiteral(QN_SOURCE_DIR "/tests/kinds/data/shopping.qnt");

TEST_F(CliExport, TheDocumentExampleAsMarkdownAndAsAnHtmlPage) {
  TRun run = RunCli({QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("markdown"), kShopping,
                     Path("shopping.md")});
  EXPECT_EQ(run.Status, 0) << run.Err.toStdString();
  // The frame becomes a details block with its summary and the comment a quoted line; the two
  // escaped byte runs are UTF-8 characters.
  EXPECT_EQ(ReadFileBytes(Path("shopping.md")),
            QByteArray("Shopping list\n\n\xE2\x98\x85 for the weekend\n\n<details>\n<summary>Groceries</summary>\n\n"
                       "Milk\n\nBread\n\n</details>\n\n> \xF0\x9F\x92\xAC Check the fridge first\n"));

  run = RunCli({QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("html"), kShopping,
                Path("shopping.html")});
  EXPECT_EQ(run.Status, 0) << run.Err.toStdString();
  const QByteArray page = ReadFileBytes(Path("shopping.html"));
  EXPECT_TRUE(page.startsWith("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"));
  // The title is the input file's name without its extension.
  EXPECT_TRUE(page.contains("<title>shopping</title>"));
  EXPECT_TRUE(page.contains("<details class=\"frame\" style=\""));
  EXPECT_FALSE(page.contains(" open>"));  // the frame is collapsed
  EXPECT_TRUE(page.contains("<summary style=\"cursor:pointer;font-weight:bold;white-space:pre-wrap\">Groceries"
                            "</summary>"));
  EXPECT_TRUE(page.contains("<p>Check the fridge first</p>"));
  // Nothing but the two outputs is left in the folder: each was written through a renamed temporary file.
  EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden),
            (QStringList{QStringLiteral("shopping.html"), QStringLiteral("shopping.md")}));
}

TEST_F(CliExport, WrongArgumentsAreAUsageErrorAndAMissingFileFailsWithoutOutput) {
  // No arguments, no format, an unknown format, and no output path.
  const QStringList wrong[] = {
      {QStringLiteral("export")},
      {QStringLiteral("export"), kShopping, Path("o.md")},
      {QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("pdf"), kShopping, Path("o.md")},
      {QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("html"), kShopping},
  };
  for (const QStringList &args : wrong) {
    TRun run = RunCli(args);
    EXPECT_EQ(run.Status, 2) << args.join(u' ').toStdString();
    EXPECT_TRUE(run.Err.startsWith("usage: quillnote-cli export --format html|markdown FILE OUT")) << run.Err.toStdString();
  }
  TRun run = RunCli({QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("html"), Path("none.qnt"),
                     Path("o.html")});
  EXPECT_EQ(run.Status, 1);
  // A failed load leaves no output file behind.
  EXPECT_FALSE(QFileInfo::exists(Path("o.html")));
}

TEST_F(CliExport, ADamagedFileIsExportedAsFarAsItLoadsWithStatus3) {
  TRun run = RunCli({QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("markdown"),
                     File("d.qnt", "<Quillnote FormatVersion=\"1.1\"><Chars Value=\"kept *\"/><Br/><Chars Val"),
                     Path("d.md")});
  EXPECT_EQ(run.Status, 3);
  EXPECT_FALSE(run.Err.isEmpty());
  // The star is escaped so markdown does not read it as emphasis, and the Br element ends the
  // line.
  EXPECT_TRUE(ReadFileBytes(Path("d.md")).startsWith("kept \\*\n"));
}

}  // namespace
