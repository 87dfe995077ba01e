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

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <cerrno>
#include <cstdio>

namespace {

// Replaces the whole content of a text root by the content of a document knot, as one undoable step. The
// first run loads the knot as a document (new identities); undo and redo load snapshots taken around that
// run, which keep the identities, so that later steps find their elements again.
class TReplaceContentOperation : public TElementOperation {
public:
  TReplaceContentOperation(TTextorElement &root, TNodePtr<TKnot> content)
      : TElementOperation(&root, true), FContent(std::move(content)) {}
  QString GetCaption() const override {
    return WithoutAccelerator(LoadString(sidFileImport)).remove(QStringLiteral("..."));
  }

protected:
  void DoOnElement(TElement *element) override {
    TElementOperation::DoOnElement(element);
    auto &root = static_cast<TTextorElement &>(*element);
    if (Phase() == opFirstRun) {
      FBefore = Snapshot(root);
      Load(root, *FContent, fmDocument);
      FContent.reset();
      FAfter = Snapshot(root);
    } else {
      Load(root, *FAfter, fmSnapshot);
    }
  }
  void UndoOnElement(TElement *element) override {
    TElementOperation::UndoOnElement(element);
    Load(static_cast<TTextorElement &>(*element), *FBefore, fmSnapshot);
  }

private:
  static TNodePtr<TKnot> Snapshot(TTextorElement &root) {
    TNodePtr<TKnot> knot = MakeNode<TKnot>();
    root.SaveContentKnot(*knot, fmSnapshot, {}, nullptr);
    return knot;
  }
  void Load(TTextorElement &root, TKnot &content, TFilerMode mode) {
    TSheetUpdate update(root.Sheet());
    root.SetSelection({});
    TTextor &text = root.Textor();
    text.BeginUpdate();
    const auto end = qScopeGuard([&text] { text.EndUpdate(); });
    text.Clear();
    TSchemeLoader loader(*root.Scheme(), mode == fmSnapshot ? nullptr : root.Scheme()->Messages(), &content, {}, mode);
    root.LoadContent(loader, content, text.TextEnd());
    loader.Finish();
  }

  TNodePtr<TKnot> FContent;
  TNodePtr<TKnot> FBefore;
  TNodePtr<TKnot> FAfter;
};

// Copies `from` to a new file `to` through the file-system seam; an existing file is never replaced: false
// when `to` exists. Any other failure removes what was begun and raises EException as AtomicWriteFile does.
bool CopyToNewFile(const QString &from, const QString &to) {
  QFile source(from);
  if (!source.open(QIODevice::ReadOnly))
    throw EException(QStringLiteral("Cannot open file \"%1\". %2").arg(from, source.errorString()));
  const QByteArray bytes = source.readAll();
  TFileSystem &fs = FileSystem();
  TFileSystem::THandle handle = -1;
  int error = fs.CreateExclusive(to, -1, handle);
  if (error == EEXIST)
    return false;
  if (!error) {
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

}  // namespace

TTrayAppDocument::TTrayAppDocument(TSheetSettings &sheetSettings, std::function<TDataFiles()> files)
    : FSheetSettings(sheetSettings), FFiles(std::move(files)), FUndoRedo(std::make_unique<TUndoRedo>()) {}

TTrayAppDocument::~TTrayAppDocument() {
  FAutoSaveTimer.reset();
  FUndoRedo->Unsubscribe(NotifyMethod<&TTrayAppDocument::UndoRedoNotified>, this);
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

void TTrayAppDocument::Open(const QSize &sheetSize) {
  TWaitCursor wait;
  TPlainDocumentSchemes schemes = OpenSchemes(FFiles().Data, FUndoRedo.get());
  // A save cannot write back all of a damaged or foreign file, nor names that were left out: the original
  // is kept aside before the first save over it.
  FDamagedOriginal = schemes.Findings.testAnyFlags(TLoadFinding::Damaged | TLoadFinding::Foreign |
                                                   TLoadFinding::NameLeftOut);
  FSchemes = std::move(schemes);

  FLogSheet = std::make_unique<TSheet>(FSheetSettings);
  FSchemes.LogRoot().SetVisualParent(FLogSheet->RootElement());
  FLogSheet->SetReadOnly(true);
  FocusFirst(FSchemes.LogRoot());
  FSheet = std::make_unique<TSheet>(FSheetSettings);
  if (sheetSize.isValid())
    FSheet->SetLimits(sheetSize.width(), sheetSize.height());
  FSchemes.Root().SetVisualParent(FSheet->RootElement());
  FocusFirst(FSchemes.Root());
#ifdef __GLIBC__
  // The file's text and knot tree are freed once the elements stand; hand that memory back to the system
  // instead of keeping it in the heap for the whole day the program stays open.
  malloc_trim(0);
#endif

  FAutoSaveTimer = Clock().CreateTimer(TTimerMode::Repeating, [this] { AutoSave(); });
  FUndoRedo->Subscribe(NotifyMethod<&TTrayAppDocument::UndoRedoNotified>, this);
}

QString TTrayAppDocument::FileName() const { return FSchemes.Document ? FSchemes.Document->FileName() : QString(); }

void TTrayAppDocument::UndoRedoNotified(TItfObject *, int code, TNotifyArg, TNotifyArg) {
  if (code != urnRecorded && code != urnUndone && code != urnRedone)
    return;
  // Restarted at every change, so that it fires ten seconds after the last one.
  FAutoSaveTimer->Stop();
  FAutoSaveTimer->Start(AutoSaveDelayMs);
  SetState(FState | TSaveStateFlag::ChangesPending);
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
  const QString first = DamagedCopyName(dataFileName, Clock().WallNow().date());
  QString target = first;
  for (int n = 2; !CopyToNewFile(dataFileName, target); ++n)
    target = first.chopped(4) + QLatin1Char('-') + QString::number(n) + QLatin1String(".qnt");
  FDamagedOriginal = false;
  const QString note = FormatString(sidDamagedFileCopied, {QDir::toNativeSeparators(target)});
  FSchemes.LogRoot().Messages().AddText(TElementMessageKind::Information, note);
  std::fprintf(stderr, "Quillnote: %s\n", note.toLocal8Bit().constData());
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
    AtomicWriteFile(backupFileName, data.readAll());
  } catch (const EException &) {
    // A backup that cannot be written does not stop the save of the document itself.
  }
}

void TTrayAppDocument::Save(const QString &fileName, const QString &backupFileName) {
  const QString dataFileName = FFiles().Data;
  if (FDamagedOriginal && fileName == dataFileName)
    CopyDamagedOriginal(fileName);
  if (!backupFileName.isEmpty())
    RefreshBackup(fileName, backupFileName);
  FSchemes.Document->SaveToFile(fileName, false);
}

void TTrayAppDocument::SaveNow() {
  const TDataFiles files = FFiles();
  Save(files.Data, files.Backup);
  if (FViewStateKnot)
    FSheet->SaveSession(*FViewStateKnot);
  SetState({});
}

void TTrayAppDocument::SaveCopy(const QString &fileName) { FSchemes.Document->SaveToFile(fileName, true); }

bool TTrayAppDocument::TrySave(bool showFailure) {
  try {
    SaveNow();
    return true;
  } catch (const EException &e) {
    SetState(FState | TSaveStateFlag::SaveFailing);
    if (showFailure)
      ShowMessageBox(e.Message(), {}, mbIconError);
    return false;
  }
}

bool TTrayAppDocument::SaveByUser() { return TrySave(true); }

bool TTrayAppDocument::SaveIfRenamed() {
  if (!Opened() || FFiles().Data == FileName())
    return true;
  return TrySave(true);
}

void TTrayAppDocument::AutoSave() {
  if (ChangesPending()) {
    // Only the first failure of a run is shown; the retries every ten seconds stay silent.
    const bool firstFailure = !SaveFailing();
    if (!TrySave(firstFailure))
      return;
  }
  FAutoSaveTimer->Stop();
}

void TTrayAppDocument::Import() {
  TOpenSaveDialog dialog;
  dialog.FileFilters().Add(QStringLiteral("qnt"), QString());
  if (!dialog.ExecuteOpen())
    return;
  ImportFile(dialog.FileName());
}

void TTrayAppDocument::ImportFile(const QString &fileName) {
  TWaitCursor wait;
  TNodePtr<TKnot> knot = MakeNode<TKnot>();
  try {
    knot->LoadFromFile(fileName);
  } catch (const EException &e) {
    ShowMessageBox(e.Message(), {}, mbIconError);
    return;
  }
  // A damaged text or another kind of file would replace the document by what little was understood.
  if (knot->HasParseError() || knot->Name() != FSchemes.Document->RootName()) {
    ShowMessageBox(LoadString(sidDataCorrupt), {}, mbIconError);
    return;
  }
  TPlainRoot &root = FSchemes.Root();
  root.FocusIfNotFocused();
  knot->SetAddedOptions(knot->AddedOptions() | koPositionalChildren);
  TSchemeOperation::Execute(MakeNode<TReplaceContentOperation>(root, std::move(knot)));
}

void TTrayAppDocument::Export() {
  TOpenSaveDialog dialog;
  dialog.FileFilters().Add(QStringLiteral("qnt"), QString());
  dialog.SetFileName(Clock().WallNow().date().toString(QStringLiteral("yyyy_MM_dd")));
  if (!dialog.ExecuteSave())
    return;
  try {
    Save(dialog.FileName(), QString());
  } catch (const EException &e) {
    ShowMessageBox(e.Message(), {}, mbIconError);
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
