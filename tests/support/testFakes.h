// Headless fakes of the desktop interfaces (cuDesktop): they record what they are asked and answer what
// the test sets. TFakeDesktop installs one of each for its lifetime and puts the previous ones back.
#pragma once

#include "cuDesktop.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

struct TShownBox {
  QString Text;
  QString Caption;
  TMessageBoxStyle Style;
};

class TFakeUserInterface : public TUserInterface {
public:
  TMessageAnswer MessageBox(const QString &text, const QString &caption, const TMessageBoxStyle &style) override {
    Boxes.append({text, caption, style});
    if (WhileShown)
      WhileShown();
    return Answer;
  }
  void SetWaitCursor(bool waiting) override { CursorChanges.append(waiting); }
  void SetDragCursor(const TPointerCursor &cursor) override { DragCursor = cursor; }
  void ClearDragCursor() override { DragCursor.reset(); }
  void Beep() override { ++Beeps; }

  QList<TShownBox> Boxes;
  TMessageAnswer Answer = TMessageAnswer::Ok;
  std::function<void()> WhileShown;  // runs while a box is "open", as events on a real box's loop would
  QList<bool> CursorChanges;  // true: busy cursor shown, false: restored
  std::optional<TPointerCursor> DragCursor;  // the drag cursor shown now
  int Beeps = 0;
};

class TFakeShell : public TShell {
public:
  TLaunchResult OpenDocument(const QString &path) override {
    Calls.append(QStringLiteral("open ") + path);
    return DocumentResult;
  }
  TLaunchResult ChooseApplication(const QString &path) override {
    Calls.append(QStringLiteral("choose ") + path);
    return ChooserResult;
  }
  TLaunchResult StartProgram(const QString &program, const QStringList &arguments) override {
    Calls.append(QStringLiteral("start ") + program + QLatin1Char('|') + arguments.join(QLatin1Char('|')));
    return ProgramResult;
  }
  bool OpenAddress(const QUrl &address) override {
    Calls.append(QStringLiteral("address ") + address.toString());
    return true;
  }
  TApplicationList ApplicationsFor(const QString &extension) override {
    Calls.append(QStringLiteral("applications ") + extension);
    return Applications;
  }

  QStringList Calls;
  TLaunchResult DocumentResult{TLaunchStatus::Ok, {}};
  TLaunchResult ChooserResult{TLaunchStatus::Ok, {}};
  TLaunchResult ProgramResult{TLaunchStatus::Ok, {}};
  TApplicationList Applications;
};

class TFakeSingleInstance : public TSingleInstance {
public:
  bool Acquire(const QString &key, const QString &lockFileName) override {
    Keys.append(key);
    LockFiles.append(lockFileName);
    return !Taken;
  }
  void SetActivationHandler(std::function<void()> handler) override { Handler = std::move(handler); }

  bool Taken = false;  // another instance holds every key
  QStringList Keys;
  QStringList LockFiles;
  std::function<void()> Handler;
};

// Records each dialog request; answers Answer (the chosen path), or cancels when Answer is empty.
class TFakeFileDialogs : public TFileDialogs {
public:
  bool ChooseFileToOpen(const TFileDialogRequest &request, QString &fileName) override {
    return Choose(QStringLiteral("open"), request, fileName);
  }
  bool ChooseFileToSave(const TFileDialogRequest &request, QString &fileName) override {
    return Choose(QStringLiteral("save"), request, fileName);
  }

  QStringList Kinds;  // "open" or "save", one per request
  QList<TFileDialogRequest> Requests;
  QString Answer;

private:
  bool Choose(const QString &kind, const TFileDialogRequest &request, QString &fileName) {
    Kinds.append(kind);
    Requests.append(request);
    if (Answer.isEmpty())
      return false;
    fileName = Answer;
    return true;
  }
};

// Records the sounds it is asked to start. It plays while Playing is set; the test sets and clears it.
class TFakeSound : public TSound {
public:
  bool IsPlaying() const override { return Playing; }
  void Start(const QByteArray &wave) override { Started.append(wave); }

  bool Playing = false;
  QList<QByteArray> Started;
};

// Time that passes only when the test says so. Timers fire inside Advance in the order of their due
// times; ties go in the order the timers were started, and a repeating timer counts as started again each
// time it fires. Each fires at its own moment: NowMs() inside a handler is the handler's due time. Handlers
// may start, stop and destroy timers, their own included. The calendar moves with the monotonic time: it
// starts at a fixed local moment (noon of 2026-06-15, so that no test meets midnight by chance) and
// Advance moves both.
class TFakeClock : public TClock {
public:
  TFakeClock();
  qint64 NowMs() const override;
  QDateTime WallNow() const override;
  std::unique_ptr<TTimer> CreateTimer(TTimerMode mode, std::function<void()> handler) override;

  // Moves time forward by `ms` (at least 0), firing every timer that falls due on the way.
  void Advance(qint64 ms);
  // Timers counting down now.
  int ActiveTimers() const;
  // Sets the calendar reading of this moment; later readings follow Advance. Fires no timer.
  void SetWallNow(const QDateTime &now);
  // From now on every NowMs reading moves the time on by `ms` after it (0: off), as if the code that reads
  // the clock took that long. Fires no timer; timers started later count from the time moved on.
  void SetStepPerReading(qint64 ms);

  struct TState;

private:
  std::shared_ptr<TState> FState;  // shared with the timers, which may outlive the clock
};

// A notification area that is there while Available is set. Click() and AreaChanged() act as the desktop.
class TFakeTrayIcon : public TTrayIcon {
public:
  bool IsAvailable() const override { return Available; }
  bool Add(const QString &tip) override {
    ++Adds;
    Shown = Available;
    Tip = tip;
    return Shown;
  }
  void Remove() override {
    Shown = false;
    ++Removes;
  }
  void SetTip(const QString &tip) override { Tip = tip; }
  void SetMenu(const QList<TTrayMenuItem> &items) override { Menu = items; }
  void ShowMessage(const QString &title, const QString &text) override { Messages.append(title + u'|' + text); }
  void SetHandlers(std::function<void()> onClick, std::function<void()> onAreaChanged) override {
    OnClick = std::move(onClick);
    OnAreaChanged = std::move(onAreaChanged);
  }
  void Click() const {
    if (OnClick)
      OnClick();
  }
  // The area went away (Available false: the icon with it) or came back.
  void SetAvailable(bool available) {
    Available = available;
    if (!available)
      Shown = false;
    if (OnAreaChanged)
      OnAreaChanged();
  }

  bool Available = true;
  bool Shown = false;
  int Adds = 0;
  int Removes = 0;
  QString Tip;
  QList<TTrayMenuItem> Menu;
  QStringList Messages;  // "title|text"
  std::function<void()> OnClick;
  std::function<void()> OnAreaChanged;
};

// Registers every shortcut except those in Taken; Press() acts as the user pressing the registered one.
class TFakeGlobalHotKey : public TGlobalHotKey {
public:
  bool Register(const QString &shortcut) override {
    Calls.append(QStringLiteral("register ") + shortcut);
    Registered = Taken.contains(shortcut) ? QString() : shortcut;
    return !Registered.isEmpty();
  }
  void Unregister() override {
    Calls.append(QStringLiteral("unregister"));
    Registered.clear();
  }
  // What is registered stays; the registered shortcut is Free.
  THotKeyAvailability Probe(const QString &shortcut) override {
    Calls.append(QStringLiteral("probe ") + shortcut);
    if (Unsupported.contains(shortcut))
      return THotKeyAvailability::Unsupported;
    return Taken.contains(shortcut) ? THotKeyAvailability::Taken : THotKeyAvailability::Free;
  }
  void SetHandler(std::function<void()> handler) override { Handler = std::move(handler); }
  void Press() const {
    if (Handler && !Registered.isEmpty())
      Handler();
  }

  QStringList Taken;
  QStringList Unsupported;  // keys this desktop cannot register
  QString Registered;
  QStringList Calls;
  std::function<void()> Handler;
};

// Entries by base name, kept in memory.
class TFakeAutoStart : public TAutoStart {
public:
  bool Exists(const QString &baseName) const override { return Entries.contains(baseName); }
  void Create(const QString &baseName, const QString &programFileName) override {
    Entries.removeAll(baseName);
    Entries.append(baseName);
    Programs.append(programFileName);
  }
  void Remove(const QString &baseName) override { Entries.removeAll(baseName); }

  QStringList Entries;
  QStringList Programs;
};

// A clipboard in memory: each setter replaces the whole content, as the desktop's clipboard does; the
// primary selection is separate. A test puts a picture on it by setting Image (PNG bytes).
class TFakeClipboard : public TClipboard {
public:
  QString Text() const override { return PlainText; }
  void SetText(const QString &text) override {
    Clear();
    PlainText = text;
  }
  QString RichContent() const override { return Rich; }
  void SetRichContent(const QString &richContent, const QString &text) override {
    Clear();
    Rich = richContent;
    PlainText = text;
  }
  void AddHtml(const QString &html) override { HtmlText = html; }
  QString SelectionText() const override { return Selection; }
  void SetSelectionText(const QString &text) override { Selection = text; }
  QString Html() const override { return HtmlText; }
  QStringList FilePaths() const override { return Files; }
  bool HasImage() const override { return !Image.isEmpty(); }
  QByteArray ImageBytes() const override { return Image; }
  void SetDataContent(const QByteArray &packed, const QString &type, const QByteArray &png) override {
    Clear();
    Packed = packed;
    PackedType = type;
    Image = png;
  }
  bool HasDataContent() const override { return !Packed.isNull(); }
  bool DataContent(QByteArray &packed, QString &type) const override {
    if (Packed.isNull())
      return false;
    packed = Packed;
    type = PackedType;
    return true;
  }
  // Empties the clipboard (the primary selection stays).
  void Clear() {
    PlainText.clear();
    Rich.clear();
    HtmlText.clear();
    Files.clear();
    Image.clear();
    Packed = QByteArray();
    PackedType.clear();
  }

  // HtmlText is the text/html form: what a paste reads, and what Copy added to the content it set last.
  QString PlainText, Rich, Selection, HtmlText;
  QStringList Files;
  QByteArray Image;
  // The image element's own forms; a null Packed means none (an empty element copies empty bytes).
  QByteArray Packed;
  QString PackedType;
};

class TFakeDesktop {
public:
  TFakeDesktop();
  ~TFakeDesktop();
  TFakeDesktop(const TFakeDesktop &) = delete;
  TFakeDesktop &operator=(const TFakeDesktop &) = delete;

  TFakeUserInterface &Ui;
  TFakeShell &Shell;
  TFakeSingleInstance &Instance;
  TFakeFileDialogs &Dialogs;
  TFakeSound &Sound;
  TFakeClock &Clock;
  TFakeTrayIcon &Tray;
  TFakeGlobalHotKey &HotKey;
  TFakeAutoStart &AutoStart;
  TFakeClipboard &Clipboard;

private:
  TFakeDesktop(std::unique_ptr<TFakeUserInterface> ui, std::unique_ptr<TFakeShell> shell,
               std::unique_ptr<TFakeSingleInstance> instance, std::unique_ptr<TFakeFileDialogs> dialogs,
               std::unique_ptr<TFakeSound> sound, std::unique_ptr<TFakeClock> clock,
               std::unique_ptr<TFakeTrayIcon> tray, std::unique_ptr<TFakeGlobalHotKey> hotKey,
               std::unique_ptr<TFakeAutoStart> autoStart,
               std::unique_ptr<TFakeClipboard> clipboard);
  std::unique_ptr<TUserInterface> FPreviousUi;
  std::unique_ptr<TShell> FPreviousShell;
  std::unique_ptr<TSingleInstance> FPreviousInstance;
  std::unique_ptr<TFileDialogs> FPreviousDialogs;
  std::unique_ptr<TSound> FPreviousSound;
  std::unique_ptr<TClock> FPreviousClock;
  std::unique_ptr<TTrayIcon> FPreviousTray;
  std::unique_ptr<TGlobalHotKey> FPreviousHotKey;
  std::unique_ptr<TAutoStart> FPreviousAutoStart;
  std::unique_ptr<TClipboard> FPreviousClipboard;
};
