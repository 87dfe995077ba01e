// A real document as the program shows it: the plain document and its log, each on a sheet of its own,
// with an undo/redo engine; shared by the window tests and the test host window.
#pragma once

#include "cuUndoRedo.h"
#include "diSheet.h"
#include "diSheetSettings.h"
#include "plElements.h"

#include <QFile>
#include <QString>

#include <memory>

struct TShownDocument {
  // Opens `fileName` (a missing file gives an empty document) with the sheets' settings `settings`.
  TShownDocument(const QString &fileName, TSheetSettings &settings)
      : Schemes(OpenPlainDocument(fileName, &UndoRedo)), Sheet(std::make_unique<TSheet>(settings)),
        LogSheet(std::make_unique<TSheet>(settings)) {
    LogSheet->SetReadOnly(true);
    Schemes.Root().SetVisualParent(Sheet->RootElement());
    Schemes.LogRoot().SetVisualParent(LogSheet->RootElement());
  }
  ~TShownDocument() {
    Schemes.Root().SetVisualParent(nullptr);
    Schemes.LogRoot().SetVisualParent(nullptr);
  }
  TShownDocument(const TShownDocument &) = delete;
  TShownDocument &operator=(const TShownDocument &) = delete;

  TScheme *Scheme() const { return Schemes.Document.get(); }
  TScheme *LogScheme() const { return Schemes.Log.get(); }

  TUndoRedo UndoRedo;
  TPlainDocumentSchemes Schemes;
  std::unique_ptr<TSheet> Sheet;
  std::unique_ptr<TSheet> LogSheet;
};

// The data file of a document of `lines` paragraphs, each "<prefix> <n>" followed by `tail`.
inline QByteArray LinesDocument(int lines, const QString &prefix, const QString &tail = {}) {
  QByteArray file = "<Quillnote FormatVersion=\"1.1\">";
  for (int i = 1; i <= lines; ++i) {
    if (i > 1)
      file += "<Br/>";
    file += "<Chars Value=\"" + QStringLiteral("%1 %2%3").arg(prefix).arg(i).arg(tail).toHtmlEscaped().toUtf8() + "\"/>";
  }
  return file + "</Quillnote>";
}
