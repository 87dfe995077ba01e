// The facilities of the desktop that the layers use, as small interfaces. `core` holds only QtCore, so it
// declares them here; platform/ implements them with Qt and the desktop's own services, the executables
// install those implementations at start, and tests install headless fakes (tests/support/testFakes.h).
// Every accessor raises EException when nothing is installed: that is a programming error.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtGlobal>

#include <cstdint>
#include <functional>
#include <memory>

// ---------------------------------------------------------------------------------------------------------
// Message boxes, the wait and drag cursors and the beep.

// The buttons of a message box, in the order they are shown.
enum class TMessageButtons : std::uint8_t { Ok, OkCancel, YesNoCancel, YesNo, RetryCancel };
// The icon of a message box.
enum class TMessageIcon : std::uint8_t { None, Error, Question, Warning, Information };
// The button that is the default (Enter presses it); one the box does not have falls back to the first.
enum class TDefaultButton : std::uint8_t { First, Second, Third };

// How a message box looks: `ShowMessageBox(text, {}, {.Buttons = TMessageButtons::YesNo, .Icon =
// TMessageIcon::Question})`.
struct TMessageBoxStyle {
  TMessageButtons Buttons = TMessageButtons::Ok;
  TMessageIcon Icon = TMessageIcon::None;
  TDefaultButton Default = TDefaultButton::First;
  bool operator==(const TMessageBoxStyle &) const = default;
};

// The button that closed a message box. Closing the box without a button (Esc, the title bar) answers
// Cancel where the box has one, No where it has No but no Cancel, and OK for a box with only OK.
enum class TMessageAnswer : std::uint8_t { Ok, Cancel, Retry, Yes, No };

// The pointer cursors the program draws itself, for states the desktop has no cursor for: the beam that
// stands in a gap between a table's columns (rows) and puts the table's caret there.
enum class TDrawnCursor : std::uint8_t { None, TableColumnsBeam, TableRowsBeam };

// A pointer cursor: one of the desktop's cursor shapes, or (when Drawn is not None) a cursor the program
// draws. Converts from either, so that a shape can be passed where a cursor is asked for.
struct TPointerCursor {
  TPointerCursor(Qt::CursorShape shape = Qt::ArrowCursor) : Shape(shape) {}
  TPointerCursor(TDrawnCursor drawn) : Drawn(drawn) {}
  Qt::CursorShape Shape = Qt::ArrowCursor;
  TDrawnCursor Drawn = TDrawnCursor::None;
  bool operator==(const TPointerCursor &) const = default;
};

class TUserInterface {
public:
  virtual ~TUserInterface() = default;
  // Shows a modal box over the active window (kept above other windows when that window stays on top)
  // and answers the button pressed. The text and caption are shown as given.
  virtual TMessageAnswer MessageBox(const QString &text, const QString &caption, const TMessageBoxStyle &style) = 0;
  // Shows (true) or takes away (false) the busy cursor over every window of the program. Calls come in
  // pairs, never nested: the nesting counter lives in BeginWait/EndWait (cuUtils).
  virtual void SetWaitCursor(bool waiting) = 0;
  // Shows `cursor` over every window of the program while an element holds the mouse (a drag, a pressed
  // expand button), replacing the drag cursor shown before. The busy cursor stays in front of it: a drag
  // cursor set or cleared during a wait shows only once the wait ends. Only this interface touches the
  // toolkit's application-wide cursor, so that no window ends another one's cursor.
  virtual void SetDragCursor(const TPointerCursor &cursor) = 0;
  // Takes the drag cursor away; nothing happens when none is shown.
  virtual void ClearDragCursor() = 0;
  // The desktop's default alert sound.
  virtual void Beep() = 0;
};

// ---------------------------------------------------------------------------------------------------------
// Launching documents, programs and addresses; the applications registered for a file type.

enum class TLaunchStatus {
  Ok,             // launched
  FileNotFound,   // the file or the program does not exist
  PathNotFound,   // its folder does not exist
  NoAssociation,  // no application is registered for the file's type (ShellOpen then offers the chooser)
  NoChooser,      // the desktop offers no application chooser
  Failed,         // anything else; Reason says what
};
struct TLaunchResult {
  TLaunchStatus Status = TLaunchStatus::Failed;
  QString Reason;  // a short English description of the failure, empty on success
  bool Ok() const { return Status == TLaunchStatus::Ok; }
};

// Parallel lists of display names and of commands (a program path or a desktop entry's command line,
// each accepted by TShell::StartProgram), with the index of the desktop's default application or -1.
struct TApplicationList {
  QStringList Names;
  QStringList Commands;
  int Default = -1;
};

class TShell {
public:
  virtual ~TShell() = default;
  // Opens an existing file or folder with the application the desktop associates with its type.
  virtual TLaunchResult OpenDocument(const QString &path) = 0;
  // Lets the user choose the application that opens `path` (the desktop's "Open with" chooser).
  virtual TLaunchResult ChooseApplication(const QString &path) = 0;
  // Starts `program` with `arguments`, each passed to it as one argument and never seen by a shell.
  // `program` is an executable (a path, or a name found on the PATH) or a command of TApplicationList;
  // a command's file placeholder receives the arguments, and without one they are appended.
  virtual TLaunchResult StartProgram(const QString &program, const QStringList &arguments) = 0;
  // Opens `address` in the user's web browser. Callers pass only http, https and ftp addresses.
  virtual bool OpenAddress(const QUrl &address) = 0;
  // The applications registered for files with this extension (without the point), default first
  // where the desktop names one.
  virtual TApplicationList ApplicationsFor(const QString &extension) = 0;
};

// ---------------------------------------------------------------------------------------------------------
// The open and save dialogs.

struct TFileDialogRequest {
  QString Title;
  // Qt name filters separated by ";;" (ToQtFileFilter of baAppCmpns). The text of an entry is what
  // precedes its last parenthesised pattern group; the dialog shows that text without the group.
  QString Filter;
  QString FileName;       // preset file name; empty for none
  QString DefaultSuffix;  // save dialog: appended to a name chosen without extension; empty for none
};

class TFileDialogs {
public:
  virtual ~TFileDialogs() = default;
  // Modal dialogs over the active window. On OK the chosen path goes into `fileName` and the answer is
  // true; on cancel the answer is false and `fileName` is left as it was. The open dialog accepts only an
  // existing file; the save dialog asks before replacing one.
  virtual bool ChooseFileToOpen(const TFileDialogRequest &request, QString &fileName) = 0;
  virtual bool ChooseFileToSave(const TFileDialogRequest &request, QString &fileName) = 0;
};

// ---------------------------------------------------------------------------------------------------------
// One running instance per key.

class TSingleInstance {
public:
  virtual ~TSingleInstance() = default;
  // Tries to become the instance for `key` (a file-name-safe text) by locking `lockFileName` (created when
  // missing; empty: a lock file named by the key in the user's runtime folder). The lock lives on the file
  // itself, so starts that see different runtime folders still meet there. True: this process holds the
  // lock until the object is destroyed or the process ends, however it ends. False: another process holds
  // it and was asked to show its window; the call returns once the request was delivered or could not be.
  virtual bool Acquire(const QString &key, const QString &lockFileName) = 0;
  // Called on the main loop whenever a later start asks this instance to show itself; empty ignores them.
  virtual void SetActivationHandler(std::function<void()> handler) = 0;
};

// ---------------------------------------------------------------------------------------------------------
// Sound playback.

class TSound {
public:
  virtual ~TSound() = default;
  // A sound of the program is still playing.
  virtual bool IsPlaying() const = 0;
  // Starts playing `wave` (the bytes of a WAV file) and returns at once; the sound plays on in the
  // background. A call while a sound plays, bytes that are no playable WAV file and a desktop without an
  // audio device play nothing; none of them fails or waits.
  virtual void Start(const QByteArray &wave) = 0;
};

// Plays `wave` unless a sound of the program is still playing, in which case the request is dropped (a
// sound never cuts another one short and requests do not queue up). Answers whether it was started.
bool PlaySoundData(const QByteArray &wave);

// ---------------------------------------------------------------------------------------------------------
// Time and timers. Everything above core that waits or measures time asks this clock, so that a test
// decides when time passes (tests/support's fake clock) instead of waiting on the wall clock.

// How often a timer fires once started.
enum class TTimerMode { Repeating, SingleShot };

// One timer of the main loop, made by TClock::CreateTimer and owned by whoever asked for it. Its handler
// runs on the main loop and never inside Start or Stop; a handler may start, stop or destroy the timer.
class TTimer {
public:
  virtual ~TTimer() = default;
  // Starts the countdown, or restarts it when the timer is active: the handler runs `intervalMs` after
  // this call, and a repeating timer runs it again every interval until stopped. Negative counts as 0.
  virtual void Start(int intervalMs) = 0;
  // Cancels the countdown; a stopped timer stays stopped until the next Start.
  virtual void Stop() = 0;
  // Counting down: started and, for a single-shot timer, not fired since.
  virtual bool IsActive() const = 0;
};

class TClock {
public:
  virtual ~TClock() = default;
  // Milliseconds of a monotonic clock; only differences between two readings mean anything.
  virtual qint64 NowMs() const = 0;
  // The local calendar date and time (backup ages, dated file names). Unlike NowMs it may jump when the
  // user or the network sets the system time, so it measures no intervals.
  virtual QDateTime WallNow() const = 0;
  // A stopped timer that runs `handler` each time it fires. The timer may outlive the clock that made it
  // (then it never fires again).
  virtual std::unique_ptr<TTimer> CreateTimer(TTimerMode mode, std::function<void()> handler) = 0;
};

// ---------------------------------------------------------------------------------------------------------
// The notification area, the global hotkey and the start with the user's session.

// One entry of the tray icon's menu: a command, or a separator when Text is empty.
struct TTrayMenuItem {
  QString Text;
  bool Default = false;  // shown as the default command (what a plain click on the icon does)
  std::function<void()> Action;
};

// The program's icon in the notification area. Every call runs on the main loop, and the handlers run
// there too, never inside a call.
class TTrayIcon {
public:
  virtual ~TTrayIcon() = default;
  // A notification area is there to take the icon now (it may come and go while the program runs).
  virtual bool IsAvailable() const = 0;
  // Adds the icon with the tip; answers whether it is shown. Adding an icon already shown changes its tip.
  virtual bool Add(const QString &tip) = 0;
  virtual void Remove() = 0;
  virtual void SetTip(const QString &tip) = 0;
  // The menu opened by a right click, in order; replaces the earlier one.
  virtual void SetMenu(const QList<TTrayMenuItem> &items) = 0;
  // A short notice beside the icon (a desktop notification), titled `title`.
  virtual void ShowMessage(const QString &title, const QString &text) = 0;
  // `onClick` runs on a left click on the icon; `onAreaChanged` when the notification area appears or
  // goes away (the owner then adds the icon again where wanted: a restarted area shows no icon).
  virtual void SetHandlers(std::function<void()> onClick, std::function<void()> onAreaChanged) = 0;
};

// Whether a combination could be registered now (TGlobalHotKey::Probe).
enum class THotKeyAvailability {
  Free,         // it can be registered (also the one registered now)
  Taken,        // another program holds it
  Unsupported,  // no shortcut, or a key this desktop cannot register
  Unknown,      // asking would involve the person (a desktop portal's own dialog)
};

// What became of a shortcut the program handed to the desktop's own dialog (TGlobalHotKey::Choose).
enum class THotKeyChoiceOutcome {
  NoDialog,  // the desktop has no such dialog: the program checks the shortcut itself (Probe)
  Bound,     // the person confirmed a trigger in the desktop's dialog
  Declined,  // the person cancelled there, or the desktop refused
};
struct THotKeyChoice {
  THotKeyChoiceOutcome Outcome = THotKeyChoiceOutcome::NoDialog;
  QString Trigger;  // when Bound: how the desktop describes the trigger it bound ("Ctrl+Alt+K", or its own words)
};

// One desktop-wide shortcut that runs a handler of the program, whichever window has the focus.
class TGlobalHotKey {
public:
  virtual ~TGlobalHotKey() = default;
  // Registers `shortcut` (a shortcut text: "Ctrl+Shift+E", "Alt+F12", modifier words Shift, Ctrl, Alt and
  // Meta followed by one key name) in place of the one registered before. False, with nothing registered,
  // when the text is no shortcut, the desktop offers no global shortcuts, or another program holds it.
  virtual bool Register(const QString &shortcut) = 0;
  virtual void Unregister() = 0;
  // Whether `shortcut` could be registered now; what is registered stays as it is.
  virtual THotKeyAvailability Probe(const QString &shortcut) {
    (void)shortcut;
    return THotKeyAvailability::Unknown;
  }
  // Runs on the main loop each time the registered shortcut is pressed; empty ignores presses.
  virtual void SetHandler(std::function<void()> handler) = 0;
  // Where the desktop binds shortcuts in a dialog of its own (a portal): shows that dialog proposing
  // `shortcut` and holds the binding the person confirms there aside, without touching the registered
  // one; Register of the same shortcut takes the held binding over without asking again, and DropChoice
  // releases it. Elsewhere NoDialog.
  virtual THotKeyChoice Choose(const QString &shortcut) {
    (void)shortcut;
    return {};
  }
  // Releases a binding Choose holds aside (one Register did not take over); nothing when there is none.
  virtual void DropChoice() {}
  // How the desktop describes the trigger of the registered shortcut; empty where the program grabs the
  // key itself, and while nothing is registered.
  virtual QString BoundTrigger() const { return {}; }
};

// The entry that starts the program with the user's desktop session.
class TAutoStart {
public:
  virtual ~TAutoStart() = default;
  // The entry for the program `baseName` exists.
  virtual bool Exists(const QString &baseName) const = 0;
  // Creates the entry that starts `programFileName` (with no arguments), or removes it. Failures are not
  // reported: Exists tells the outcome.
  virtual void Create(const QString &baseName, const QString &programFileName) = 0;
  virtual void Remove(const QString &baseName) = 0;
};

// The clipboard. Copy and paste use the desktop's clipboard selection; a selection made in a text is also
// offered as the primary selection, which a middle click pastes.

class TClipboard {
public:
  virtual ~TClipboard() = default;
  // The plain text on the clipboard; empty when it holds none.
  virtual QString Text() const = 0;
  // Puts `text` on the clipboard as its only content.
  virtual void SetText(const QString &text) = 0;
  // The clipboard's rich form: the XML text of a "LoomContent" knot that this program put there, offered
  // under the program's own content type besides the plain text; empty when the clipboard holds none.
  virtual QString RichContent() const = 0;
  // Puts `richContent` (the knot's XML text) under the program's content type and `text` as its plain
  // text, together as the clipboard's content.
  virtual void SetRichContent(const QString &richContent, const QString &text) = 0;
  // Adds `html` (an HTML fragment, UTF-8) as the text/html form of the content the last SetText or
  // SetRichContent put on the clipboard, so that programs that take rich text but not this program's type
  // (mail, office suites) receive it formatted. A clipboard that carries only text ignores it.
  virtual void AddHtml(const QString &html) { (void)html; }
  // The plain text of the primary selection; empty when it holds none.
  virtual QString SelectionText() const = 0;
  // Offers `text` as the primary selection (nothing on a desktop without one).
  virtual void SetSelectionText(const QString &text) = 0;
  // The clipboard's HTML (text/html), as browsers and mail programs offer it; empty when it holds none.
  virtual QString Html() const = 0;
  // The local files the clipboard names (a file manager's copy: its URI list), as absolute paths in
  // order; empty when it names none.
  virtual QStringList FilePaths() const = 0;
  // The clipboard holds a picture.
  virtual bool HasImage() const = 0;
  // The clipboard's picture as the bytes of a PNG file: an offered PNG exactly as offered, else the first
  // other picture type the toolkit reads, converted; empty when it holds none.
  virtual QByteArray ImageBytes() const = 0;
  // The image element's own forms, under this program's types: its packed (zlib) bytes and its type text,
  // with `png` (when not empty) offered as image/png beside them for other programs; together as the
  // clipboard's content.
  virtual void SetDataContent(const QByteArray &packed, const QString &type, const QByteArray &png) = 0;
  // The clipboard holds both of the image element's own forms.
  virtual bool HasDataContent() const = 0;
  // Both forms, or false (and nothing changed) when the clipboard does not hold both.
  virtual bool DataContent(QByteArray &packed, QString &type) const = 0;
};

// ---------------------------------------------------------------------------------------------------------
// Installation. Each Install function takes ownership, makes the object current and hands back the one
// it replaces (null when there was none), so that a test can put the previous one back.

std::unique_ptr<TUserInterface> InstallUserInterface(std::unique_ptr<TUserInterface> userInterface);
std::unique_ptr<TShell> InstallShell(std::unique_ptr<TShell> shell);
std::unique_ptr<TSingleInstance> InstallSingleInstance(std::unique_ptr<TSingleInstance> singleInstance);
std::unique_ptr<TSound> InstallSound(std::unique_ptr<TSound> sound);
std::unique_ptr<TFileDialogs> InstallFileDialogs(std::unique_ptr<TFileDialogs> fileDialogs);
std::unique_ptr<TClock> InstallClock(std::unique_ptr<TClock> clock);
std::unique_ptr<TTrayIcon> InstallTrayIcon(std::unique_ptr<TTrayIcon> trayIcon);
std::unique_ptr<TGlobalHotKey> InstallGlobalHotKey(std::unique_ptr<TGlobalHotKey> hotKey);
std::unique_ptr<TAutoStart> InstallAutoStart(std::unique_ptr<TAutoStart> autoStart);
std::unique_ptr<TClipboard> InstallClipboard(std::unique_ptr<TClipboard> clipboard);

TUserInterface &UserInterface();
TShell &Shell();
TSingleInstance &SingleInstance();
TSound &Sound();
TFileDialogs &FileDialogs();
TClock &Clock();
// The installed clock, or null when none is: headless tools (the command-line renderer, fuzz targets,
// benchmarks) run no event loop and install none, so their timers could never fire anyway.
TClock *InstalledClock();
TTrayIcon &TrayIcon();
TGlobalHotKey &GlobalHotKey();
TAutoStart &SessionAutoStart();
TClipboard &Clipboard();
