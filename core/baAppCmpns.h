// The session-file component (a knot file next to the program, loaded once and written back), the
// form-placement component that stores a window's position and size in it, and the open/save dialog
// component with its file filters.
#pragma once

#include "cuKnot.h"
#include "cuObservers.h"

#include <QFlags>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <deque>

enum class TLoadState { NotLoaded, NotFound, Unreadable, Loaded };

class TSessionFile;

// What keeps a reference to a session file: it is told when the file is being destroyed, and drops it.
class TSessionFileClient {
public:
  virtual void SessionFileFreeing(TSessionFile &file) = 0;

protected:
  ~TSessionFileClient() = default;
};

// Owns the root knot of one settings or session file (inherited options koSettingsFileOptions).
class TSessionFile {
public:
  TSessionFile();
  // Tells the clients, then frees the knot tree.
  ~TSessionFile();
  TSessionFile(const TSessionFile &) = delete;
  TSessionFile &operator=(const TSessionFile &) = delete;

  // Clients are not owned: each removes itself before it goes (TObservers).
  void AddClient(TSessionFileClient &client) { FClients.Add(client); }
  void RemoveClient(TSessionFileClient &client) { FClients.Remove(client); }

  const QString &FileName() const { return FFileName; }
  void SetFileName(const QString &path) { FFileName = path; }
  // The file's extension ("settings", "session"), from which the application builds FileName.
  const QString &CommandLineSearchExt() const { return FCommandLineSearchExt; }
  void SetCommandLineSearchExt(const QString &ext) { FCommandLineSearchExt = ext; }
  TLoadState LoadState() const { return FLoadState; }
  TKnot &Knot() const { return *FKnot; }

  // Reads FileName into Knot. Errors are not reported: LoadState tells NotFound or Unreadable (the file
  // exists but cannot be read); a damaged text still counts as Loaded.
  void Load();
  // Names the root after the file name without folder and extension and writes the file (UTF-8 without
  // byte order mark, atomically). A file that cannot be written is simply not updated.
  void Save();

private:
  QString FFileName;
  QString FCommandLineSearchExt;
  TLoadState FLoadState = TLoadState::NotLoaded;
  TNodePtr<TKnot> FKnot;
  TObservers<TSessionFileClient> FClients;
};

// Stores and restores one form's placement in a session file, under the knot named after the form (below
// KnotPath, a FindPath path, when it is set). The window binding calls FormCreated after the form's own
// initialisation and FormCloseQuery before the form's own close-query work.
class TFormPlace final : private TSessionFileClient {
public:
  // `form` (may be nullptr: no form) must outlive the component; `formName` is the form's name
  // ("MainForm", "SettingsForm").
  TFormPlace(TFormGeometry *form, const QString &formName);
  ~TFormPlace();
  TFormPlace(const TFormPlace &) = delete;
  TFormPlace &operator=(const TFormPlace &) = delete;

  TSessionFile *SessionFile() const { return FSessionFile; }
  // The reference is dropped by itself when the session file is destroyed.
  void SetSessionFile(TSessionFile *sessionFile);
  const QString &KnotPath() const { return FKnotPath; }
  void SetKnotPath(const QString &path) { FKnotPath = path; }

  // The form's knot, or nullptr without form or session file.
  TKnot *PlaceKnot();
  void FormCreated();
  void FormCloseQuery();

private:
  void SessionFileFreeing(TSessionFile &file) override;

  TFormGeometry *FForm;
  QString FFormName;
  QString FKnotPath;
  TSessionFile *FSessionFile = nullptr;
};

// ---------------------------------------------------------------------------------------------------------
// File filters and the open/save dialog.

// One file type offered by the dialogs.
class TFileFilter {
public:
  QString FileExt = QStringLiteral("txt");  // without the point
  QString Text;                             // description; empty: the extension in upper case
  bool UseForOpen = true;
  bool UseForSave = true;

  // Text, or the extension in upper case when Text is empty.
  QString Description() const;
  // The description followed by " (*." , the lower-case extension and ")".
  QString DisplayName() const;
};

// The filters of one dialog, in the order they were added. References stay valid as filters are added.
class TFileFilters {
public:
  TFileFilter &Add();
  TFileFilter &Add(const QString &ext, const QString &text);
  int Count() const { return int(FItems.size()); }
  TFileFilter &Items(int index) { return FItems.at(std::size_t(index)); }
  const TFileFilter &Items(int index) const { return FItems.at(std::size_t(index)); }

private:
  std::deque<TFileFilter> FItems;
};

// A filter list in the dialog form "text|patterns|text|patterns..." (patterns separated by ";"), with one
// default extension per entry (empty for "All Files").
struct TBuiltFilter {
  QString Filter;
  QStringList DefaultExts;
};

// TOpenSaveDialog::Options.
enum class TOpenSaveOption : std::uint8_t {
  OpenNoAllFiles = 0x01,      // the open dialog offers no "All Files" entry
  SaveNoAllFiles = 0x02,      // nor the save dialog
  NoMergeOpenFilters = 0x04,  // the open dialog lists filters of equal descriptions apart
  DefaultFilterAll = 0x08,    // the open dialog's "All Files" entry comes first, so it is preselected
};
Q_DECLARE_FLAGS(TOpenSaveOptions, TOpenSaveOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TOpenSaveOptions)

// How TOpenSaveDialog::BuildFilter builds its list.
enum class TFilterBuild : std::uint8_t {
  ForOpen = 0x01,        // the filters used for opening, else those used for saving
  Merge = 0x02,          // filters whose descriptions are equal ignoring case form one entry
  AllFilesFirst = 0x04,  // "All Files (*.*)" goes first
  AllFilesLast = 0x08,   // and/or last
};
Q_DECLARE_FLAGS(TFilterBuilds, TFilterBuild)
Q_DECLARE_OPERATORS_FOR_FLAGS(TFilterBuilds)

// Asks for a file name with the desktop's open or save dialog (FileDialogs of cuDesktop), offering the
// file filters.
class TOpenSaveDialog {
public:
  TFileFilters &FileFilters() { return FFileFilters; }
  const TFileFilters &FileFilters() const { return FFileFilters; }
  const QString &FileName() const { return FFileName; }
  void SetFileName(const QString &name) { FFileName = name; }
  TOpenSaveOptions Options() const { return FOptions; }
  void SetOptions(TOpenSaveOptions options) { FOptions = options; }
  const QString &Title() const { return FTitle; }
  void SetTitle(const QString &title) { FTitle = title; }

  // The filters used for opening (UseForOpen) or saving (UseForSave). Merged filters (equal descriptions
  // ignoring case) form one entry listing all their extensions. "All Files (*.*)" goes first and/or last
  // as asked.
  TBuiltFilter BuildFilter(TFilterBuilds how) const;

  // Shows the open dialog (only an existing file can be chosen) with FileName preset when not empty. OK
  // stores the chosen file in FileName and answers true; cancel answers false and keeps FileName.
  bool ExecuteOpen();
  // Shows the save dialog, which asks before replacing a file; a name typed without extension gets the
  // first extension of the first entry. OK and cancel as for ExecuteOpen.
  bool ExecuteSave();

private:
  TFileFilters FFileFilters;
  QString FFileName;
  TOpenSaveOptions FOptions;
  QString FTitle;
};

// Converts a dialog-form filter list ("text|patterns|...") into Qt's name filter syntax: entries separated
// by ";;", each the entry's text followed by its patterns in parentheses, separated by spaces, so that
// a dialog that hides the pattern group shows the text unchanged. "*.*" becomes "*": an entry such as
// "All Files (*.*)" keeps its text and matches every file, also names without a point. A text without a
// pattern part is dropped.
QString ToQtFileFilter(const QString &filter);
