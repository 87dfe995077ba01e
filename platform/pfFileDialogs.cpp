#include "pfFileDialogs.h"

#include <QApplication>
#include <QFileDialog>

namespace {

// The extension of the first pattern of a Qt name filter ("HTML Page (*.html *.htm)" gives "html"); empty
// when the filter has no pattern of the form "*.ext" (such as "All Files (*)").
QString FirstSuffix(const QString &nameFilter) {
  const qsizetype open = nameFilter.lastIndexOf(QLatin1Char('('));
  const qsizetype close = nameFilter.lastIndexOf(QLatin1Char(')'));
  if (open < 0 || close < open)
    return {};
  const QString first = nameFilter.mid(open + 1, close - open - 1).section(QLatin1Char(' '), 0, 0);
  const bool plain = first.startsWith(QLatin1String("*.")) && first.size() > 2 && first.indexOf(QLatin1Char('*'), 1) < 0;
  return plain ? first.mid(2) : QString();
}

// A name typed without extension gets the extension of the entry chosen in the save dialog, so that the
// chosen entry decides the file's type; an entry without one keeps the request's default. The dialog
// names the chosen entry by its shown text, which hides the pattern group, so the entry is found by
// either form.
void SuffixFollowsTheChosenEntry(QFileDialog &dialog, const QStringList &nameFilters, const QString &defaultSuffix) {
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                   [&dialog, nameFilters, defaultSuffix](const QString &chosen) {
                     QString suffix;
                     for (const QString &filter : nameFilters) {
                       const QString shown = filter.left(filter.lastIndexOf(QLatin1Char('('))).trimmed();
                       if (chosen == filter || chosen == shown) {
                         suffix = FirstSuffix(filter);
                         break;
                       }
                     }
                     dialog.setDefaultSuffix(suffix.isEmpty() ? defaultSuffix : suffix);
                   });
}

enum class TFileDialogMode : std::uint8_t { Open, Save };

bool Choose(const TFileDialogRequest &request, TFileDialogMode mode, QString &fileName) {
  const bool save = mode == TFileDialogMode::Save;
  QWidget *parent = QApplication::activeWindow();
  QFileDialog dialog(parent, request.Title);
  if (parent && parent->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
  // The entries carry their own shown text before the pattern group (ToQtFileFilter).
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (!request.Filter.isEmpty())
    dialog.setNameFilters(request.Filter.split(QStringLiteral(";;")));
  if (save && !request.DefaultSuffix.isEmpty()) {
    dialog.setDefaultSuffix(request.DefaultSuffix);
    SuffixFollowsTheChosenEntry(dialog, dialog.nameFilters(), request.DefaultSuffix);
  }
  if (!request.FileName.isEmpty())
    dialog.selectFile(request.FileName);
  if (dialog.exec() != QDialog::Accepted)
    return false;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty())
    return false;
  fileName = chosen.first();
  return true;
}

}  // namespace

bool TQtFileDialogs::ChooseFileToOpen(const TFileDialogRequest &request, QString &fileName) {
  return Choose(request, TFileDialogMode::Open, fileName);
}

bool TQtFileDialogs::ChooseFileToSave(const TFileDialogRequest &request, QString &fileName) {
  return Choose(request, TFileDialogMode::Save, fileName);
}
