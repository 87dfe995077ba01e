/*
 * Provides the window's Page Setup, Print and Export as PDF commands, plus a check that printing
 * has somewhere to go. TPrintCommands creates one QPrinter on first use, and that printer keeps
 * the paper and margins chosen in the page setup. PageLayout reports that printer's layout, or a
 * default layout while no printer exists. Print sends output to a PDF file through WritePdfFile,
 * as ExportPdf always does. WritePdfFile renders into memory and writes the file only afterwards,
 * so a failure while printing leaves the target untouched. Both commands show an EException's
 * message in an error box.
 */
#include "diPrintDialogs.h"

#include "baAppCmpns.h"
#include "cuClasses.h"
#include "cuDesktop.h"
#include "cuFileSystem.h"
#include "cuLocalization.h"
#include "cuStrings.h"
#include "cuUtils.h"
#include "diPrinting.h"

#include <QBuffer>
#include <QFileInfo>
#include <QLocale>
#include <QPageSetupDialog>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace {

// The page setup's margins at first, on every side.
constexpr double kDefaultMarginMillimetres = 25.0;

}  // namespace

bool HasPrinters() {
  if (!QPrinterInfo::availablePrinterNames().isEmpty())
    return true;
  // A PDF-format QPrinter is valid when Qt can write a PDF file in place of a printer.
  QPrinter file;
  file.setOutputFormat(QPrinter::PdfFormat);
  if (file.isValid())
    return true;
  ShowMessageBox(LoadString(sidNoPrinters), {}, {.Icon = TMessageIcon::Information});
  return false;
}

QPageSize::PageSizeId LocalePageSize() {
  // Only the US measurement system gets Letter; every other locale, including the UK imperial
  // system, gets A4.
  return QLocale().measurementSystem() == QLocale::ImperialUSSystem ? QPageSize::Letter : QPageSize::A4;
}

void WritePdfFile(const QString &fileName, const QPageLayout &layout, int resolution, const QString &title,
                  TVisualElement &documentRoot, const TPrintSettings &settings) {
  // The whole PDF is rendered into this byte array, and the inner scope closes the writer and
  // buffer before the bytes are written out.
  QByteArray pdf;
  {
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(resolution);
    writer.setTitle(title);
    writer.setCreator(LoadString(sidAppTitle));
    writer.setPageLayout(layout);
    PrintDocument(writer, documentRoot, TPrintRequest{settings});
  }
  // When PrintDocument throws, this line is never reached and the target file is not written.
  AtomicWriteFile(fileName, pdf);
}

TPrintCommands::TPrintCommands() = default;
TPrintCommands::~TPrintCommands() = default;

QPrinter &TPrintCommands::Printer() {
  if (!FPrinter) {
    FPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // With no system printers, the session's printer writes PDF instead.
    if (QPrinterInfo::availablePrinterNames().isEmpty())
      FPrinter->setOutputFormat(QPrinter::PdfFormat);
    // setFullPage(false) makes the 25 mm margins lie inside the paper rather than letting the
    // painter cover the whole sheet.
    FPrinter->setFullPage(false);
    const double m = kDefaultMarginMillimetres;
    FPrinter->setPageMargins(QMarginsF(m, m, m, m), QPageLayout::Millimeter);
  }
  return *FPrinter;
}

QPageLayout TPrintCommands::PageLayout() const {
  // Before any printer exists, a default layout is built instead, so asking for the layout does
  // not create a QPrinter.
  if (FPrinter)
    return FPrinter->pageLayout();
  const double m = kDefaultMarginMillimetres;
  return QPageLayout(QPageSize(LocalePageSize()), QPageLayout::Portrait, QMarginsF(m, m, m, m),
                     QPageLayout::Millimeter);
}

void TPrintCommands::PageSetup(QWidget *parent) {
  QPageSetupDialog dialog(&Printer(), parent);
  dialog.exec();
}

void TPrintCommands::Print(QWidget *parent, const QString &title, TVisualElement &documentRoot,
                           const TPrintSettings &settings) {
  QPrinter &printer = Printer();
  printer.setDocName(title);
  QPrintDialog dialog(&printer, parent);
  // Selection, page range and current page are turned off, because PrintDocument is given only the
  // settings and always prints the whole document.
  dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
  dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
  if (dialog.exec() != QDialog::Accepted)
    return;
  try {
    const TWaitCursor wait;
    // A PDF output with a file name goes through WritePdfFile with the printer's layout and
    // resolution, so the file is replaced whole or not at all.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
      // Our own writer: the file is replaced whole or not at all.
      WritePdfFile(printer.outputFileName(), printer.pageLayout(), printer.resolution(), title, documentRoot,
                   settings);
    else
      PrintDocument(printer, documentRoot, TPrintRequest{settings});
  } catch (const EException &e) {
    // The exception's message is shown in an error box, and the command simply returns.
    ShowMessageBox(e.Message(), {}, {.Icon = TMessageIcon::Error});
  }
}

void TPrintCommands::ExportPdf(const QString &title, TVisualElement &documentRoot, const TPrintSettings &settings) {
  TOpenSaveDialog dialog;
  dialog.FileFilters().Add(QStringLiteral("pdf"), QString());
  dialog.SetOptions(TOpenSaveOption::SaveNoAllFiles);
  dialog.SetFileName(title);
  if (!dialog.ExecuteSave())
    return;
  QPageLayout layout = PageLayout();
  // The session's margins are kept, but the paper is always the locale's, whatever was chosen in
  // the page setup.
  layout.setPageSize(QPageSize(LocalePageSize()));
  try {
    const TWaitCursor wait;
    // Export always renders at a fixed 1200 dots per inch.
    WritePdfFile(dialog.FileName(), layout, 1200, title, documentRoot, settings);
  } catch (const EException &e) {
    ShowMessageBox(e.Message(), {}, {.Icon = TMessageIcon::Error});
  }
}
