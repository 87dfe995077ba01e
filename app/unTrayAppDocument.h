// The document holder: the program's one document with its log, their sheets and the undo/redo engine,
// and everything that writes the document to disk: the autosave ten seconds after the last change, but no
// later than thirty seconds after the oldest unsaved one (retried every ten seconds while it fails), the save
// on demand and at exit, the backup, the copies aside of a damaged data file, of one another program put in
// its place and of one a recovery file replaces, import, export and dropped files. It decides without a window, so that tests reach it with the
// fake desktop and the fake clock; the main window only forwards commands and shows its state.
#pragma once

#include "cuClasses.h"
#include "cuKnot.h"
#include "cuUndoRedo.h"
#include "diFiling.h"
#include "plElements.h"
#include "unBackgroundSave.h"
#include "unShutdown.h"

#include <QDateTime>
#include <QFlags>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class TKnot;
class TSheet;
class TSheetSettings;
class TTimer;
class TUndoRedo;
class TVisualElement;

// The files a save to the data file writes, asked for at every save (the settings may have changed).
struct TDataFiles {
  QString Data;
  QString Backup;  // empty: no backup
  // The recovery files written at the end of a session that could not save are "<Recovery><n>.qnt";
  // empty: none are looked for.
  QString Recovery;
};

// Where the document stands with the data file (the window's title and the tray tip show it).
enum class TSaveStateFlag : std::uint8_t {
  ChangesPending = 0x01,  // changes made since the last save
  SaveFailing = 0x02,     // the last save to the data file failed and none succeeded since
};
Q_DECLARE_FLAGS(TSaveState, TSaveStateFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TSaveState)

class TTrayAppDocument : public TShutdownDocument, private TUndoRedoClient {
public:
  // The time after the last change at which the autosave writes the document, and between its retries.
  static constexpr int AutoSaveDelayMs = 10000;
  // No change stays unsaved longer than this after it was made, also while further changes go on.
  static constexpr int MaxUnsavedMs = 30000;
  // A backup older than this many days before today's midnight is refreshed by the next save.
  static constexpr int BackupAgeDays = 5;
  // Our temporary files beside the data and backup files that are older than this are left over from a
  // save cut short (a kill, a power cut): a save lasts seconds. They are removed when the document opens.
  static constexpr qint64 StaleTemporaryAgeMs = 10 * 60 * 1000;
  // A data file at least this large takes longer to write than a keystroke may wait (some 25 ms a
  // megabyte, fsync not counted): its autosave writes in the background (see AutoSave).
  static constexpr qint64 BackgroundSaveBytes = 512 * 1024;
  // The background save's copy of the document is taken in slices, one an event, so that a keystroke never
  // waits for more than a slice: a slice ends once the clock has moved on by CopySliceMs since it began
  // (within a millisecond, however long the paragraphs are) or after CopySliceParagraphs, whichever comes
  // first. It takes CopyStepParagraphs between two readings of the clock.
  static constexpr int CopySliceMs = 1;
  static constexpr int CopySliceParagraphs = 4096;
  static constexpr int CopyStepParagraphs = 64;
  // A change between two slices drops the copy (it would mix two versions of the text) and the autosave
  // tries again; after this many copies dropped in a row the next one is taken at once, so that steady
  // typing cannot put the save off for ever.
  static constexpr int MaxDroppedCopies = 4;

  // Creates the undo/redo engine only; Open makes the rest. `files` is asked at every save to the data
  // file; the sheets take `sheetSettings`, which must outlive the holder.
  TTrayAppDocument(TSheetSettings &sheetSettings, std::function<TDataFiles()> files);
  // Frees, in this order, the sheet, the document, the log sheet, the log and the engine.
  ~TTrayAppDocument() override;
  TTrayAppDocument(const TTrayAppDocument &) = delete;
  TTrayAppDocument &operator=(const TTrayAppDocument &) = delete;

  // Loads the data file (a missing one gives an empty document), shows the log and the document each on a
  // sheet of its own with its first element focused, and starts tracking changes. A data file that exists
  // but cannot be read raises EException and leaves the holder unopened: nothing is ever written then.
  // Before that: our stale temporary files beside the data and backup files are removed; a recovery file
  // newer than the data file is loaded instead of it (the data file copied aside first, both named in the
  // log) and counts as a change; a data file with other names (hard links) is noted in the log.
  // `sheetSize`, when valid, is the size the document's sheet will be shown at: the document is laid out
  // for it at once (a long one would otherwise be laid out twice, without a limit and then for the window).
  // With `viewAnchor` as well (the sheet's ViewAnchor of the last session; empty: the text's start), only
  // what the view shows from there is laid out at once and the rest of a long document between events.
  void Open(const QSize &sheetSize = QSize(), const std::optional<QString> &viewAnchor = std::nullopt);
  // The content Open gives the document when there is no data file yet (nor a recovery file): the welcome
  // note. Set before Open; it adds no undo step and counts as no change.
  void SetFirstStartContent(std::function<TNodePtr<TKnot>()> content) { FFirstStartContent = std::move(content); }
  // Open found no data file and loaded the first-start content.
  bool FirstStartContentShown() const { return FFirstStartShown; }
  bool Opened() const { return FSchemes.Document != nullptr; }

  TScheme &Scheme() const { return *FSchemes.Document; }
  TScheme &LogScheme() const { return *FSchemes.Log; }
  TPlainRoot &Root() const { return FSchemes.Root(); }
  TSheet &Sheet() const { return *FSheet; }
  TSheet &LogSheet() const { return *FLogSheet; }
  TUndoRedo &UndoRedo() const { return *FUndoRedo; }
  // The file the document was last loaded from or written to: the data file, or the last export.
  QString FileName() const;
  // The data file's text was damaged when it was loaded; its original was not copied aside yet.
  bool DamagedOriginalPending() const { return FDamagedOriginal; }

  // Writes the document to `fileName` (through a temporary file, renamed over it). When it is the data
  // file: a damaged original is copied aside first, once; and with `backupFileName` the backup rule runs.
  // Raises EException on failure, leaving the file as it was.
  void Save(const QString &fileName, const QString &backupFileName);

  // The knot ("SheetData" of the window's session knot) into which every save to the data file writes the
  // document sheet's view state; not owned, it lives in the session file's tree; null for none.
  void SetViewStateKnot(TKnot *knot) { FViewStateKnot = knot; }

  bool ChangesPending() const override { return FState.testFlag(TSaveStateFlag::ChangesPending); }
  // The end of the program must write the data file: changes are pending, or the data file we last read
  // or wrote is gone (deleted behind our back).
  bool NeedsSave() const;
  // SaveNow at the end of the program; a failure also sets SaveFailing (the caption and the tray tip say
  // that the changes are not saved) and passes on. Shows no box.
  void SaveAtExit();
  // Save(data file, backup file), the sheet's view state into the view-state knot, and ChangesPending :=
  // false; on failure ChangesPending stays, nothing else is done, and the error passes on.
  void SaveNow() override;
  void SaveCopy(const QString &fileName) override;

  // The saves of the program. Each shows a failure in the error box (the autosave only at the first
  // failure of a run of failures) and answers whether the document was written.
  // Ctrl+S: SaveNow whether or not changes are pending.
  bool SaveByUser();
  // After a settings change: SaveNow when the data file's name differs from FileName() (exactly).
  bool SaveIfRenamed();
  // The autosave timer fired: SaveNow when changes are pending; the timer stops once nothing is pending.
  // A data file of BackgroundSaveBytes or more is written in the background instead, so that typing goes
  // on meanwhile: the document is copied here, its text by sharing in slices between events (Copying), and
  // a thread of its own turns the copy into knots and writes them (text, temporary file, fsync, rename)
  // while changes go on; a change before the copy is complete drops it and the autosave is due again. Its
  // result comes back through the event loop: success clears ChangesPending unless changes came after the
  // copy (the bounds then count from the first of those); a failure is treated as a failed autosave. Every
  // other save and the end of the holder first wait for that write, so that two writes never run at once.
  void AutoSave();
  // Waits for a background save's write to end and takes its result without a box (the saves and the end
  // that wait report for themselves); a copy still being taken is dropped; nothing when none is running.
  void WaitForSave();
  // A background save is running: its copy is being taken, or its write runs.
  bool Saving() const { return FCopy || FBackground.Busy(); }
  // The background save's copy is being taken, a slice an event.
  bool Copying() const { return FCopy != nullptr; }
  // The last save to the data file failed and none succeeded since: the changes are not on disk.
  bool SaveFailing() const { return FState.testFlag(TSaveStateFlag::SaveFailing); }
  // Called whenever ChangesPending or SaveFailing changes (the window's title and the tray tip show them).
  void SetStateHandler(std::function<void()> handler) { FStateHandler = std::move(handler); }

  // File > Import: the open dialog (data files, plain text and Markdown, each by name), then the chosen
  // file's content replaces the document's as one undoable step. A file that cannot be read shows the read
  // error; a damaged data file or one that holds no document shows "Data provided are corrupt". In both
  // cases the document stays unchanged.
  void Import();
  // Replaces the document's content by that of `fileName`, read by its extension (ReadImportFile; Import
  // after its dialog). Undo ends with the program, so a document that is not empty is first written to a
  // new file BeforeImportCopyName (made unique with "-2", "-3"...), which the log names; when that copy
  // cannot be written, the error is shown and nothing is imported.
  void ImportFile(const QString &fileName);
  // File > Export: the save dialog (data file, Markdown, HTML page, each by name) with today's date
  // ("yyyy_mm_dd") as the name. A name ending in .html/.htm or .md/.markdown gets the document exported in
  // that format (ExportDocumentFile); any other is written as a data file without a backup, and
  // FileName() becomes that file until the next save to the data file.
  void Export();
  // Files dropped on the window: given to the document's focused element. False when there is no name,
  // no focused element or it does not take them: the caller then beeps.
  bool DropFiles(const QStringList &fileNames);

  // The name of the copy of a damaged data file taken on `date`: "<base>.damaged-yyyy_mm_dd.qnt" beside it.
  static QString DamagedCopyName(const QString &dataFileName, const QDate &date);
  // The name of the copy of a data file another program replaced: "<base>.conflict-yyyy_mm_dd.qnt".
  static QString ConflictCopyName(const QString &dataFileName, const QDate &date);
  // The name of the copy of the data file that a recovery file replaced at the start:
  // "<base>.before-recovery-yyyy_mm_dd.qnt".
  static QString BeforeRecoveryCopyName(const QString &dataFileName, const QDate &date);
  // The name of the copy of the document an import on `date` replaces: "<base>.before-import-yyyy_MM_dd.qnt"
  // beside the data file.
  static QString BeforeImportCopyName(const QString &dataFileName, const QDate &date);
  // Whether a backup last written at `backupTime` is refreshed by a save at `now` (a missing backup,
  // an invalid time, is always refreshed).
  static bool BackupIsDue(const QDateTime &backupTime, const QDateTime &now);

protected:
  // The document and its log, loaded from `fileName`, the document recording into `undoRedo`.
  virtual TPlainDocumentSchemes OpenSchemes(const QString &fileName, TUndoRedo *undoRedo) = 0;

private:
  // What tells the data file's content as we last read or wrote it from any other: its identity, size and
  // modification time (a rename over it, also by another program, gives a new identity).
  struct TDiskState {
    QString Path;
    quint64 Device = 0, Inode = 0, Links = 0;
    qint64 Size = 0, ModifiedNs = 0;
    bool SameContent(const TDiskState &other) const {
      return Path == other.Path && Device == other.Device && Inode == other.Inode && Size == other.Size &&
             ModifiedNs == other.ModifiedNs;
    }
  };
  // The state of `fileName` on disk; false when there is no such file.
  static bool ReadDiskState(const QString &fileName, TDiskState &state);
  // Our temporary files beside `fileName` that a save cut short left behind, older than the limit.
  static void RemoveStaleTemporaries(const QString &fileName);
  // The newest recovery file newer than the data file, or empty.
  QString NewerRecoveryFile(const TDataFiles &files) const;
  // Keeps the data file aside as a new, unique copy named after `firstName` ("-2", "-3", ... added), as
  // private as the data file; answers the copy's path. Raises EException when it cannot be written.
  QString CopyAside(const QString &dataFileName, const QString &firstName);
  // A note in the log and on the error stream (the program's only record when nobody reads the log).
  void Note(const QString &note);
  // A change was made: pending, and the autosave timer set.
  void Changed();
  // Before a save to the data file: a file there that is not the one we last read or wrote is kept aside.
  void KeepOtherVersion(const QString &dataFileName);
  // Focuses the first focusable element under `root` with the caret at its start.
  static void FocusFirst(TVisualElement &root);
  // A recorded, undone or redone operation changed the document.
  void OperationRecorded() override { Changed(); }
  void OperationUndone() override { Changed(); }
  void OperationRedone() override { Changed(); }
  void CopyDamagedOriginal(const QString &dataFileName);
  // Writes the document to its before-import copy and answers the copy's name (nothing is written for an
  // empty document: an empty name); raises EException when the copy cannot be written.
  QString CopyBeforeImport();
  void RefreshBackup(const QString &dataFileName, const QString &backupFileName);
  void SetState(TSaveState state);
  // SaveNow; a failure answers false, after an error box when Shown.
  enum class TFailureReport : std::uint8_t { Silent, Shown };
  bool TrySave(TFailureReport report);
  // After a successful save: the pending state and the box about another program's version kept aside.
  void Saved();
  // After a failed autosave: the error shown at the first failure of a run, the retry in ten seconds.
  void AutoSaveFailed(const QString &error);
  // The autosave's background save of the data file (see AutoSave): the copy's next slice, and once it is
  // complete the write.
  void ContinueCopy();
  void SaveInBackground(const TDataFiles &files, TDocumentSnapshot &copy);
  void BackgroundSaveDone(const QString &fileName, const QString &error);
  // Sets the autosave timer by the ten-second rule and the bound, counted from the last change and the
  // oldest one not saved.
  void ScheduleAutoSave();

  TSheetSettings &FSheetSettings;
  std::function<TDataFiles()> FFiles;
  std::unique_ptr<TUndoRedo> FUndoRedo;
  std::unique_ptr<TSheet> FLogSheet;
  TPlainDocumentSchemes FSchemes;
  std::unique_ptr<TSheet> FSheet;
  std::unique_ptr<TTimer> FAutoSaveTimer;
  std::unique_ptr<TDocumentSnapshot> FCopy;  // the background save's copy while it is being taken
  std::unique_ptr<TTimer> FCopySliceTimer;
  int FDroppedCopies = 0;  // copies dropped by changes since the last one completed
  std::function<void()> FStateHandler;
  TKnot *FViewStateKnot = nullptr;
  TSaveState FState;
  bool FDamagedOriginal = false;
  bool FOnDisk = false;  // FDisk holds the data file as we last read or wrote it
  std::function<TNodePtr<TKnot>()> FFirstStartContent;
  bool FFirstStartShown = false;
  TDiskState FDisk;
  qint64 FPendingSinceMs = 0;     // Clock() time of the oldest change not yet saved
  qint64 FLastChangeMs = 0;       // Clock() time of the last change
  qint64 FChangedSinceCopyMs = -1;  // while a background save runs: the first change after its copy, or -1
  bool FWaitingForSave = false;     // WaitForSave takes the background save's result: no box
  QString FOtherVersionNote;      // a replaced data file was kept aside: said once in a box
  bool FOtherVersionShown = false;
  // Declared last: destroyed first, so that a running write ends before anything it reports to goes.
  TBackgroundSave FBackground;
};

// The holder of this program: its documents are plain documents (OpenPlainDocument).
class TPlainDocument final : public TTrayAppDocument {
public:
  using TTrayAppDocument::TTrayAppDocument;

protected:
  TPlainDocumentSchemes OpenSchemes(const QString &fileName, TUndoRedo *undoRedo) override;
};
