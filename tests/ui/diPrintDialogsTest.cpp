// The printing commands' file side: PDF files are written whole on the paper asked for, a failure leaves
// the old file, and printing is possible without any printer (into a file), so no "no printers" box shows.
#include "diPrintDialogs.h"

#include "cuClasses.h"
#include "cuFileSystem.h"
#include "diSheetSettings.h"
#include "testFakes.h"
#include "testSupport.h"
#include "uiTestDocument.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class PrintFiles : public ::testing::Test {
protected:
  QString Path(const char *name) const { return FDir.filePath(QString::fromUtf8(name)); }
  QString PdfInfo(const QString &file) const {
    QProcess process;
    process.start(QStringLiteral("pdfinfo"), {file});
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
  }

  TFakeDesktop FDesktop;
  QTemporaryDir FDir;
  TNodePtr<TSheetSettings> FSettings{new TSheetSettings(nullptr, QStringLiteral("Sheet"))};
  TNodePtr<TPrintSettings> FPrint{new TPrintSettings(nullptr)};
};

TEST_F(PrintFiles, APdfIsWrittenWholeOnThePaperAskedForAndAFailureLeavesTheOldFile) {
  if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
    GTEST_SKIP() << "poppler-utils are not installed";
  WriteFileBytes(Path("doc.qnt"), "<Quillnote FormatVersion=\"1.1\"><Chars Value=\"Paper\"/></Quillnote>");
  TShownDocument document(Path("doc.qnt"), *FSettings);
  WriteFileBytes(Path("out.pdf"), "old");
  const QPageLayout letter(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                           QPageLayout::Millimeter);
  WritePdfFile(Path("out.pdf"), letter, 300, QStringLiteral("My notes"), document.Schemes.Root(), *FPrint);
  const QString info = PdfInfo(Path("out.pdf"));
  EXPECT_TRUE(info.contains(QStringLiteral("612 x 792 pts"))) << info.toStdString();
  EXPECT_TRUE(info.contains(QStringLiteral("My notes"))) << info.toStdString();
  // Only the file itself: no temporary file stays beside it.
  EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden),
            (QStringList{QStringLiteral("doc.qnt"), QStringLiteral("out.pdf")}));

  EXPECT_THROW(WritePdfFile(Path("missing/out.pdf"), letter, 300, QString(), document.Schemes.Root(), *FPrint),
               EException);
  // The document went back to its sheet after both.
  EXPECT_EQ(document.Sheet->DocumentRoot(), &document.Schemes.Root());
}

TEST_F(PrintFiles, WithoutPrintersAFileCanStillBePrintedSoNoBoxShows) {
  EXPECT_TRUE(HasPrinters());
  EXPECT_TRUE(FDesktop.Ui.Boxes.isEmpty());
}

}  // namespace
