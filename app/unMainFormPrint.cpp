// The main window's printing items: File > Page Setup, File > Print (Ctrl+P) and File > Export as PDF. The
// document is printed with the print settings ("Print": theme, font size, scale) and the window caption as
// the job's title.
#include "unMainForm.h"

#include "cuLocalization.h"
#include "cuStrings.h"
#include "diSheet.h"
#include "unGlobal.h"
#include "unSettings.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

void TMainForm::CreatePrintItems() {
  FPrintCommands = std::make_unique<TPrintCommands>();
  FFilePageSetup = FFileMenu->addAction(QString(), this, [this] {
    if (HasPrinters())
      FPrintCommands->PageSetup(this);
  });
  FFilePrint = FFileMenu->addAction(QString(), this, [this] {
    TVisualElement *root = FDocument ? FDocument->Sheet().DocumentRoot() : nullptr;
    if (root && HasPrinters())
      FPrintCommands->Print(this, windowTitle(), *root, FGlobal.Settings().Print());
  });
  FFilePrint->setShortcut(QKeySequence(QStringLiteral("Ctrl+P")));
  FFileExportPdf = FFileMenu->addAction(QString(), this, [this] {
    if (TVisualElement *root = FDocument ? FDocument->Sheet().DocumentRoot() : nullptr)
      FPrintCommands->ExportPdf(LoadString(sidAppTitle), *root, FGlobal.Settings().Print());
  });
}
