#include "unTrayAppDocument.h"

#include "baAppCmpns.h"
#include "cuDesktop.h"
#include "cuFileSystem.h"
#include "cuKnot.h"
#include "cuLocalization.h"
#include "cuStrings.h"
#include "cuUndoRedo.h"
#include "cuUtils.h"
#include "diElementOperations.h"
#include "diFiling.h"
#include "diSheet.h"
#include "diSheetSettings.h"
#include "plExport.h"
#include "plImport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <utility>

#include <sys/stat.h>

namespace {

// Replaces the whole content of a text root by the content of a document knot, as one undoable step. The
// first run loads the knot as a document (new identities); undo and redo load snapshots taken around that
// run, which keep the identities, so that later steps find their elements again.
// Replaces the whole content of `root` (shown on a sheet) by `content`; problems go to the log unless
// `mode` is TFilerMode::Snapshot.
void LoadRootContent(TTextorElement &root, TKnot &content, TFilerMode mode) {
  TSheetUpdate update(root.Sheet());
  root.SetSelection({});
  TTextor &text = root.Textor();
  text.BeginUpdate();
  const auto end = qScopeGuard([&text] { text.EndUpdate(); });
  text.Clear();
  TSchemeLoader loader(*root.Scheme(), mode == TFilerMode::Snapshot ? nullptr : root.Scheme()->Messages(), &content,
                       {}, mode);
  root.LoadContent(loader, content, text.TextEnd());
  loader.Finish();
}

class TReplaceContentOperation : public TElementOperation {
public:
  TReplaceContentOperation(TTextorElement &root, TNodePtr<TKnot> content)
      : TElementOperation(&root, TMessageRefresh::Held), FContent(std::move(content)) {}
  QString GetCaption() const override {
    return WithoutAccelerator(LoadString(sidFileImport)).remove(QStringLiteral("..."));
  }

protected:
  void DoOnElement(TElement *element) override {
    TElementOperation::DoOnElement(element);
    auto &root = static_cast<TTextorElement &>(*element);
    if (Phase() == TOperationPhase::FirstRun) {
      FBefore = Snapshot(root);
      Load(root, *FContent, TFilerMode::Document);
      FContent.reset();
      FAfter = Snapshot(root);
    } else {
      Load(root, *FAfter, TFilerMode::Snapshot);
    }
  }
  void UndoOnElement(TElement *element) override {
    TElementOperation::UndoOnElement(element);
    Load(static_cast<TTextorElement &>(*element), *FBefore, TFilerMode::Snapshot);
  }

private:
  static TNodePtr<TKnot> Snapshot(TTextorElement &root) {
    TNodePtr<TKnot> knot = MakeNode<TKnot>();
    root.SaveContentKnot(*knot, TFilerMode::Snapshot, {}, nullptr);
    return knot;
  }
  void Load(TTextorElement &root, TKnot &content, TFilerMode mode) { LoadRootContent(root, content, mode); }

  TNodePtr<TKnot> FContent;
  TNodePtr<TKnot> FBefore;
  TNodePtr<TKnot> FAfter;
};

// Writes `bytes` to a new file `to` through the file-system seam, with the permission bits (and, for root,
// the owner) of `access`; an existing file is never replaced: false when `to` exists. Any other failure
// removes what was begun and raises EException as AtomicWriteFile does.
bool WriteNewFile(const QString &to, const QByteArray &bytes, const TFileAccess &access) {
  TFileSystem &fs = FileSystem();
  TFileSystem::THandle handle = -1;
  int error = fs.CreateExclusive(to, access.Permissions, handle);
  if (error == EEXIST)
    return false;
  if (!error) {
    error = ApplyOwner(fs, handle, access);
    if (!error)
      error = fs.Write(handle, bytes.constData(), bytes.size());
    if (!error)
      error = fs.Sync(handle);
    const int closeError = fs.Close(handle);
    if (!error)
      error = closeError;
    if (error)
      fs.Remove(to);
  }
  if (error)
    throw EException(QStringLiteral("Cannot create file \"%1\". %2").arg(to, SystemErrorText(error)));
  return true;
}

// Copies `from` to a new file `to` as WriteNewFile writes it, as private as `from`.
bool CopyToNewFile(const QString &from, const QString &to) {
  QFile source(from);
  if (!source.open(QIODevice::ReadOnly))
    throw EException(QStringLiteral("Cannot open file \"%1\". %2").arg(from, source.errorString()));
  return WriteNewFile(to, source.readAll(), FileAccessOf(from));
}

// `first` ("<name>.qnt"), or when that exists "<name>-2.qnt", "<name>-3.qnt"... : the first name `write`
// creates anew, which is answered.
QString WriteUniquelyNamed(const QString &first, const std::function<bool(const QString &)> &write) {
  QString target = first;
  for (int n = 2; !write(target); ++n)
    target = first.chopped(4) + QLatin1Char('-') + QString::number(n) + QLatin1String(".qnt");
  return target;
}

// The file dialogs' types of documents, each by its name, the data format first (the save dialog's default).
void AddDocumentFilters(TOpenSaveDialog &dialog) {
  struct TUse {
    bool Open = false;
    bool Save = false;
  };
  const auto add = [&dialog](const char *ext, int name, TUse use) {
    TFileFilter &filter = dialog.FileFilters().Add(QString::fromLatin1(ext), LoadString(name));
    filter.UseForOpen = use.Open;
    filter.UseForSave = use.Save;
  };
  add("qnt", sidFormatDataFiles, {.Open = true, .Save = true});
  add("txt", sidFormatPlainText, {.Open = true});
  add("md", sidFormatMarkdown, {.Open = true, .Save = true});
  add("markdown", sidFormatMarkdown, {.Open = true});
  add("html", sidFormatHtml, {.Save = true});
}

}  // namespace

TTrayAppDocument::TTrayAppDocument(TSheetSettings &sheetSettings, std::function<TDataFiles()> files)
    : FSheetSettings(sheetSettings), FFiles(std::move(files)), FUndoRedo(std::make_unique<TUndoRedo>()) {}

TTrayAppDocument::~TTrayAppDocument() {
  FAutoSaveTimer.reset();
  FUndoRedo->RemoveClient(*this);
  // Each root leaves its sheet before the sheet goes.
  if (FSchemes.Document)
    FSchemes.Root().SetVisualParent(nullptr);
  FSheet.reset();
  FSchemes.Document.reset();
  if (FSchemes.Log)
    FSchemes.LogRoot().SetVisualParent(nullptr);
  FLogSheet.reset();
  FSchemes.Log.reset();
  FUndoRedo.reset();
}

void TTrayAppDocument::FocusFirst(TVisualElement &root) {
  // Focused as by a click at the start, not activated: activating a text selects all of it, and the first
  // key typed after the start would then replace the whole document.
  TVisualElement *first = nullptr;
  if (root.FindFocusable({.Horizontal = true, .Forward = true, .VisibleOnly = true}, first))
    first->FocusIfNotFocused();
}

void TTrayAppDocument::Open(const QSize &sheetSize, const std::optional<QString> &viewAnchor) {
  TWaitCursor wait;
  const TDataFiles files = FFiles();
  RemoveStaleTemporaries(files.Data);
  if (!files.Backup.isEmpty())
    RemoveStaleTemporaries(files.Backup);
  QString recovery = NewerRecoveryFile(files);
  QString aside;
  if (!recovery.isEmpty()) {
    try {
      aside = CopyAside(files.Data, BeforeRecoveryCopyName(files.Data, Clock().WallNow().date()));
    } catch (const EException &) {
      recovery.clear();  // without its copy the data file's text would be lost at the next save
    }
  }
  TPlainDocumentSchemes schemes = OpenSchemes(recovery.isEmpty() ? files.Data : recovery, FUndoRedo.get());
  // A save cannot write back all of a damaged or foreign file, nor names that were left out: the original
  // is kept aside before the first save over it.
  FDamagedOriginal = recovery.isEmpty() && schemes.Findings.testAnyFlags(TLoadFinding::Damaged | TLoadFinding::Foreign |
                                                                         TLoadFinding::NameLeftOut);
  FSchemes = std::move(schemes);
  FOnDisk = ReadDiskState(files.Data, FDisk);
  if (FOnDisk && FDisk.Links > 1)
    Note(FormatString(sidDataFileHardLinked, {QDir::toNativeSeparators(files.Data)}));
  if (!recovery.isEmpty())
    Note(FormatString(sidRecoveryFileLoaded, {QDir::toNativeSeparators(recovery), QDir::toNativeSeparators(aside)}));

  FLogSheet = std::make_unique<TSheet>(FSheetSettings);
  FSchemes.LogRoot().SetVisualParent(FLogSheet->RootElement());
  FLogSheet->SetReadOnly(true);
  FocusFirst(FSchemes.LogRoot());
  FSheet = std::make_unique<TSheet>(FSheetSettings);
  if (sheetSize.isValid())
    FSheet->SetLimits(sheetSize.width(), sheetSize.height());
  if (sheetSize.isValid() && viewAnchor)
    FSchemes.Root().SetLayoutFocus(*viewAnchor, sheetSize.height());
  FSchemes.Root().SetVisualParent(FSheet->RootElement());
  // A first start: no data file yet (nor a recovery file), so the document starts as the welcome content.
  // It is no change of the person's: the data file is written with their first change.
  if (recovery.isEmpty() && !FOnDisk && FFirstStartContent)
    if (TNodePtr<TKnot> content = FFirstStartContent()) {
      content->SetAddedOptions(content->AddedOptions() | koPositionalChildren);
      LoadRootContent(FSchemes.Root(), *content, TFilerMode::Document);
      FFirstStartShown = true;
    }
  FocusFirst(FSchemes.Root());
#ifdef __GLIBC__
  // The file's text and knot tree are freed once the elements stand; hand that memory back to the system
  // instead of keeping it in the heap for the whole day the program stays open.
  malloc_trim(0);
#endif

  FAutoSaveTimer = Clock().CreateTimer(TTimerMode::Repeating, [this] { AutoSave(); });
  FCopySliceTimer = Clock().CreateTimer(TTimerMode::SingleShot, [this] { ContinueCopy(); });
  FUndoRedo->AddClient(*this);
  // What the recovery file holds is not in the data file yet.
  if (!recovery.isEmpty())
    Changed();
}

void TTrayAppDocument::Note(const QString &note) {
  FSchemes.LogRoot().Messages().AddText(TElementMessageKind::Information, note);
  std::fprintf(stderr, "Quillnote: %s\n", note.toLocal8Bit().constData());
}

bool TTrayAppDocument::ReadDiskState(const QString &fileName, TDiskState &state) {
  struct stat info;
  if (::stat(QFile::encodeName(fileName).constData(), &info) != 0 || !S_ISREG(info.st_mode))
    return false;
  state = {fileName,
           quint64(info.st_dev),
           quint64(info.st_ino),
           quint64(info.st_nlink),
           qint64(info.st_size),
           qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
  return true;
}

void TTrayAppDocument::RemoveStaleTemporaries(const QString &fileName) {
  const QFileInfo target(fileName);
  // The names our saves give their temporary files: "Rplc<n>.tmp" for documents, ".<name>.<n>.tmp" for
  // the backup (AtomicWriteFile's default).
  static const QRegularExpression documentTemporary(QStringLiteral("^Rplc[0-9]+\\.tmp$"));
  const QRegularExpression ownTemporary(QLatin1Char('^') + QRegularExpression::escape(QLatin1Char('.') + target.fileName()) +
                                        QStringLiteral("\\.[0-9]+\\.tmp$"));
  // The files' times are the file system's, so their age is measured on the real calendar, not the clock seam.
  const QDateTime staleBefore = QDateTime::currentDateTime().addMSecs(-StaleTemporaryAgeMs);
  const QDir folder = target.absoluteDir();
  for (const QFileInfo &entry : folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
    if ((documentTemporary.match(entry.fileName()).hasMatch() || ownTemporary.match(entry.fileName()).hasMatch()) &&
        entry.lastModified() < staleBefore && !entry.isSymLink())
      FileSystem().Remove(entry.absoluteFilePath());
}

QString TTrayAppDocument::NewerRecoveryFile(const TDataFiles &files) const {
  // Only over a data file that exists: a first start elsewhere does not take up another copy's notes.
  const QFileInfo data(files.Data);
  if (files.Recovery.isEmpty() || !data.exists())
    return {};
  const QFileInfo pattern(files.Recovery);
  const QRegularExpression name(QLatin1Char('^') + QRegularExpression::escape(pattern.fileName()) +
                                QStringLiteral("[0-9]+\\.qnt$"));
  QFileInfo newest;
  for (const QFileInfo &entry : pattern.absoluteDir().entryInfoList(QDir::Files | QDir::NoDotAndDotDot))
    if (name.match(entry.fileName()).hasMatch() && entry.lastModified() > data.lastModified() &&
        (!newest.exists() || entry.lastModified() > newest.lastModified()))
      newest = entry;
  return newest.exists() ? newest.absoluteFilePath() : QString();
}

QString TTrayAppDocument::CopyAside(const QString &dataFileName, const QString &firstName) {
  return WriteUniquelyNamed(firstName, [&dataFileName](const QString &to) { return CopyToNewFile(dataFileName, to); });
}

void TTrayAppDocument::KeepOtherVersion(const QString &dataFileName) {
  TDiskState now;
  if (!ReadDiskState(dataFileName, now) || (FOnDisk && FDisk.SameContent(now)))
    return;  // none there (written anew), or the one we last read or wrote
  const QString aside = CopyAside(dataFileName, ConflictCopyName(dataFileName, Clock().WallNow().date()));
  FDamagedOriginal = false;  // the damaged text we read is no longer there
  FOtherVersionNote = FormatString(sidDataFileReplaced, {QDir::toNativeSeparators(aside)});
  Note(FOtherVersionNote);
}

QString TTrayAppDocument::FileName() const { return FSchemes.Document ? FSchemes.Document->FileName() : QString(); }

void TTrayAppDocument::Changed() {
  if (FCopy) {
    FCopy.reset();
    FCopySliceTimer->Stop();
    ++FDroppedCopies;
  }
  const qint64 now = Clock().NowMs();
  if (!ChangesPending())
    FPendingSinceMs = now;
  if (Saving() && FChangedSinceCopyMs < 0)
    FChangedSinceCopyMs = now;
  FLastChangeMs = now;
  SetState(FState | TSaveStateFlag::ChangesPending);
  // While saves fail, the retries keep their pace of one every ten seconds.
  if (SaveFailing() && FAutoSaveTimer->IsActive())
    return;
  ScheduleAutoSave();
}

void TTrayAppDocument::ScheduleAutoSave() {
  // Restarted at every change, so that it fires ten seconds after the last one; but no later than the
  // bound after the oldest change not saved, so that steady typing cannot put the save off for ever.
  const qint64 due = std::min(FLastChangeMs + AutoSaveDelayMs, FPendingSinceMs + MaxUnsavedMs);
  FAutoSaveTimer->Start(int(std::clamp<qint64>(due - Clock().NowMs(), 0, AutoSaveDelayMs)));
}

void TTrayAppDocument::SetState(TSaveState state) {
  if (state == FState)
    return;
  FState = state;
  if (FStateHandler)
    FStateHandler();
}

QString TTrayAppDocument::DamagedCopyName(const QString &dataFileName, const QDate &date) {
  const QFileInfo info(dataFileName);
  return info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QLatin1String(".damaged-") +
         date.toString(QStringLiteral("yyyy_MM_dd")) + QLatin1String(".qnt");
}

QString TTrayAppDocument::ConflictCopyName(const QString &dataFileName, const QDate &date) {
  const QFileInfo info(dataFileName);
  return info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QLatin1String(".conflict-") +
         date.toString(QStringLiteral("yyyy_MM_dd")) + QLatin1String(".qnt");
}

QString TTrayAppDocument::BeforeRecoveryCopyName(const QString &dataFileName, const QDate &date) {
  const QFileInfo info(dataFileName);
  return info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QLatin1String(".before-recovery-") +
         date.toString(QStringLiteral("yyyy_MM_dd")) + QLatin1String(".qnt");
}

bool TTrayAppDocument::BackupIsDue(const QDateTime &backupTime, const QDateTime &now) {
  if (!backupTime.isValid())
    return true;
  return backupTime < QDateTime(now.date().addDays(-BackupAgeDays), QTime(0, 0));
}

void TTrayAppDocument::CopyDamagedOriginal(const QString &dataFileName) {
  if (!QFileInfo::exists(dataFileName)) {
    FDamagedOriginal = false;  // nothing left to keep
    return;
  }
  const QString target = CopyAside(dataFileName, DamagedCopyName(dataFileName, Clock().WallNow().date()));
  FDamagedOriginal = false;
  Note(FormatString(sidDamagedFileCopied, {QDir::toNativeSeparators(target)}));
}

void TTrayAppDocument::RefreshBackup(const QString &dataFileName, const QString &backupFileName) {
  const QFileInfo backup(backupFileName);
  if (!BackupIsDue(backup.exists() ? backup.lastModified() : QDateTime(), Clock().WallNow()))
    return;
  QFile data(dataFileName);
  if (!data.open(QIODevice::ReadOnly))
    return;  // no data file yet: nothing to keep
  try {
    // Written afresh rather than copied with its times, so that the backup is dated by the copy: one
    // refreshed after a long absence is not replaced again by the very next save.
    // As private as the data file, but always writable by its owner: a read-only data file would
    // otherwise give a backup that no later refresh may replace.
    TFileAccess access = FileAccessOf(dataFileName);
    if (access.Known())
      access.Permissions |= S_IWUSR;
    AtomicWriteFile(backupFileName, data.readAll(), DefaultTempFileName, access);
  } catch (const EException &) {
    // A backup that cannot be written does not stop the save of the document itself.
  }
}

void TTrayAppDocument::Save(const QString &fileName, const QString &backupFileName) {
  WaitForSave();
  const bool toDataFile = fileName == FFiles().Data;
  if (toDataFile)
    KeepOtherVersion(fileName);
  if (FDamagedOriginal && toDataFile)
    CopyDamagedOriginal(fileName);
  if (!backupFileName.isEmpty())
    RefreshBackup(fileName, backupFileName);
  FSchemes.Document->SaveToFile(fileName, TSaveTarget::Document);
  if (toDataFile)
    FOnDisk = ReadDiskState(fileName, FDisk);
}

bool TTrayAppDocument::NeedsSave() const { return ChangesPending() || (FOnDisk && !QFileInfo::exists(FDisk.Path)); }

void TTrayAppDocument::SaveAtExit() {
  // A background save still running may have written everything already.
  WaitForSave();
  if (!NeedsSave())
    return;
  try {
    SaveNow();
  } catch (const EException &) {
    SetState(FState | TSaveStateFlag::SaveFailing);
    throw;
  }
}

void TTrayAppDocument::SaveNow() {
  const TDataFiles files = FFiles();
  Save(files.Data, files.Backup);
  if (FViewStateKnot)
    FSheet->SaveSession(*FViewStateKnot);
  SetState({});
}

void TTrayAppDocument::SaveCopy(const QString &fileName) {
  WaitForSave();
  FSchemes.Document->SaveToFile(fileName, TSaveTarget::Copy);
}

void TTrayAppDocument::Saved() {
  // Another program's version kept aside is said once in a box besides the log.
  if (!FOtherVersionNote.isEmpty() && !FOtherVersionShown) {
    FOtherVersionShown = true;
    ShowMessageBox(FOtherVersionNote, {}, {.Icon = TMessageIcon::Warning});
  }
}

bool TTrayAppDocument::TrySave(TFailureReport report) {
  try {
    SaveNow();
    Saved();
    return true;
  } catch (const EException &e) {
    SetState(FState | TSaveStateFlag::SaveFailing);
    if (report == TFailureReport::Shown)
      ShowMessageBox(e.Message(), {}, {.Icon = TMessageIcon::Error});
    return false;
  }
}

bool TTrayAppDocument::SaveByUser() { return TrySave(TFailureReport::Shown); }

bool TTrayAppDocument::SaveIfRenamed() {
  if (!Opened() || FFiles().Data == FileName())
    return true;
  return TrySave(TFailureReport::Shown);
}

void TTrayAppDocument::AutoSave() {
  if (Saving()) {
    FAutoSaveTimer->Stop();  // the running save's end sets the timer again while changes are pending
    return;
  }
  if (NeedsSave()) {
    const TDataFiles files = FFiles();
    if (FOnDisk && FDisk.Path == files.Data && FDisk.Size >= BackgroundSaveBytes) {
      FAutoSaveTimer->Stop();
      try {
        FCopy = std::make_unique<TDocumentSnapshot>(*FSchemes.Document);
      } catch (const EException &e) {
        AutoSaveFailed(e.Message());
        return;
      }
      ContinueCopy();
      return;
    }
    // Only the first failure of a run is shown; the retries every ten seconds stay silent.
    if (!TrySave(SaveFailing() ? TFailureReport::Silent : TFailureReport::Shown)) {
      FAutoSaveTimer->Start(AutoSaveDelayMs);
      return;
    }
  }
  FAutoSaveTimer->Stop();
}

void TTrayAppDocument::AutoSaveFailed(const QString &error) {
  // Only the first failure of a run is shown; the retries every ten seconds stay silent.
  const bool firstFailure = !SaveFailing();
  SetState(FState | TSaveStateFlag::SaveFailing);
  if (firstFailure)
    ShowMessageBox(error, {}, {.Icon = TMessageIcon::Error});
  FAutoSaveTimer->Start(AutoSaveDelayMs);
}

void TTrayAppDocument::ContinueCopy() {
  try {
    if (FDroppedCopies >= MaxDroppedCopies) {
      FCopy->Continue(std::numeric_limits<int>::max());
    } else {
      // The clock's milliseconds are whole: the slice ends at the first reading past the one it began in,
      // after one step at least, so that every slice gets on.
      const qint64 began = Clock().NowMs();
      bool complete = false;
      int taken = 0;
      do {
        complete = FCopy->Continue(std::min(CopyStepParagraphs, CopySliceParagraphs - taken));
        taken += CopyStepParagraphs;
      } while (!complete && taken < CopySliceParagraphs && Clock().NowMs() - began < CopySliceMs);
      if (!complete) {
        FCopySliceTimer->Start(0);
        return;
      }
    }
    FDroppedCopies = 0;
    const std::unique_ptr<TDocumentSnapshot> copy = std::move(FCopy);
    SaveInBackground(FFiles(), *copy);
  } catch (const EException &e) {
    FCopy.reset();
    AutoSaveFailed(e.Message());
  }
}

void TTrayAppDocument::SaveInBackground(const TDataFiles &files, TDocumentSnapshot &copy) {
  // What Save does before the write stays here: it may show in the log, and it is rare (a replaced or
  // damaged data file, a backup once in five days).
  KeepOtherVersion(files.Data);
  if (FDamagedOriginal)
    CopyDamagedOriginal(files.Data);
  if (!files.Backup.isEmpty())
    RefreshBackup(files.Data, files.Backup);
  FChangedSinceCopyMs = -1;
  const QString fileName = files.Data;
  FBackground.Start(copy.Writer(fileName),
                    [this, fileName](const QString &error) { BackgroundSaveDone(fileName, error); });
}

void TTrayAppDocument::BackgroundSaveDone(const QString &fileName, const QString &error) {
  const qint64 changedSinceCopy = std::exchange(FChangedSinceCopyMs, -1);
  if (!error.isEmpty()) {
    // Waited for, another save follows at once and reports for itself (at the end of a session, without
    // a box); otherwise this was the autosave.
    if (FWaitingForSave)
      SetState(FState | TSaveStateFlag::SaveFailing);
    else
      AutoSaveFailed(error);
    return;
  }
  FSchemes.Document->SetFileName(fileName);
  FOnDisk = ReadDiskState(fileName, FDisk);
  if (FViewStateKnot)
    FSheet->SaveSession(*FViewStateKnot);
  if (changedSinceCopy < 0) {
    SetState({});
  } else {
    // What changed during the write is not on disk: its bounds count from its first change.
    FPendingSinceMs = changedSinceCopy;
    SetState(TSaveStateFlag::ChangesPending);
    ScheduleAutoSave();
  }
  if (!FWaitingForSave)
    Saved();
}

void TTrayAppDocument::WaitForSave() {
  // A copy not complete yet is dropped: whoever waits saves for itself what is pending.
  if (FCopy) {
    FCopy.reset();
    FCopySliceTimer->Stop();
  }
  FWaitingForSave = true;
  const auto waited = qScopeGuard([this] { FWaitingForSave = false; });
  FBackground.Wait();
}

void TTrayAppDocument::Import() {
  TOpenSaveDialog dialog;
  AddDocumentFilters(dialog);
  if (!dialog.ExecuteOpen())
    return;
  ImportFile(dialog.FileName());
}

void TTrayAppDocument::ImportFile(const QString &fileName) {
  TWaitCursor wait;
  TNodePtr<TKnot> knot;
  try {
    knot = ReadImportFile(fileName);
  } catch (const EException &e) {
    ShowMessageBox(e.Message(), {}, {.Icon = TMessageIcon::Error});
    return;
  }
  // A damaged text or another kind of file would replace the document by what little was understood.
  if (knot->HasParseError() || knot->Name() != FSchemes.Document->RootName()) {
    ShowMessageBox(LoadString(sidDataCorrupt), {}, {.Icon = TMessageIcon::Error});
    return;
  }
  QString copy;
  try {
    copy = CopyBeforeImport();
  } catch (const EException &e) {
    ShowMessageBox(e.Message(), {}, {.Icon = TMessageIcon::Error});
    return;
  }
  TPlainRoot &root = FSchemes.Root();
  root.FocusIfNotFocused();
  knot->SetAddedOptions(knot->AddedOptions() | koPositionalChildren);
  TSchemeOperation::Execute(MakeNode<TReplaceContentOperation>(root, std::move(knot)));
  // Noted after the import, whose load starts the log afresh.
  if (!copy.isEmpty()) {
    const QString note = FormatString(sidBeforeImportCopied, {QDir::toNativeSeparators(copy)});
    FSchemes.LogRoot().Messages().AddText(TElementMessageKind::Information, note);
    std::fprintf(stderr, "Quillnote: %s\n", note.toLocal8Bit().constData());
  }
}

QString TTrayAppDocument::BeforeImportCopyName(const QString &dataFileName, const QDate &date) {
  const QFileInfo info(dataFileName);
  return info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QLatin1String(".before-import-") +
         date.toString(QStringLiteral("yyyy_MM_dd")) + QLatin1String(".qnt");
}

QString TTrayAppDocument::CopyBeforeImport() {
  if (FSchemes.Root().IsEmpty())
    return {};  // nothing to lose
  TNodePtr<TKnot> tree = MakeNode<TKnot>();
  FSchemes.Document->SaveToKnot(FSchemes.Root(), TFilerMode::Document, *tree, TFilerOption::DocumentSave);
  const QByteArray bytes = tree->ToBytes(TTextEncoding::Utf8Bom);
  return WriteUniquelyNamed(BeforeImportCopyName(FFiles().Data, Clock().WallNow().date()),
                            [&bytes, access = FileAccessOf(FFiles().Data)](const QString &to) {
                              return WriteNewFile(to, bytes, access);
                            });
}

void TTrayAppDocument::Export() {
  TOpenSaveDialog dialog;
  AddDocumentFilters(dialog);
  dialog.SetFileName(Clock().WallNow().date().toString(QStringLiteral("yyyy_MM_dd")));
  if (!dialog.ExecuteSave())
    return;
  try {
    // The name's extension, which the chosen dialog entry gives a name typed without one, picks the format.
    if (const std::optional<TExportFormat> format = ExportFormatOfFile(dialog.FileName())) {
      TWaitCursor wait;
      ExportDocumentFile(*FSchemes.Document, dialog.FileName(), *format);
    } else {
      Save(dialog.FileName(), QString());
    }
  } catch (const EException &e) {
    ShowMessageBox(e.Message(), {}, {.Icon = TMessageIcon::Error});
  }
}

bool TTrayAppDocument::DropFiles(const QStringList &fileNames) {
  if (fileNames.isEmpty() || !FSheet)
    return false;
  TVisualElement *focused = FSheet->Focused();
  return focused && focused->DropFiles(fileNames);
}

TPlainDocumentSchemes TPlainDocument::OpenSchemes(const QString &fileName, TUndoRedo *undoRedo) {
  return OpenPlainDocument(fileName, undoRedo);
}
