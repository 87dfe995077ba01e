#include "unTrayAppDocument.h"

#include "diSheet.h"

#include "cuClasses.h"
#include "cuKnot.h"
#include "cuStrings.h"
#include "cuUndoRedo.h"
#include "diMessages.h"
#include "diSheetSettings.h"
#include "testFakes.h"
#include "testFaultyFileSystem.h"
#include "testSupport.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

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
  // A change through the undo/redo engine, as typing makes one.
  void Change(const QByteArray &content = Imported) { FDocument->ImportFile(File(QStringLiteral("in.qnt"), content)); }
  QByteArray Data() const { return ReadFileBytes(FFiles.Data); }
  void SetAge(const QString &path, int days) const {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(FDesktop.Clock.WallNow().addDays(-days), QFileDevice::FileModificationTime));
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
    TFaultyFileSystem full(fFullDisk);
    FDesktop.Clock.Advance(10000);
    EXPECT_TRUE(FDocument->SaveFailing());
    EXPECT_TRUE(FDocument->ChangesPending());
    FDesktop.Clock.Advance(60000);  // six silent retries
    ASSERT_EQ(FDesktop.Ui.Boxes.size(), 1);
    EXPECT_EQ(FDesktop.Ui.Boxes[0].Text,
              QStringLiteral("Cannot create file \"%1\". No space left on device.").arg(FFiles.Data));
    EXPECT_EQ(FDesktop.Ui.Boxes[0].Flags, mbIconError);
    EXPECT_EQ(Data(), Other);  // the old file stays whole
  }
  // Space again: the next retry writes the file and the failure state ends.
  FDesktop.Clock.Advance(10000);
  EXPECT_FALSE(FDocument->SaveFailing());
  EXPECT_FALSE(FDocument->ChangesPending());
  EXPECT_TRUE(Data().contains("imported"));
  // A new run of failures is shown again, once.
  Change(Other);
  TFaultyFileSystem failing(fSyncFails);
  FDesktop.Clock.Advance(30000);
  EXPECT_EQ(FDesktop.Ui.Boxes.size(), 2);
  // Ctrl+S is asked for by the user: its failure is always shown.
  EXPECT_FALSE(FDocument->SaveByUser());
  EXPECT_EQ(FDesktop.Ui.Boxes.size(), 3);
}

TEST_F(Holder, FailuresOfTheFileSystemNeverDamageTheOldFile) {
  for (TFault fault : {fFullDisk, fSyncFails, fRenameFails, fReadOnlyFolder}) {
    File(QStringLiteral("Notes.qnt"), Other);
    Open();
    Change();
    {
      TFaultyFileSystem faulty(fault);
      EXPECT_FALSE(FDocument->SaveByUser()) << fault;
    }
    EXPECT_EQ(Data(), Other) << fault;
    EXPECT_TRUE(FDocument->ChangesPending()) << fault;
    EXPECT_EQ(FolderEntries(FDir.path()), QStringList({"Notes.qnt", "in.qnt"})) << fault;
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
  EXPECT_TRUE(FDesktop.Dialogs.Requests[0].Filter.contains(QLatin1String("*.qnt")));
  EXPECT_EQ(Text(), QStringLiteral("imported"));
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

}  // namespace
