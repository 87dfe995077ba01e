// The window's printing commands: File > Page Setup, File > Print and File > Export as PDF, over
// PrintDocument (diPrinting.h). One printer object keeps the paper and the margins chosen in the page setup
// for the session (25 mm on every side at first).
#pragma once

#include <QMarginsF>
#include <QPageLayout>
#include <QString>

#include <memory>

class QPrinter;
class QWidget;
class TPrintSettings;
class TVisualElement;

// Whether printing can go anywhere: a printer of the system's print service, or else Qt's writing of a PDF
// file in place of a printer. When neither is possible, shows the information "There are no printers" and
// answers false.
bool HasPrinters();

// Prints the document into a PDF file laid out on `layout` (paper and margins) at `resolution` dots per
// inch, titled `title`; the file is written whole or not at all (a temporary file renamed over it). Raises
// EException with the reason when it cannot be printed or written.
void WritePdfFile(const QString &fileName, const QPageLayout &layout, int resolution, const QString &title,
                  TVisualElement &documentRoot, const TPrintSettings &settings);

// The paper of a new PDF export: Letter where the locale measures in the US system, else A4.
QPageSize::PageSizeId LocalePageSize();

class TPrintCommands {
public:
  TPrintCommands();
  ~TPrintCommands();
  TPrintCommands(const TPrintCommands &) = delete;
  TPrintCommands &operator=(const TPrintCommands &) = delete;

  // The page layout kept for the session.
  QPageLayout PageLayout() const;
  // The page setup dialog on the session's printer (after HasPrinters).
  void PageSetup(QWidget *parent);
  // The print dialog (after HasPrinters), then the document printed with `title` as the job's name under
  // the wait cursor; a failure is shown in an error box. Printing to a file goes through WritePdfFile.
  void Print(QWidget *parent, const QString &title, TVisualElement &documentRoot, const TPrintSettings &settings);
  // Asks for a PDF file name and writes the document there on the locale's paper with the session's
  // margins; a failure is shown in an error box.
  void ExportPdf(const QString &title, TVisualElement &documentRoot, const TPrintSettings &settings);

private:
  QPrinter &Printer();

  std::unique_ptr<QPrinter> FPrinter;
};
