/*
 * Drives the real Qt file dialogs behind TQtFileDialogs. ShowDialog queues a zero-delay call that
 * runs once the modal dialog is up; it records what the dialog shows, may choose a type entry, and
 * then accepts a name or cancels. The chooser returns whether the dialog was accepted and fills in
 * the file name. The tests check the title, the mode, the filter texts, the default suffix and how
 * a name without an extension is completed.
 */
#include "baAppCmpns.h"
#include "pfFileDialogs.h"
#include "testSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// What the queued call read from the dialog, for the test to compare after the chooser returns.
struct TSeen {
  QString Title;
  QStringList ShownFilters;
  QStringList AllFilesPatterns;  // the patterns the dialog lists with the "All Files" entry chosen
  QString DefaultSuffix;
  QFileDialog::AcceptMode Mode = QFileDialog::AcceptOpen;
};

// Runs a dialog and, once it is up, records what it shows, chooses the entry `entry` (the last when
// negative) and accepts `answer` (cancels when empty).
bool ShowDialog(bool save, const TFileDialogRequest &request, const QString &answer, QString &fileName, TSeen &seen,
                int entry = -1) {
  // ChooseFileToOpen and ChooseFileToSave block in the dialog's own event loop, and this
  // zero-delay call runs inside that loop. An ASSERT in the lambda only leaves the lambda, not the
  // test.
  QTimer::singleShot(0, [&] {
    auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    seen.Title = dialog->windowTitle();
    seen.DefaultSuffix = dialog->defaultSuffix();
    seen.Mode = dialog->acceptMode();
    // Looked up by object name in Qt's own widget dialog; if no such list is found, ShownFilters
    // stays empty.
    if (auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo")))
      for (int i = 0; i < types->count(); ++i)
        seen.ShownFilters.append(types->itemText(i));
    const QStringList filters = dialog->nameFilters();
    // Selecting the last entry, All Files in these tests, makes the file model take that entry's
    // patterns. A chosen `entry` replaces this selection below.
    dialog->selectNameFilter(filters.last());
    if (auto *model = dialog->findChild<QFileSystemModel *>())
      seen.AllFilesPatterns = model->nameFilters();
    if (entry >= 0) {
      // As a user chooses it: the type list's entry becomes current and the list tells it was activated.
      auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
      ASSERT_NE(types, nullptr);
      types->setCurrentIndex(entry);
      // Both signals are emitted by hand because setCurrentIndex alone emits neither of them; the
      // chooser then reacts as it would to a user's choice.
      emit types->activated(entry);
      emit types->textActivated(types->itemText(entry));
    }
    if (answer.isEmpty()) {
      dialog->reject();
      return;
    }
    dialog->selectFile(answer);
    // accept is called through the meta-object, as a slot, instead of by a direct call.
    QMetaObject::invokeMethod(dialog, "accept");
  });
  TQtFileDialogs dialogs;
  return save ? dialogs.ChooseFileToSave(request, fileName) : dialogs.ChooseFileToOpen(request, fileName);
}

TEST(QtFileDialogs, ShowsTheEntryTextsAndAllFilesMatchesEveryName) {
  QTemporaryDir dir;
  const QString existing = dir.filePath(QStringLiteral("README"));
  WriteFileBytes(existing, "text");
  TOpenSaveDialog component;
  // The extension is given with an empty description, and the dialog shows "QNT (*.qnt)", so the
  // entry text is built from the extension. AllFilesLast puts the All Files entry at the end.
  component.FileFilters().Add(QStringLiteral("qnt"), QString());
  TFileDialogRequest request;
  request.Title = QStringLiteral("Import");
  const TBuiltFilter built =
      component.BuildFilter(TFilterBuild::ForOpen | TFilterBuild::Merge | TFilterBuild::AllFilesLast);
  request.Filter = ToQtFileFilter(built.Filter);
  request.FileName = existing;

  QString fileName = QStringLiteral("unchanged");
  TSeen seen;
  // Cancelling returns false and leaves fileName as it was.
  EXPECT_FALSE(ShowDialog(false, request, QString(), fileName, seen));
  EXPECT_EQ(fileName, QStringLiteral("unchanged"));
  EXPECT_EQ(seen.Title, QStringLiteral("Import"));
  EXPECT_EQ(seen.Mode, QFileDialog::AcceptOpen);
  EXPECT_EQ(seen.ShownFilters, QStringList({QStringLiteral("QNT (*.qnt)"), QStringLiteral("All Files (*.*)")}));
  // The entry reads "(*.*)" but the model filters on "*", so a name without a dot, such as README,
  // is still listed.
  EXPECT_EQ(seen.AllFilesPatterns, QStringList({QStringLiteral("*")}));

  seen = {};
  EXPECT_TRUE(ShowDialog(false, request, existing, fileName, seen));
  EXPECT_EQ(fileName, existing);
}

TEST(QtFileDialogs, SaveAddsTheDefaultSuffix) {
  QTemporaryDir dir;
  TFileDialogRequest request;
  request.Filter = QStringLiteral("QNT (*.qnt) (*.qnt)");
  request.DefaultSuffix = QStringLiteral("qnt");
  QString fileName;
  TSeen seen;
  EXPECT_TRUE(ShowDialog(true, request, dir.filePath(QStringLiteral("export")), fileName, seen));
  EXPECT_EQ(seen.Mode, QFileDialog::AcceptSave);
  EXPECT_EQ(seen.DefaultSuffix, QStringLiteral("qnt"));
  // The typed name "export" gets the default suffix and becomes "export.qnt".
  EXPECT_EQ(fileName, dir.filePath(QStringLiteral("export.qnt")));
}

TEST(QtFileDialogs, ANameWithoutExtensionGetsTheExtensionOfTheChosenEntry) {
  QTemporaryDir dir;
  TFileDialogRequest request;
  request.Filter = QStringLiteral("Data File (*.qnt);;HTML Page (*.html);;Markdown (*.md *.markdown);;All Files (*)");
  request.DefaultSuffix = QStringLiteral("qnt");
  const struct {
    int Entry;
    const char *Expected;
  } cases[] = {{0, "note.qnt"}, {1, "note.html"}, {2, "note.md"}, {3, "note.qnt"}};
  for (const auto &c : cases) {
    QString fileName;
    TSeen seen;
    EXPECT_TRUE(ShowDialog(true, request, dir.filePath(QStringLiteral("note")), fileName, seen, c.Entry));
    EXPECT_EQ(fileName, dir.filePath(QString::fromLatin1(c.Expected))) << c.Entry;
  }
  // A name typed with an extension keeps it, whatever the entry.
  QString fileName;
  TSeen seen;
  // Markdown is chosen (entry 2), yet "page.htm" keeps ".htm" because the typed name already has
  // an extension.
  EXPECT_TRUE(ShowDialog(true, request, dir.filePath(QStringLiteral("page.htm")), fileName, seen, 2));
  EXPECT_EQ(fileName, dir.filePath(QStringLiteral("page.htm")));
}

}  // namespace
