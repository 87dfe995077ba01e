#include "unTrayAppDocument.h"

#include "diSheet.h"

#include "cuClasses.h"
#include "cuKnot.h"
#include "cuStrings.h"
#include "cuUndoRedo.h"
#include "diCommonElements.h"
#include "diMessages.h"
#include "diPalette.h"
#include "diSheetSettings.h"
#include "testFakes.h"
#include "testFaultyFileSystem.h"
#include "testSupport.h"

#include <QDate>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray Imported = "<Quillnote FormatVersion=\"1.1\"><Chars Value=\"imported\"/></Quillnote>";
const QByteArray Other = "<Quillnote FormatVersion=\"1.1\"><Chars Value=\"other\"/></Quillnote>";

// The calendar-dependent behaviour (backup age, dated file names) is checked a tenth of a second before
// midnight, where a reading of the system's calendar beside the fake clock would show another day.
const QDateTime BeforeMidnight(QDate(2026, 12, 13), QTime(23, 59, 59, 900));

class Holder : public ::testing::Test {
protected:
  Holder() { FDesktop.Clock.SetWallNow(BeforeMidnight); }
  QString Path(const QString &name) const { return FDir.filePath(name); }
  QString File(const QString &name, const QByteArray &bytes) const {
    WriteFileBytes(Path(name), bytes);
    return Path(name);
  }
  TTrayAppDocument &Open() {
    FDocument = std::make_unique<TPlainDocument>(*FSettings, [this] { return FFiles; });
    FDocument->SetStateHandler([this] { ++FStateChanges; });
    FDocument->Open();
    return *FDocument;
  }
  QString Text() const { return FDocument->Root().Textor().Text(); }
  // A change through the undo/redo engine, as typing makes one: the whole text replaced by the text of the
  // one "Chars" of `content`. (Not an import, which leaves a copy of the document beside the data file.)
  void Change(const QByteArray &content = Imported) {
    TNodePtr<TKnot> knot = MakeNode<TKnot>();
    knot->LoadFromBytes(content);
    FDocument->Root().ReplaceWithText(knot->FirstKnot()->ReadStr(u"Value"), TEditRange::WholeText);
  }
  QByteArray Data() const { return ReadFileBytes(FFiles.Data); }
  void SetAge(const QString &path, int days) const {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(FDesktop.Clock.WallNow().addDays(-days), QFileDevice::FileModificationTime));
  }
  QStringList LogTexts() const {
    TElementMessages &log = static_cast<TLogRoot &>(*FDocument->LogScheme().Root()).Messages();
    QStringList texts;
    for (int i = 0; i < log.Count(); ++i)
      texts.append(TElementMessages::MessageText(*log.Items(i)));
    return texts;
  }
  // Another program writes `bytes` as the data file the way editors and sync tools do: a new file renamed
  // over it.
  void ReplaceBehindOurBack(const QByteArray &bytes) const {
    WriteFileBytes(Path(QStringLiteral("other.tmp")), bytes);
    ASSERT_EQ(::rename(QFile::encodeName(Path(QStringLiteral("other.tmp"))).constData(),
                       QFile::encodeName(FFiles.Data).constData()), 0);
  }
  static int Permissions(const QString &path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
  }
  QString Today() const { return FDesktop.Clock.WallNow().date().toString(QStringLiteral("yyyy_MM_dd")); }
  QStringList BoxTexts() const {
    QStringList texts;
    for (const TShownBox &box : FDesktop.Ui.Boxes)
      texts.append(box.Text);
    return texts;
  }

  TFakeDesktop FDesktop;
  QTemporaryDir FDir;
  TNodePtr<TSheetSettings> FSettings{new TSheetSettings(nullptr, QStringLiteral("Sheet"))};
  TDataFiles FFiles{FDir.filePath(QStringLiteral("Notes.qnt")), FDir.filePath(QStringLiteral("NotesBackup.qnt"))};
  std::unique_ptr<TTrayAppDocument> FDocument;
  int FStateChanges = 0;
};

TEST_F(Holder, SavesTenSecondsAfterTheLastChangeAndOnlyThen) {
  Open();
  EXPECT_FALSE(FDocument->ChangesPending());
  Change();
  EXPECT_TRUE(FDocument->ChangesPending());
  EXPECT_EQ(FStateChanges, 1);
  // Changes at 0, 6 and 12 s: the one save comes at 22 s, ten seconds after the last.
  FDesktop.Clock.Advance(6000);
  Change(Other);
  FDesktop.Clock.Advance(6000);
  Change();
  FDesktop.Clock.Advance(9999);
  EXPECT_FALSE(QFile::exists(FFiles.Data));
  FDesktop.Clock.Advance(1);
  EXPECT_TRUE(Data().contains("<Chars Value=\"imported\"/>")) << Data().toStdString();
  EXPECT_FALSE(FDocument->ChangesPending());
  EXPECT_EQ(FDesktop.Clock.ActiveTimers(), 0);  // nothing pending: the timer rests
  EXPECT_FALSE(QFile::exists(FFiles.Backup));    // there was no data file to keep
  EXPECT_TRUE(FDesktop.Ui.Boxes.isEmpty());

  // Undo is a change too, and so is redo.
  FDocument->UndoRedo().Undo();
  EXPECT_TRUE(FDocument->ChangesPending());
  FDesktop.Clock.Advance(10000);
  EXPECT_TRUE(Data().contains("<Chars Value=\"other\"/>")) << Data().toStdString();
  FDocument->UndoRedo().Redo();
  FDesktop.Clock.Advance(10000);
  EXPECT_TRUE(Data().contains("<Chars Value=\"imported\"/>"));
}

TEST_F(Holder, AFailingAutosaveIsShownOncePerRunOfFailuresAndRetriedSilently) {
  File(QStringLiteral("Notes.qnt"), Other);
  Open();
  Change();
  {
    TFaultyFileSystem full(TFault::FullDisk);
    FDesktop.Clock.Advance(10000);
    EXPECT_TRUE(FDocument->SaveFailing());
    EXPECT_TRUE(FDocument->ChangesPending());
    FDesktop.Clock.Advance(60000);  // six silent retries
    ASSERT_EQ(FDesktop.Ui.Boxes.size(), 1);
    EXPECT_EQ(FDesktop.Ui.Boxes[0].Text,
              QStringLiteral("Cannot create file \"%1\". No space left on device.").arg(FFiles.Data));
    EXPECT_EQ(FDesktop.Ui.Boxes[0].Style, (TMessageBoxStyle{.Icon = TMessageIcon::Error}));
    EXPECT_EQ(Data(), Other);  // the old file stays whole
  }
  // Space again: the next retry writes the file and the failure state ends.
  FDesktop.Clock.Advance(10000);
  EXPECT_FALSE(FDocument->SaveFailing());
  EXPECT_FALSE(FDocument->ChangesPending());
  EXPECT_TRUE(Data().contains("imported"));
  // A new run of failures is shown again, once.
  Change(Other);
  TFaultyFileSystem failing(TFault::SyncFails);
  FDesktop.Clock.Advance(30000);
  EXPECT_EQ(FDesktop.Ui.Boxes.size(), 2);
  // Ctrl+S is asked for by the user: its failure is always shown.
  EXPECT_FALSE(FDocument->SaveByUser());
  EXPECT_EQ(FDesktop.Ui.Boxes.size(), 3);
}

TEST_F(Holder, FailuresOfTheFileSystemNeverDamageTheOldFile) {
  for (TFault fault : {TFault::FullDisk, TFault::SyncFails, TFault::RenameFails, TFault::ReadOnlyFolder}) {
    File(QStringLiteral("Notes.qnt"), Other);
    Open();
    Change();
    {
      TFaultyFileSystem faulty(fault);
      EXPECT_FALSE(FDocument->SaveByUser()) << int(fault);
    }
    EXPECT_EQ(Data(), Other) << int(fault);
    EXPECT_TRUE(FDocument->ChangesPending()) << int(fault);
    EXPECT_EQ(FolderEntries(FDir.path()), QStringList({"Notes.qnt"})) << int(fault);
  }
}

TEST_F(Holder, TheDataFilesFolderGoingAwayFailsTheSaveUntilItIsBack) {
  QDir(FDir.path()).mkdir(QStringLiteral("sub"));
  FFiles.Data = Path(QStringLiteral("sub/Notes.qnt"));
  FFiles.Backup.clear();
  Open();
  Change();
  ASSERT_TRUE(QDir(Path(QStringLiteral("sub"))).removeRecursively());
  FDesktop.Clock.Advance(10000);
  EXPECT_TRUE(FDocument->SaveFailing());
  ASSERT_TRUE(QDir(FDir.path()).mkdir(QStringLiteral("sub")));
  FDesktop.Clock.Advance(10000);
  EXPECT_FALSE(FDocument->SaveFailing());
  EXPECT_TRUE(Data().contains("imported"));
}

TEST_F(Holder, AReadOnlyDataFileIsNotReplaced) {
  File(QStringLiteral("Notes.qnt"), Other);
  ASSERT_EQ(::chmod(QFile::encodeName(FFiles.Data).constData(), 0444), 0);
  Open();
  Change();
  FDesktop.Clock.Advance(10000);
  ASSERT_EQ(FDesktop.Ui.Boxes.size(), 1);
  EXPECT_EQ(FDesktop.Ui.Boxes[0].Text, QStringLiteral("Cannot create file \"%1\". Permission denied.").arg(FFiles.Data));
  EXPECT_EQ(Data(), Other);
  EXPECT_TRUE(FDocument->ChangesPending());
  // Made writable again, Ctrl+S writes it.
  ASSERT_EQ(::chmod(QFile::encodeName(FFiles.Data).constData(), 0644), 0);
  EXPECT_TRUE(FDocument->SaveByUser());
  EXPECT_TRUE(Data().contains("imported"));
}

TEST_F(Holder, TheBackupIsRefreshedWhenOlderThanFiveDaysAndDatedByTheCopy) {
  struct TCase {
    int BackupAgeDays;  // -1: no backup
    bool Refreshed;
  };
  for (const TCase c : {TCase{-1, true}, TCase{7, true}, TCase{6, true}, TCase{1, false}, TCase{0, false}}) {
    File(QStringLiteral("Notes.qnt"), Other);
    QFile::remove(FFiles.Backup);
    if (c.BackupAgeDays >= 0) {
      File(QStringLiteral("NotesBackup.qnt"), "old backup");
      SetAge(FFiles.Backup, c.BackupAgeDays);
    }
    Open();
    Change();
    ASSERT_TRUE(FDocument->SaveByUser());
    EXPECT_TRUE(Data().contains("imported"));
    // The backup holds the data file as it was before the save.
    EXPECT_EQ(ReadFileBytes(FFiles.Backup), c.Refreshed ? Other : QByteArray("old backup")) << c.BackupAgeDays;
    if (c.Refreshed) {
      EXPECT_LT(QFileInfo(FFiles.Backup).lastModified().secsTo(QDateTime::currentDateTime()), 60) << c.BackupAgeDays;
    }
  }
  EXPECT_FALSE(TTrayAppDocument::BackupIsDue(QDateTime(QDate(2026, 12, 8), QTime(0, 0)),
                                             QDateTime(QDate(2026, 12, 13), QTime(23, 59))));
  EXPECT_TRUE(TTrayAppDocument::BackupIsDue(QDateTime(QDate(2026, 12, 7), QTime(23, 59)),
                                            QDateTime(QDate(2026, 12, 13), QTime(0, 1))));
}

TEST_F(Holder, ADamagedDataFileIsCopiedAsideOnceBeforeTheFirstSave) {
  const QByteArray damaged = "<Quillnote FormatVersion=\"1.1\"><Chars Value=\"kept\"/><Chars Val";
  File(QStringLiteral("Notes.qnt"), damaged);
  const QString copy = TTrayAppDocument::DamagedCopyName(FFiles.Data, FDesktop.Clock.WallNow().date());
  EXPECT_EQ(QFileInfo(copy).fileName(), QStringLiteral("Notes.damaged-%1.qnt").arg(Today()));
  File(QFileInfo(copy).fileName(), "an earlier copy");  // the name is taken: the copy gets another
  Open();
  EXPECT_TRUE(FDocument->DamagedOriginalPending());
  EXPECT_EQ(Text(), QStringLiteral("kept"));
  Change();
  ASSERT_TRUE(FDocument->SaveByUser());
  const QString second = copy.chopped(4) + QLatin1String("-2.qnt");
  EXPECT_EQ(ReadFileBytes(second), damaged);
  EXPECT_EQ(ReadFileBytes(copy), QByteArray("an earlier copy"));
  EXPECT_FALSE(FDocument->DamagedOriginalPending());
  // The log says where it went.
  TElementMessages &log = static_cast<TLogRoot &>(*FDocument->LogScheme().Root()).Messages();
  QStringList texts;
  for (int i = 0; i < log.Count(); ++i)
    texts.append(TElementMessages::MessageText(*log.Items(i)));
  EXPECT_TRUE(texts.contains(QStringLiteral("The data file was damaged; its original was copied to %1").arg(second)))
      << texts.join(u'\n').toStdString();
  // Later saves write no further copies.
  Change(Other);
  ASSERT_TRUE(FDocument->SaveByUser());
  EXPECT_EQ(QDir(FDir.path()).entryList({QStringLiteral("*damaged*")}).size(), 2);
}

TEST_F(Holder, ADataFileThatCannotBeReadRefusesToOpenAndWritesNothing) {
  ASSERT_TRUE(QDir(FDir.path()).mkdir(QStringLiteral("Notes.qnt")));
  FDocument = std::make_unique<TPlainDocument>(*FSettings, [this] { return FFiles; });
  EXPECT_THROW(FDocument->Open(), EException);
  EXPECT_FALSE(FDocument->Opened());
  FDocument.reset();
  EXPECT_EQ(FolderEntries(FDir.path()), QStringList());
  EXPECT_EQ(QDir(FDir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"Notes.qnt"});
}

TEST_F(Holder, ImportReplacesTheContentInOneUndoableStep) {
  File(QStringLiteral("Notes.qnt"), Other);
  Open();
  FDesktop.Dialogs.Answer = File(QStringLiteral("export.qnt"), Imported);
  FDocument->Import();
  ASSERT_EQ(FDesktop.Dialogs.Kinds, QStringList{"open"});
  EXPECT_EQ(FDesktop.Dialogs.Requests[0].FileName, QString());
  // The types by name; the two Markdown extensions form one entry.
  EXPECT_EQ(FDesktop.Dialogs.Requests[0].Filter,
            QStringLiteral("Data Files (*.qnt) (*.qnt);;Plain Text (*.txt) (*.txt);;"
                           "Markdown Documents (*.md, *.markdown) (*.md *.markdown);;All Files (*.*) (*)"));
  EXPECT_EQ(Text(), QStringLiteral("imported"));
  // The replaced document was copied beside the data file first, and the log says where.
  const QString copy = Path(QStringLiteral("Notes.before-import-%1.qnt")
                                .arg(Today()));
  EXPECT_TRUE(ReadFileBytes(copy).contains("<Chars Value=\"other\"/>"));
  TElementMessages &log = static_cast<TLogRoot &>(*FDocument->LogScheme().Root()).Messages();
  ASSERT_EQ(log.Count(), 1);
  EXPECT_EQ(TElementMessages::MessageText(*log.Items(0)),
            QStringLiteral("The document as it was before the import was copied to ") + QDir::toNativeSeparators(copy));
  EXPECT_EQ(FDocument->UndoRedo().UndoCount(), 1);
  // The step's name follows "Undo: " in the menu and so carries no accelerator marker of its own.
  EXPECT_EQ(FDocument->UndoRedo().NextUndo()->GetCaption(), QStringLiteral("Import from File"));
  FDocument->UndoRedo().Undo();
  EXPECT_EQ(Text(), QStringLiteral("other"));
  FDocument->UndoRedo().Redo();
  EXPECT_EQ(Text(), QStringLiteral("imported"));
  // Cancel does nothing.
  FDesktop.Dialogs.Answer.clear();
  FDocument->Import();
  EXPECT_EQ(FDocument->UndoRedo().UndoCount(), 1);
}

TEST_F(Holder, TextAndMarkdownAreImportedAndEveryImportLeavesACopyOfTheDocumentItReplaced) {
  Open();
  const QString date = Today();
  // An empty document has nothing to lose: no copy.
  FDocument->ImportFile(File(QStringLiteral("in.txt"), "one\r\ntwo *x*\n"));
  EXPECT_EQ(Text(), QStringLiteral("one\r\ntwo *x*"));
  EXPECT_EQ(FolderEntries(FDir.path()), QStringList({"in.txt"}));
  FDocument->ImportFile(File(QStringLiteral("in.md"), "<details>\n<summary>Cap</summary>\n\nin \\*x\\*\n\n</details>\n\n> \xF0\x9F\x92\xAC note\n"));
  EXPECT_EQ(FDocument->UndoRedo().UndoCount(), 2);
  TNodePtr<TKnot> saved = MakeNode<TKnot>();
  FDocument->Scheme().SaveToKnot(FDocument->Root(), TFilerMode::Document, *saved, TFilerOption::DocumentSave);
  EXPECT_EQ(saved->GetText(), QStringLiteral("<Quillnote FormatVersion=\"1.1\">\r\n"
                                             "\t<LogicFrame Expanded=\"0\">\r\n\t\t<Caption>\r\n\t\t\t<Chars Value=\"Cap\"/>\r\n"
                                             "\t\t</Caption>\r\n\t\t<Content>\r\n\t\t\t<Chars Value=\"in *x*\"/>\r\n"
                                             "\t\t</Content>\r\n\t</LogicFrame><Br/>\r\n\t<Comment>\r\n"
                                             "\t\t<Chars Value=\"note\"/>\r\n\t</Comment>\r\n</Quillnote>\r\n"));
  // A second import the same day: a copy of its own, named apart.
  FDocument->ImportFile(Path(QStringLiteral("in.txt")));
  EXPECT_EQ(FolderEntries(FDir.path()), QStringList({QStringLiteral("Notes.before-import-%1-2.qnt").arg(date),
                                                     QStringLiteral("Notes.before-import-%1.qnt").arg(date),
                                                     QStringLiteral("in.md"), QStringLiteral("in.txt")}));
  EXPECT_TRUE(ReadFileBytes(Path(QStringLiteral("Notes.before-import-%1.qnt").arg(date))).contains("two *x*"));
  EXPECT_TRUE(ReadFileBytes(Path(QStringLiteral("Notes.before-import-%1-2.qnt").arg(date))).contains("LogicFrame"));
  // One undo brings back the document each import replaced.
  FDocument->UndoRedo().Undo();
  TNodePtr<TKnot> undone = MakeNode<TKnot>();
  FDocument->Scheme().SaveToKnot(FDocument->Root(), TFilerMode::Document, *undone, TFilerOption::DocumentSave);
  EXPECT_EQ(undone->GetText(), saved->GetText());
  FDocument->UndoRedo().Undo();
  EXPECT_EQ(Text(), QStringLiteral("one\r\ntwo *x*"));
}

TEST_F(Holder, AnImportWhoseCopyCannotBeWrittenImportsNothing) {
  File(QStringLiteral("Notes.qnt"), Other);
  Open();
  {
    TFaultyFileSystem faulty(TFault::FullDisk);
    FDocument->ImportFile(File(QStringLiteral("in.txt"), "new"));
  }
  ASSERT_EQ(FDesktop.Ui.Boxes.size(), 1);
  EXPECT_TRUE(FDesktop.Ui.Boxes[0].Text.contains(QLatin1String("before-import"))) << FDesktop.Ui.Boxes[0].Text.toStdString();
  EXPECT_EQ(Text(), QStringLiteral("other"));
  EXPECT_EQ(FDocument->UndoRedo().UndoCount(), 0);
  EXPECT_EQ(FolderEntries(FDir.path()), QStringList({"Notes.qnt", "in.txt"}));
}

TEST_F(Holder, ImportOfADamagedForeignOrUnreadableFileLeavesTheDocumentAlone) {
  File(QStringLiteral("Notes.qnt"), Other);
  Open();
  const struct {
    QByteArray Bytes;
    const char *Box;
  } cases[] = {
      {"<Quillnote FormatVersion=\"1.1\"><Chars Value=\"x\"/><Chars Val", "Data provided are corrupt."},
      {"<Settings><General/></Settings>", "Data provided are corrupt."},
      {"just some text", "Data provided are corrupt."},
  };
  for (const auto &c : cases) {
    FDesktop.Ui.Boxes.clear();
    FDocument->ImportFile(File(QStringLiteral("in.qnt"), c.Bytes));
    EXPECT_EQ(BoxTexts(), QStringList{QString::fromUtf8(c.Box)}) << c.Bytes.toStdString();
    EXPECT_EQ(Text(), QStringLiteral("other"));
    EXPECT_EQ(FDocument->UndoRedo().UndoCount(), 0);
    EXPECT_FALSE(FDocument->ChangesPending());
  }
  FDesktop.Ui.Boxes.clear();
  FDocument->ImportFile(Path(QStringLiteral("missing.qnt")));
  ASSERT_EQ(FDesktop.Ui.Boxes.size(), 1);
  EXPECT_TRUE(FDesktop.Ui.Boxes[0].Text.contains(QLatin1String("missing.qnt")));
  EXPECT_EQ(Text(), QStringLiteral("other"));
}

TEST_F(Holder, ExportWritesTodaysFileAndTheNextRenamedSaveGoesToTheDataFile) {
  Open();
  Change();
  FDesktop.Dialogs.Answer = Path(QStringLiteral("2026_12_13.qnt"));
  FDocument->Export();
  ASSERT_EQ(FDesktop.Dialogs.Kinds, QStringList{"save"});
  EXPECT_EQ(FDesktop.Dialogs.Requests[0].FileName, Today());
  EXPECT_EQ(FDesktop.Dialogs.Requests[0].DefaultSuffix, QStringLiteral("qnt"));
  EXPECT_TRUE(ReadFileBytes(FDesktop.Dialogs.Answer).contains("imported"));
  EXPECT_FALSE(QFile::exists(FFiles.Backup));
  // The document's file is now the export; a settings change therefore saves to the data file.
  EXPECT_EQ(FDocument->FileName(), FDesktop.Dialogs.Answer);
  EXPECT_TRUE(FDocument->ChangesPending());
  EXPECT_TRUE(FDocument->SaveIfRenamed());
  EXPECT_TRUE(Data().contains("imported"));
  EXPECT_EQ(FDocument->FileName(), FFiles.Data);
  // A new data file name in the settings: written there, the old file left as it was.
  const QByteArray before = Data();
  const QString old = FFiles.Data;
  FFiles.Data = Path(QStringLiteral("Renamed.qnt"));
  Change(Other);
  EXPECT_TRUE(FDocument->SaveIfRenamed());
  EXPECT_TRUE(ReadFileBytes(FFiles.Data).contains("other"));
  EXPECT_EQ(ReadFileBytes(old), before);
  // Unrenamed, a settings change writes nothing.
  QFile::remove(FFiles.Data);
  EXPECT_TRUE(FDocument->SaveIfRenamed());
  EXPECT_FALSE(QFile::exists(FFiles.Data));
}

TEST_F(Holder, ExportToAnHtmlOrMarkdownNameWritesThatFormatAndLeavesTheDocumentsFile) {
  File(QStringLiteral("Notes.qnt"), Other);
  Open();
  FDesktop.Dialogs.Answer = Path(QStringLiteral("page.html"));
  FDocument->Export();
  ASSERT_EQ(FDesktop.Dialogs.Requests.size(), 1);
  EXPECT_EQ(FDesktop.Dialogs.Requests[0].Filter,
            QStringLiteral("Data Files (*.qnt) (*.qnt);;Markdown Documents (*.md) (*.md);;HTML Pages (*.html) (*.html);;"
                           "All Files (*.*) (*)"));
  EXPECT_EQ(FDesktop.Dialogs.Requests[0].DefaultSuffix, QStringLiteral("qnt"));
  const QByteArray page = ReadFileBytes(FDesktop.Dialogs.Answer);
  EXPECT_TRUE(page.startsWith("<!DOCTYPE html>"));
  EXPECT_TRUE(page.contains("<title>page</title>"));
  EXPECT_TRUE(page.contains("<p>other</p>"));
  FDesktop.Dialogs.Answer = Path(QStringLiteral("notes.md"));
  FDocument->Export();
  EXPECT_EQ(ReadFileBytes(FDesktop.Dialogs.Answer), QByteArray("other\n"));
  // An export to another format is no save of the document: its file stays the data file.
  EXPECT_EQ(FDocument->FileName(), FFiles.Data);
  EXPECT_TRUE(FDesktop.Ui.Boxes.isEmpty());
}

TEST_F(Holder, TheCalendarComesFromTheClockSoMidnightTurnsWhenTheClockSays) {
  File(QStringLiteral("Notes.qnt"), Other);
  File(QStringLiteral("NotesBackup.qnt"), "old backup");
  // Dated five days back at the day's start: not yet due before midnight, due from midnight on.
  QFile backup(FFiles.Backup);
  ASSERT_TRUE(backup.open(QIODevice::ReadWrite));
  ASSERT_TRUE(backup.setFileTime(QDateTime(QDate(2026, 12, 8), QTime(0, 0)), QFileDevice::FileModificationTime));
  backup.close();
  Open();
  FDesktop.Dialogs.Answer = Path(QStringLiteral("export.qnt"));
  struct TStep {
    qint64 AdvanceMs;
    const char *ExportName;
    bool BackupRefreshed;
  };
  for (const TStep &step : {TStep{0, "2026_12_13", false}, TStep{100, "2026_12_14", true}}) {
    FDesktop.Clock.Advance(step.AdvanceMs);
    FDesktop.Dialogs.Requests.clear();
    FDocument->Export();
    ASSERT_EQ(FDesktop.Dialogs.Requests.size(), 1);
    EXPECT_EQ(FDesktop.Dialogs.Requests[0].FileName, QLatin1String(step.ExportName));
    ASSERT_TRUE(FDocument->SaveByUser());
    const QByteArray kept = ReadFileBytes(FFiles.Backup);
    EXPECT_EQ(kept != "old backup" && kept.contains("other"), step.BackupRefreshed) << step.ExportName;
  }
}

TEST_F(Holder, CtrlSSavesAlsoWithoutChangesAndDroppedFilesNeedAnElementThatTakesThem) {
  Open();
  TNodePtr<TKnot> viewState = MakeNode<TKnot>(QStringLiteral("SheetData"));
  FDocument->SetViewStateKnot(viewState.get());
  EXPECT_TRUE(FDocument->SaveByUser());
  // Every save also keeps the sheet's view state for the session file.
  EXPECT_EQ(viewState->ReadStr(QStringLiteral("FocusedElementType")), QStringLiteral("TPlainRoot"));
  EXPECT_EQ(Data(), QByteArray("\xEF\xBB\xBF<Quillnote FormatVersion=\"1.1\"/>\r\n"));
  EXPECT_FALSE(FDocument->DropFiles({}));
  // The document's text takes no file until images arrive.
  EXPECT_FALSE(FDocument->DropFiles({File(QStringLiteral("a.txt"), "text")}));
}

TEST_F(Holder, TheDocumentOpensWithTheCaretAtItsStartAndNothingSelected) {
  // A first key typed after the start must not replace the document.
  File(QStringLiteral("Notes.qnt"), "<Quillnote FormatVersion=\"1.1\"><Chars Value=\"kept\"/><Br/><Chars Value=\"text\"/></Quillnote>");
  Open();
  EXPECT_EQ(FDocument->Sheet().Focused(), &FDocument->Root());
  EXPECT_EQ(FDocument->Root().Selection(), TTextCoordinateRange{});
  EXPECT_TRUE(Text().startsWith(QLatin1String("kept"))) << Text().toStdString();
}

TEST_F(Holder, NoChangeStaysUnsavedMoreThanThirtySecondsWhileChangesGoOn) {
  Open();
  // A change every 8 s: each puts the ten seconds off, but the oldest unsaved change is written at 30 s.
  const QByteArray contents[] = {Imported, Other};
  for (int i = 0; i < 3; ++i) {
    Change(contents[i % 2]);
    FDesktop.Clock.Advance(8000);
  }
  Change(contents[1]);  // at 24 s
  FDesktop.Clock.Advance(5999);
  EXPECT_FALSE(QFile::exists(FFiles.Data));
  FDesktop.Clock.Advance(1);  // 30 s after the first change
  EXPECT_TRUE(Data().contains("<Chars Value=\"other\"/>")) << Data().toStdString();
  EXPECT_FALSE(FDocument->ChangesPending());
  // The bound counts from the first change after that save.
  const QString saved = QString::fromLatin1(Data());
  FDesktop.Clock.Advance(2000);  // 32 s
  for (int i = 0; i < 4; ++i) {
    Change(contents[i % 2]);  // at 32, 40, 48 and 56 s
    FDesktop.Clock.Advance(i < 3 ? 8000 : 5999);
  }
  EXPECT_TRUE(FDocument->ChangesPending()) << "saved before 30 s had passed";
  FDesktop.Clock.Advance(1);  // 62 s
  EXPECT_FALSE(FDocument->ChangesPending());
  EXPECT_TRUE(Data().contains("<Chars Value=\"other\"/>"));
  // A single change is still saved ten seconds after it.
  Change();
  FDesktop.Clock.Advance(9999);
  EXPECT_TRUE(FDocument->ChangesPending());
  FDesktop.Clock.Advance(1);
  EXPECT_FALSE(FDocument->ChangesPending());
  EXPECT_TRUE(FDesktop.Ui.Boxes.isEmpty());
}

TEST_F(Holder, WhileSavesFailTheRetriesGoOnEveryTenSecondsAlsoWhileTypingGoesOn) {
  File(QStringLiteral("Notes.qnt"), Other);
  Open();
  Change();
  {
    TFaultyFileSystem full(TFault::FullDisk);
    FDesktop.Clock.Advance(10000);
    ASSERT_TRUE(FDocument->SaveFailing());
    // Typing goes on, a change every second.
    for (int i = 0; i < 25; ++i) {
      Change(i % 2 ? Imported : Other);
      FDesktop.Clock.Advance(1000);
    }
  }
  // Space again: a retry within ten seconds writes the document, typing or not.
  for (int i = 0; i < 10 && FDocument->SaveFailing(); ++i) {
    Change(i % 2 ? Imported : Other);
    FDesktop.Clock.Advance(1000);
  }
  EXPECT_FALSE(FDocument->SaveFailing());
  EXPECT_EQ(FDesktop.Ui.Boxes.size(), 1);
}

TEST_F(Holder, ADataFileReplacedByAnotherProgramIsKeptAsideBeforeOurSave) {
  File(QStringLiteral("Notes.qnt"), Other);
  ASSERT_EQ(::chmod(QFile::encodeName(FFiles.Data).constData(), 0600), 0);
  Open();
  Change();
  const QByteArray theirs = "<Quillnote FormatVersion=\"1.1\"><Chars Value=\"theirs\"/></Quillnote>";
  ReplaceBehindOurBack(theirs);
  ASSERT_EQ(::chmod(QFile::encodeName(FFiles.Data).constData(), 0600), 0);
  FDesktop.Clock.Advance(10000);
  const QString copy = TTrayAppDocument::ConflictCopyName(FFiles.Data, FDesktop.Clock.WallNow().date());
  EXPECT_EQ(QFileInfo(copy).fileName(),
            QStringLiteral("Notes.conflict-%1.qnt").arg(Today()));
  EXPECT_EQ(ReadFileBytes(copy), theirs);
  EXPECT_EQ(Permissions(copy), 0600);  // as private as the data file
  EXPECT_TRUE(Data().contains("imported"));
  const QString note = QStringLiteral("Another program replaced the data file; its version was kept as %1").arg(copy);
  EXPECT_TRUE(LogTexts().contains(note)) << LogTexts().join(u'\n').toStdString();
  EXPECT_EQ(BoxTexts(), QStringList{note + QLatin1Char('.')});

  // Our own saves are not taken for another program's.
  Change(Other);
  ASSERT_TRUE(FDocument->SaveByUser());
  Change();
  FDesktop.Clock.Advance(10000);
  EXPECT_EQ(QDir(FDir.path()).entryList({QStringLiteral("*conflict*")}).size(), 1);
  // The same content written again in place (same size, a new time) is another version too; the name is
  // made unique, the log says it again, and the box is not shown twice.
  Change(Other);
  QFile inPlace(FFiles.Data);
  ASSERT_TRUE(inPlace.open(QIODevice::ReadWrite));
  ASSERT_TRUE(inPlace.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
  inPlace.close();
  ASSERT_TRUE(FDocument->SaveByUser());
  EXPECT_TRUE(ReadFileBytes(copy.chopped(4) + QLatin1String("-2.qnt")).contains("imported"));
  EXPECT_EQ(FDesktop.Ui.Boxes.size(), 1);
  // A data file that appeared where there was none when the document was opened is somebody else's too.
  QFile::remove(FFiles.Data);
  FFiles.Data = Path(QStringLiteral("Fresh.qnt"));
  FDocument.reset();
  Open();
  Change();
  WriteFileBytes(FFiles.Data, theirs);
  ASSERT_TRUE(FDocument->SaveByUser());
  EXPECT_EQ(ReadFileBytes(TTrayAppDocument::ConflictCopyName(FFiles.Data, FDesktop.Clock.WallNow().date())), theirs);
}

TEST_F(Holder, ADeletedDataFileIsWrittenAgainAtTheEnd) {
  File(QStringLiteral("Notes.qnt"), Imported);
  Open();
  EXPECT_FALSE(FDocument->NeedsSave());
  ASSERT_TRUE(QFile::remove(FFiles.Data));
  EXPECT_FALSE(FDocument->ChangesPending());
  EXPECT_TRUE(FDocument->NeedsSave());
  FDocument->SaveAtExit();
  EXPECT_TRUE(Data().contains("imported"));
  EXPECT_FALSE(FDocument->NeedsSave());
  EXPECT_TRUE(QDir(FDir.path()).entryList({QStringLiteral("*conflict*")}).isEmpty());
  // A document that never had a data file leaves none behind.
  FFiles.Data = Path(QStringLiteral("Never.qnt"));
  FDocument.reset();
  Open();
  EXPECT_FALSE(FDocument->NeedsSave());
}

TEST_F(Holder, AFailedSaveAtTheEndMarksTheChangesAsNotSaved) {
  File(QStringLiteral("Notes.qnt"), Other);
  Open();
  Change();
  TFaultyFileSystem full(TFault::FullDisk);
  EXPECT_THROW(FDocument->SaveAtExit(), EException);
  EXPECT_TRUE(FDocument->SaveFailing());
  EXPECT_TRUE(FDocument->ChangesPending());
  EXPECT_TRUE(FDesktop.Ui.Boxes.isEmpty());  // the caller decides what to show
}

TEST_F(Holder, OurStaleTemporaryFilesAreRemovedWhenTheDocumentOpens) {
  File(QStringLiteral("Notes.qnt"), Other);
  struct TCase {
    const char *Name;
    bool Old;
    bool Removed;
  };
  const TCase cases[] = {
      {"Rplc1.tmp", true, true},           {"Rplc12.tmp", true, true},
      {"Rplc3.tmp", false, false},         {".NotesBackup.qnt.1.tmp", true, true},
      {".Notes.qnt.2.tmp", true, true},    {"Rplc.tmp", true, false},
      {"Rplc1.tmp.keep", true, false},     {".Other.qnt.1.tmp", true, false},
      {"notes.tmp", true, false},
  };
  for (const TCase &c : cases) {
    File(QLatin1String(c.Name), QByteArray(1000, 'x'));
    if (c.Old) {
      QFile file(Path(QLatin1String(c.Name)));
      ASSERT_TRUE(file.open(QIODevice::ReadWrite));
      ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }
  }
  Open();
  for (const TCase &c : cases)
    EXPECT_EQ(QFile::exists(Path(QLatin1String(c.Name))), !c.Removed) << c.Name;
  EXPECT_EQ(Data(), Other);
}

TEST_F(Holder, ANewerRecoveryFileIsLoadedAndTheDataFileKeptAside) {
  File(QStringLiteral("Notes.qnt"), Other);
  SetAge(FFiles.Data, 1);
  QDir(FDir.path()).mkdir(QStringLiteral("recovery"));
  FFiles.Recovery = Path(QStringLiteral("recovery/NotesRecovery"));
  File(QStringLiteral("recovery/NotesRecovery1.qnt"), "<Quillnote FormatVersion=\"1.1\"><Chars Value=\"older\"/></Quillnote>");
  SetAge(Path(QStringLiteral("recovery/NotesRecovery1.qnt")), 2);  // older than the data file: passed over
  File(QStringLiteral("recovery/NotesRecovery2.qnt"), "<Quillnote FormatVersion=\"1.1\"><Chars Value=\"recovered\"/></Quillnote>");
  File(QStringLiteral("recovery/OtherRecovery3.qnt"), "<Quillnote FormatVersion=\"1.1\"><Chars Value=\"other\"/></Quillnote>");
  Open();
  EXPECT_EQ(Text(), QStringLiteral("recovered"));
  EXPECT_TRUE(FDocument->ChangesPending());  // not in the data file yet
  const QString aside = TTrayAppDocument::BeforeRecoveryCopyName(FFiles.Data, FDesktop.Clock.WallNow().date());
  EXPECT_EQ(ReadFileBytes(aside), Other);
  EXPECT_TRUE(LogTexts().contains(QStringLiteral("The document was restored from the recovery file %1; the data file as it was is kept as %2")
                                      .arg(Path(QStringLiteral("recovery/NotesRecovery2.qnt")), aside)))
      << LogTexts().join(u'\n').toStdString();
  FDesktop.Clock.Advance(10000);
  EXPECT_TRUE(Data().contains("recovered"));
  // Once saved, the data file is the newer one: the next start loads it.
  FDocument.reset();
  Open();
  EXPECT_EQ(Text(), QStringLiteral("recovered"));
  EXPECT_FALSE(FDocument->ChangesPending());
  EXPECT_EQ(QDir(FDir.path()).entryList({QStringLiteral("*before-recovery*")}).size(), 1);
}

TEST_F(Holder, CopiesAreAsPrivateAsTheDataFileAndARootSaveKeepsItsOwner) {
  const QByteArray damaged = "<Quillnote FormatVersion=\"1.1\"><Chars Value=\"kept\"/><Chars Val";
  File(QStringLiteral("Notes.qnt"), damaged);
  ASSERT_EQ(::chmod(QFile::encodeName(FFiles.Data).constData(), 0600), 0);
  const bool root = ::geteuid() == 0;
  const uid_t owner = 65534;  // nobody
  if (root) {
    ASSERT_EQ(::chown(QFile::encodeName(FFiles.Data).constData(), owner, owner), 0);
  }
  Open();
  Change();
  ASSERT_TRUE(FDocument->SaveByUser());
  const QString damagedCopy = TTrayAppDocument::DamagedCopyName(FFiles.Data, FDesktop.Clock.WallNow().date());
  for (const QString &path : {FFiles.Data, FFiles.Backup, damagedCopy}) {
    EXPECT_EQ(Permissions(path), 0600) << path.toStdString();
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    if (root) {
      EXPECT_EQ(info.st_uid, owner) << path.toStdString();
      EXPECT_EQ(info.st_gid, owner) << path.toStdString();
    }
  }
  EXPECT_EQ(ReadFileBytes(FFiles.Backup), damaged);
  // A read-only data file gives a backup its owner may still replace at the next refresh.
  ASSERT_TRUE(QFile::remove(FFiles.Backup));
  ASSERT_EQ(::chmod(QFile::encodeName(FFiles.Data).constData(), 0400), 0);
  Change(Other);
  EXPECT_FALSE(FDocument->SaveByUser());  // the data file itself stays as it is
  EXPECT_EQ(Permissions(FFiles.Backup), 0600);
}

TEST_F(Holder, AHardLinkedDataFileIsNotedInTheLog) {
  File(QStringLiteral("Notes.qnt"), Other);
  ASSERT_EQ(::link(QFile::encodeName(FFiles.Data).constData(), QFile::encodeName(Path(QStringLiteral("Other name.qnt"))).constData()), 0);
  Open();
  const QString note =
      QStringLiteral("The data file %1 has other names (hard links): they keep its old text, since every save writes a new file")
          .arg(FFiles.Data);
  EXPECT_EQ(LogTexts().count(note), 1) << LogTexts().join(u'\n').toStdString();
  Change();
  ASSERT_TRUE(FDocument->SaveByUser());
  EXPECT_TRUE(Data().contains("imported"));
  EXPECT_EQ(ReadFileBytes(Path(QStringLiteral("Other name.qnt"))), Other);
  EXPECT_TRUE(QDir(FDir.path()).entryList({QStringLiteral("*conflict*")}).isEmpty());
}

TEST_F(Holder, AfterARestartTheCaretIsBackInTheCommentInsertedBeforeAnother) {
  File(QStringLiteral("Notes.qnt"),
       "<Quillnote FormatVersion=\"1.1\"><Comment><Chars Value=\"first\"/></Comment></Quillnote>");
  TNodePtr<TKnot> sheetData = MakeNode<TKnot>(QStringLiteral("SheetData"));
  Open();
  FDocument->SetViewStateKnot(sheetData.get());
  // The caret stands at the start, before the comment: a new comment goes there, and is typed into.
  TElementPaletteItem *item = Palette().FindElementItem(TElement_Comment::Class());
  ASSERT_NE(item, nullptr);
  TVisualElement &root = FDocument->Root();
  ASSERT_TRUE(root.ExecutePaletteItem(root, *item, TPaletteCheck::On));
  TPortion *first = FDocument->Root().Textor().FirstParagraph()->FirstPortion();
  ASSERT_TRUE(first && first->Kind() == TPortionKind::Element);
  TVisualElement *inNew = nullptr;
  ASSERT_TRUE(static_cast<TElementPortion *>(first)->Element()->FindFocusable({.Horizontal = true, .Forward = true}, inNew));
  inNew->FocusIfNotFocused();
  const auto type = [this](const QString &text) {
    auto *focused = dynamic_cast<TTextorElement *>(FDocument->Sheet().Focused());
    ASSERT_NE(focused, nullptr);
    focused->ReplaceWithText(text);
  };
  ASSERT_NO_FATAL_FAILURE(type(QStringLiteral("second")));
  ASSERT_TRUE(FDocument->SaveByUser());
  // Restarted with the session's view state, the next keys go on where the caret was.
  FDocument.reset();
  Open();
  FDocument->Sheet().LoadSession(*sheetData);
  FDocument->SetViewStateKnot(sheetData.get());
  ASSERT_NO_FATAL_FAILURE(type(QStringLiteral(" again")));
  ASSERT_TRUE(FDocument->SaveByUser());
  const QByteArray saved = Data();
  const qsizetype again = saved.indexOf("<Chars Value=\"second again\"/>");
  EXPECT_GE(again, 0) << saved.toStdString();
  EXPECT_LT(again, saved.indexOf("<Chars Value=\"first\"/>")) << saved.toStdString();
}

// The system's file system with a gate before every write: a write waits there until the test opens the
// gate (at most ten seconds, so that a fault cannot hang the test), as a slow disk would keep it. It also
// counts the files created and how many of them were open at once. Installed for its lifetime.
class TGatedFileSystem : public TFileSystem {
public:
  TGatedFileSystem() : FPrevious(SetFileSystem(this)) {}
  ~TGatedFileSystem() override { SetFileSystem(FPrevious); }
  int CreateExclusive(const QString &path, int permissions, THandle &handle) override {
    ++Creates;
    MostOpen = std::max(MostOpen.load(), ++FOpen);
    return FPrevious->CreateExclusive(path, permissions, handle);
  }
  int Write(THandle handle, const char *data, qint64 size) override {
    std::unique_lock lock(FMutex);
    FWriting = true;
    FChanged.notify_all();
    FChanged.wait_for(lock, std::chrono::seconds(10), [this] { return FOpened; });
    lock.unlock();
    return FPrevious->Write(handle, data, size);
  }
  int Sync(THandle handle) override { return FPrevious->Sync(handle); }
  int Close(THandle handle) override {
    --FOpen;
    return FPrevious->Close(handle);
  }
  int Rename(const QString &from, const QString &to) override { return FPrevious->Rename(from, to); }
  int Remove(const QString &path) override { return FPrevious->Remove(path); }
  int SyncFolder(const QString &folder) override { return FPrevious->SyncFolder(folder); }

  // Waits (ten seconds at most) until a write stands at the gate.
  bool WaitForWrite() {
    std::unique_lock lock(FMutex);
    return FChanged.wait_for(lock, std::chrono::seconds(10), [this] { return FWriting; });
  }
  void Open() {
    const std::lock_guard lock(FMutex);
    FOpened = true;
    FChanged.notify_all();
  }

  std::atomic<int> Creates = 0, MostOpen = 0;

private:
  TFileSystem *FPrevious;
  std::atomic<int> FOpen = 0;
  std::mutex FMutex;
  std::condition_variable FChanged;
  bool FWriting = false, FOpened = false;
};

// A data file large enough for the autosave to write it in the background.
QByteArray LargeDataFile() {
  return "<Quillnote FormatVersion=\"1.1\"><Chars Value=\"" +
         QByteArray(int(TTrayAppDocument::BackgroundSaveBytes), 'x') + "\"/></Quillnote>";
}

// Lets the event loop run until the background save's result came back (ten seconds at most).
void DeliverSave(TTrayAppDocument &document) {
  QElapsedTimer timer;
  timer.start();
  while (document.Saving() && timer.elapsed() < 10000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST_F(Holder, ALargeDocumentIsAutosavedInTheBackgroundWhileChangesGoOn) {
  FFiles.Backup.clear();  // every write here is the document's
  File(QStringLiteral("Notes.qnt"), LargeDataFile());
  Open();
  Change();
  TGatedFileSystem disk;
  // The autosave comes back at once although its write stands at the gate: typing goes on meanwhile.
  FDesktop.Clock.Advance(10000);
  ASSERT_TRUE(disk.WaitForWrite());
  EXPECT_TRUE(FDocument->Saving());
  EXPECT_TRUE(FDocument->ChangesPending());
  FDesktop.Clock.Advance(1000);
  Change(Other);  // at 11 s, after the copy was taken
  // Neither the ten seconds nor the thirty start a second write while the first one runs.
  FDesktop.Clock.Advance(30000);
  EXPECT_EQ(disk.Creates, 1);
  EXPECT_TRUE(QFileInfo(FFiles.Data).size() > TTrayAppDocument::BackgroundSaveBytes) << "replaced before the write ended";
  disk.Open();
  DeliverSave(*FDocument);
  ASSERT_FALSE(FDocument->Saving());
  EXPECT_TRUE(Data().contains("<Chars Value=\"imported\"/>")) << Data().left(200).toStdString();
  EXPECT_EQ(FDocument->FileName(), FFiles.Data);
  // The change made during the write is still pending, its bounds long passed: it is written next.
  EXPECT_TRUE(FDocument->ChangesPending());
  FDesktop.Clock.Advance(0);
  EXPECT_FALSE(FDocument->ChangesPending());
  EXPECT_TRUE(Data().contains("<Chars Value=\"other\"/>"));
  EXPECT_EQ(disk.MostOpen, 1);
  EXPECT_FALSE(FDocument->SaveFailing());
  EXPECT_TRUE(FDesktop.Ui.Boxes.isEmpty());
}

TEST_F(Holder, AFailedBackgroundSaveIsShownLikeAFailedAutosaveAndRetried) {
  File(QStringLiteral("Notes.qnt"), LargeDataFile());
  Open();
  Change();
  {
    TFaultyFileSystem full(TFault::FullDisk);
    FDesktop.Clock.Advance(10000);
    DeliverSave(*FDocument);
    ASSERT_FALSE(FDocument->Saving());
  }
  EXPECT_TRUE(FDocument->SaveFailing());
  EXPECT_TRUE(FDocument->ChangesPending());
  EXPECT_EQ(BoxTexts().size(), 1);
  EXPECT_TRUE(BoxTexts().value(0).contains(QLatin1String("No space left on device"))) << BoxTexts().join(u'|').toStdString();
  EXPECT_EQ(Data(), LargeDataFile());
  EXPECT_EQ(FolderEntries(FDir.path()), QStringList({"Notes.qnt"}));  // the backup failed too
  // The retry ten seconds later goes through.
  FDesktop.Clock.Advance(10000);
  DeliverSave(*FDocument);
  EXPECT_FALSE(FDocument->SaveFailing());
  EXPECT_FALSE(FDocument->ChangesPending());
  EXPECT_TRUE(Data().contains("<Chars Value=\"imported\"/>"));
  EXPECT_EQ(BoxTexts().size(), 1);
}

TEST_F(Holder, TheEndWaitsForTheBackgroundSaveAndWritesOnlyWhatCameAfterIt) {
  FFiles.Backup.clear();  // every write here is the document's
  for (const bool changeDuringTheWrite : {false, true}) {
    File(QStringLiteral("Notes.qnt"), LargeDataFile());
    Open();
    Change();
    TGatedFileSystem disk;
    FDesktop.Clock.Advance(10000);
    ASSERT_TRUE(disk.WaitForWrite());
    if (changeDuringTheWrite)
      Change(Other);
    disk.Open();
    // The result has not come back through the event loop: the end takes it itself.
    EXPECT_TRUE(FDocument->NeedsSave());
    FDocument->SaveAtExit();
    EXPECT_FALSE(FDocument->Saving());
    EXPECT_FALSE(FDocument->ChangesPending());
    EXPECT_EQ(disk.Creates, changeDuringTheWrite ? 2 : 1) << changeDuringTheWrite;
    EXPECT_EQ(disk.MostOpen, 1);
    EXPECT_TRUE(Data().contains(changeDuringTheWrite ? "<Chars Value=\"other\"/>" : "<Chars Value=\"imported\"/>"));
    FDocument.reset();
  }
  EXPECT_TRUE(FDesktop.Ui.Boxes.isEmpty());
}

// A data file of `paragraphs` numbered paragraphs, large enough for the background save.
QByteArray ManyParagraphs(int paragraphs) {
  QByteArray text = "<Quillnote FormatVersion=\"1.1\">";
  for (int p = 0; p < paragraphs; ++p)
    text += (p ? "<Br/>" : "") + QByteArray("<Chars Value=\"p") + QByteArray::number(p) + " " +
            QByteArray(100, 'w') + "\"/>";
  return text + "</Quillnote>";
}

TEST_F(Holder, ALongNoteIsCopiedASliceAnEventAndAChangeBeforeTheCopyIsCompleteDropsIt) {
  FFiles.Backup.clear();  // every write here is the document's
  File(QStringLiteral("Notes.qnt"), ManyParagraphs(2 * TTrayAppDocument::CopySliceParagraphs + 1));
  ASSERT_GE(QFileInfo(FFiles.Data).size(), TTrayAppDocument::BackgroundSaveBytes);
  Open();
  TTextorElement &root = FDocument->Root();
  root.ReplaceWithText(QStringLiteral(" first"), TEditRange::TextEnd);
  // The autosave takes the first slice of the copy; the others follow, an event each.
  FDocument->AutoSave();
  EXPECT_TRUE(FDocument->Copying());
  EXPECT_TRUE(FDocument->Saving());
  // A change between two slices drops the copy, which would mix the text before and after it.
  root.ReplaceWithText(QStringLiteral(" second"), TEditRange::TextEnd);
  EXPECT_FALSE(FDocument->Saving());
  EXPECT_TRUE(FDocument->ChangesPending());
  // Ten seconds later the autosave copies again, this time to the end, and writes.
  FDesktop.Clock.Advance(TTrayAppDocument::AutoSaveDelayMs);
  EXPECT_FALSE(FDocument->Copying());
  DeliverSave(*FDocument);
  EXPECT_FALSE(FDocument->ChangesPending());
  TNodePtr<TKnot> saved = MakeNode<TKnot>();
  saved->LoadFromBytes(Data());
  EXPECT_EQ(saved->ChildCount(), 2 * (2 * TTrayAppDocument::CopySliceParagraphs + 1) - 1);
  EXPECT_EQ(saved->LastChild()->ReadStr(u"Value").right(13), QStringLiteral(" first second"));

  // Steady typing would drop every copy: after MaxDroppedCopies in a row the copy is taken at once.
  for (int dropped = 0; dropped < TTrayAppDocument::MaxDroppedCopies; ++dropped) {
    root.ReplaceWithText(QStringLiteral(" key"), TEditRange::TextEnd);
    FDocument->AutoSave();
    ASSERT_TRUE(FDocument->Copying()) << dropped;
  }
  root.ReplaceWithText(QStringLiteral(" last"), TEditRange::TextEnd);
  FDocument->AutoSave();
  EXPECT_FALSE(FDocument->Copying());
  EXPECT_TRUE(FDocument->Saving());
  DeliverSave(*FDocument);
  EXPECT_FALSE(FDocument->ChangesPending());
  saved->LoadFromBytes(Data());
  EXPECT_TRUE(saved->LastChild()->ReadStr(u"Value").endsWith(QStringLiteral(" key key key key last")));
  EXPECT_FALSE(FDocument->SaveFailing());
}


TEST_F(Holder, TheCopysSlicesEndByTheClock) {
  FFiles.Backup.clear();  // every write here is the document's
  constexpr int kParagraphs = 2 * TTrayAppDocument::CopySliceParagraphs + 1;
  File(QStringLiteral("Notes.qnt"), ManyParagraphs(kParagraphs));
  Open();
  FDocument->Root().ReplaceWithText(QStringLiteral(" typed"), TEditRange::TextEnd);
  // Every reading of the clock finds a millisecond gone: each slice ends after its first step, however few
  // paragraphs that is, and the copy still gets on to its end.
  FDesktop.Clock.SetStepPerReading(TTrayAppDocument::CopySliceMs);
  FDocument->AutoSave();
  int slices = 1;
  for (; FDocument->Copying() && slices <= kParagraphs; ++slices)
    FDesktop.Clock.Advance(0);
  FDesktop.Clock.SetStepPerReading(0);
  EXPECT_EQ(slices, (kParagraphs + TTrayAppDocument::CopyStepParagraphs - 1) / TTrayAppDocument::CopyStepParagraphs);
  DeliverSave(*FDocument);
  EXPECT_FALSE(FDocument->ChangesPending());
  TNodePtr<TKnot> saved = MakeNode<TKnot>();
  saved->LoadFromBytes(Data());
  EXPECT_EQ(saved->ChildCount(), 2 * kParagraphs - 1);
  EXPECT_EQ(saved->LastChild()->ReadStr(u"Value").right(6), QStringLiteral(" typed"));
}

}  // namespace

namespace {

class FirstStart : public Holder {
protected:
  TTrayAppDocument &OpenWithWelcome() {
    FDocument = std::make_unique<TPlainDocument>(*FSettings, [this] { return FFiles; });
    FDocument->SetFirstStartContent([] {
      TNodePtr<TKnot> knot = MakeNode<TKnot>();
      knot->LoadFromBytes(Imported);
      return knot;
    });
    FDocument->Open();
    return *FDocument;
  }
};

TEST_F(FirstStart, WithoutADataFileTheDocumentStartsAsTheWelcomeContentWhichIsNoChange) {
  OpenWithWelcome();
  EXPECT_EQ(Text(), QLatin1String("imported"));
  EXPECT_TRUE(FDocument->FirstStartContentShown());
  EXPECT_FALSE(FDocument->ChangesPending());
  EXPECT_FALSE(FDocument->UndoRedo().CanUndo());
  FDesktop.Clock.Advance(TTrayAppDocument::AutoSaveDelayMs);
  EXPECT_FALSE(QFile::exists(FFiles.Data));
  // The person's first change is saved with the note around it.
  FDocument->Root().ReplaceWithText(QStringLiteral("mine"), TEditRange::WholeText);
  FDesktop.Clock.Advance(TTrayAppDocument::AutoSaveDelayMs);
  EXPECT_TRUE(Data().contains("mine"));
}

TEST_F(FirstStart, ADataFileEvenAnEmptyOneIsNeverReplacedByTheWelcomeContent) {
  File(QStringLiteral("Notes.qnt"), Other);
  OpenWithWelcome();
  EXPECT_EQ(Text(), QLatin1String("other"));
  EXPECT_FALSE(FDocument->FirstStartContentShown());
  FDocument.reset();
  File(QStringLiteral("Notes.qnt"), QByteArray());
  OpenWithWelcome();
  EXPECT_EQ(Text(), QString());
  EXPECT_FALSE(FDocument->FirstStartContentShown());
}

}  // namespace

TEST_F(Holder, ALongNoteOpensAtTheStoredRowLaysOutTheRestBetweenEventsAndKeepsThatRowInView) {
  // 4000 paragraphs of different lengths, each beginning with its number.
  constexpr int kParagraphs = 4000, kMiddle = 2500;
  QByteArray text = "<Quillnote FormatVersion=\"1.1\">";
  for (int p = 0; p < kParagraphs; ++p)
    text += (p ? "<Br/>" : "") + QByteArray("<Chars Value=\"p") + QByteArray::number(p) + " " +
            QByteArray("word ").repeated(1 + p % 37) + "\"/>";
  text += "</Quillnote>";
  File(QStringLiteral("Notes.qnt"), text);
  const QSize view(500, 300);
  // The session of a run whose view had paragraph kMiddle at its top, 7 pixels into it, laid out whole.
  FDocument = std::make_unique<TPlainDocument>(*FSettings, [this] { return FFiles; });
  FDocument->Open(view);
  TTextor &whole = FDocument->Root().Textor();
  ASSERT_EQ(whole.EstimatedCount(), 0);
  const std::optional<int> anchored = FDocument->Root().ViewAnchorY(QStringLiteral("%1,7").arg(kMiddle));
  ASSERT_TRUE(anchored);
  const int wholeY = *anchored;
  EXPECT_GT(wholeY, whole.ParagraphAt(kMiddle)->Top());
  FDocument->Sheet().SetScreenPos(0, wholeY);
  TNodePtr<TKnot> sheetData = MakeNode<TKnot>(QStringLiteral("SheetData"));
  FDocument->Sheet().SaveSession(*sheetData);
  ASSERT_EQ(sheetData->ReadStr(u"ViewAnchor"), QStringLiteral("%1,7").arg(kMiddle));
  ASSERT_EQ(FDocument->Sheet().ScreenPos().y(), wholeY);
  FDocument.reset();

  FDocument = std::make_unique<TPlainDocument>(*FSettings, [this] { return FFiles; });
  FDocument->Open(view, sheetData->ReadStr(u"ViewAnchor"));
  FDocument->Sheet().LoadSession(*sheetData);
  TTextor &textor = FDocument->Root().Textor();
  EXPECT_GT(textor.EstimatedCount(), kParagraphs / 2);
  EXPECT_FALSE(textor.ParagraphAt(kMiddle)->Estimated());
  const auto topRow = [&] {
    return FDocument->Root().ViewAnchor(FDocument->Sheet().ScreenPos().y());
  };
  EXPECT_EQ(topRow(), QStringLiteral("%1,7").arg(kMiddle));
  // Saving needs no layout.
  ASSERT_TRUE(FDocument->SaveByUser());
  EXPECT_EQ(ReadFileBytes(FFiles.Data).count("<Br"), kParagraphs - 1);
  // A new width meanwhile (the window shown a little narrower) is laid out the same way, from the same row.
  for (const int width : {view.width() - 20, view.width()}) {
    FDocument->Sheet().SetLimits(width, view.height());
    EXPECT_GT(textor.EstimatedCount(), kParagraphs / 2) << width;
    EXPECT_EQ(topRow(), QStringLiteral("%1,7").arg(kMiddle)) << width;
  }
  // Between events the rest is laid out a slice at a time; the row at the top stays there.
  int slices = 0;
  while (textor.EstimatedCount() > kParagraphs / 4) {
    ASSERT_TRUE(FDocument->Root().LayOutSlice());
    ++slices;
    ASSERT_EQ(topRow(), QStringLiteral("%1,7").arg(kMiddle)) << "after slice " << slices;
  }
  EXPECT_GT(slices, 10);
  // The timer the layout started goes on with the rest when the events let it.
  FDesktop.Clock.Advance(0);
  EXPECT_EQ(textor.EstimatedCount(), 0);
  EXPECT_EQ(topRow(), QStringLiteral("%1,7").arg(kMiddle));
  // In the end the view is where the whole layout had it, and the size is that of the whole text.
  EXPECT_EQ(FDocument->Sheet().ScreenPos().y(), wholeY);
}

TEST_F(Holder, SlicesLaidOutBelowTheViewRepaintNothingAndOnesAboveItRepaintTheView) {
  // Each paragraph begins with a sign (an inline element, which its layout places); the first ones are of
  // narrow letters, which their estimate takes for several rows each.
  constexpr int kParagraphs = 3000, kMiddle = 2000, kNarrow = 100;
  QByteArray text = "<Quillnote FormatVersion=\"1.1\">";
  for (int p = 0; p < kParagraphs; ++p)
    text += (p ? "<Br/>" : "") + QByteArray("<Star/><Chars Value=\"p") + QByteArray::number(p) + " " +
            (p < kNarrow ? QByteArray("il ").repeated(60) : QByteArray("word ").repeated(1 + p % 29)) + "\"/>";
  text += "</Quillnote>";
  File(QStringLiteral("Notes.qnt"), text);
  const QString anchor = QStringLiteral("%1,0").arg(kMiddle);
  FDocument = std::make_unique<TPlainDocument>(*FSettings, [this] { return FFiles; });
  FDocument->Open(QSize(500, 300), anchor);
  TNodePtr<TKnot> sheetData = MakeNode<TKnot>(QStringLiteral("SheetData"));
  sheetData->WriteStr(QStringLiteral("ViewAnchor"), anchor);
  FDocument->Sheet().LoadSession(*sheetData);
  TTextor &textor = FDocument->Root().Textor();
  ASSERT_GT(textor.EstimatedCount(), kParagraphs / 2);
  ASSERT_EQ(FDocument->Root().ViewAnchor(FDocument->Sheet().ScreenPos().y()), anchor);

  struct TRepaints : TSheetClient {
    int Areas = 0, Everything = 0;
    void SheetRepaint(const QRect &) override { ++Areas; }
    void SheetRepaintAll() override { ++Everything; }
  } repaints;
  FDocument->Sheet().AddClient(repaints);
  // From the view down to the end: the rows shown stay as they are, and nothing is repainted (the size
  // follows now and then, its end far below the view).
  // A slice lays out 192 paragraphs; those above the view (all but the first) come last.
  int slices = 0;
  while (textor.EstimatedCount() - (kMiddle - 1) >= 192) {
    ASSERT_TRUE(FDocument->Root().LayOutSlice());
    ++slices;
  }
  EXPECT_GT(slices, 3);
  EXPECT_EQ(repaints.Everything + repaints.Areas, 0);
  // Then the rest below and on from the top: every row shown moves, the view follows it and repaints.
  const int top = FDocument->Sheet().ScreenPos().y();
  ASSERT_TRUE(FDocument->Root().LayOutSlice());
  EXPECT_NE(FDocument->Sheet().ScreenPos().y(), top);
  EXPECT_EQ(FDocument->Root().ViewAnchor(FDocument->Sheet().ScreenPos().y()), anchor);
  EXPECT_GE(repaints.Everything, 1);
  FDocument->Sheet().RemoveClient(repaints);
}
