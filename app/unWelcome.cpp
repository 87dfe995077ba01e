/*
 * Reads the welcome note for an interface language from the program's resources, falling back to
 * English, and turns it into a document through the Markdown import. That document is also
 * rendered as a whole HTML page and written to disk for Help. The resources are registered once,
 * on the first call of WelcomeMarkdown, so every function that reads the note goes through it.
 */
#include "unWelcome.h"

#include "cuFileSystem.h"
#include "cuLocalization.h"
#include "cuStrings.h"
#include "plExport.h"
#include "plImport.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

// Scans the available languages for the one whose id is the current language, because the
// localization holds an id, not a code.
QString CurrentLanguageCode() {
  TLocalization &localization = Localization();
  for (const QString &code : localization.AvailableLanguages())
    if (TLocalization::LanguageCodeToId(code) == localization.Language())
      return code;
  return QStringLiteral("ENU");
}

// At global scope: the resource's registration function is declared where this expands.
static void InitResources() { Q_INIT_RESOURCE(unWelcome); }

QString WelcomeMarkdown(const QString &languageCode) {
  // A function-local static runs InitResources once per process before the first resource is
  // opened, however many calls follow.
  static const bool registered = (InitResources(), true);
  (void)registered;
  QFile file(QStringLiteral(":/welcome/%1.md").arg(languageCode));
  // When the language has no text of its own, the file is renamed to the English one and the next
  // check opens that.
  if (!file.open(QIODevice::ReadOnly))
    file.setFileName(QStringLiteral(":/welcome/ENU.md"));
  // A successful first open skips this; when the English text cannot be opened either, the note is
  // empty.
  if (!file.isOpen() && !file.open(QIODevice::ReadOnly))
    return {};
  return QString::fromUtf8(file.readAll());
}

TNodePtr<TKnot> WelcomeDocument(const QString &languageCode) {
  return ImportText(WelcomeMarkdown(languageCode), TImportFormat::Markdown);
}

QString WelcomePageHtml(const QString &languageCode) {
  // An unknown code titles the page in the current interface language.
  const TLanguageId language = TLocalization::LanguageCodeToId(languageCode).value_or(Localization().Language());
  const QString title = Localization().LoadStringIn(sidAppTitle, language) + QStringLiteral(" - ") +
                        Localization().LoadStringIn(sidHelpContents, language);
  return ExportContent(*WelcomeDocument(languageCode), {.Format = TExportFormat::Html, .Title = title});
}

QString WriteWelcomePage(const QString &languageCode) {
  // RuntimeLocation may be empty on some platforms; the temporary folder stands in then.
  QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty())
    folder = QDir::tempPath();
  const QString fileName = QDir(folder).filePath(QStringLiteral("quillnote-help-%1.html").arg(languageCode));
  AtomicWriteFile(fileName, WelcomePageHtml(languageCode).toUtf8());
  return fileName;
}
