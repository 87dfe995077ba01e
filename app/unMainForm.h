// The main window: the program's only top-level window. It carries the menu bar, the place of the edit
// form, the tray icon and the hotkey, owns the document holder, hides into the notification area and comes
// back from there, follows the settings and ends the program in order in its close query. Its decisions
// live in unWindowRules and in the holder; this class connects them to Qt and the desktop services.
#pragma once

#include "cuClasses.h"
#include "cuLocalization.h"
#include "cuProps.h"
#include "diPrintDialogs.h"
#include "unTrayAppDocument.h"
#include "unWindowRules.h"

#include <QElapsedTimer>
#include <QMainWindow>

#include <memory>

class QAction;
class QMenu;
class QTimer;
class TEditForm;
class TFormPlace;
class TGlobal;
class TMenuBarKeyboard;
class TWebCommands;

class TMainForm : public QMainWindow, private TLanguageClient, private TPropertyClient {
  Q_OBJECT

public:
  ~TMainForm() override;

  // Creates a window of class T and runs the creation steps, which call T's own virtual operations
  // (so they cannot run in a constructor). TMainForm itself is abstract: a program derives from it.
  // A data file that cannot be read raises EException; the window is then freed without writing anything.
  template <class T> static std::unique_ptr<T> Create(TGlobal &global) {
    std::unique_ptr<T> form(new T(global));
    form->FormCreate();
    return form;
  }

  // Shows the window, also when it was hidden, minimized or unmapped behind the program's back, and
  // brings it to the front (through the window manager's activation).
  void ShowMainWindow();
  // Hides the window into the notification area; the first hide of a first run shows the notice once.
  // Where there is no notification area the window is minimized instead (the first run says once why).
  void HideMainWindow();
  // Shows the window at start unless it starts hidden in the notification area.
  void ShowAtStart();
  // The end asked for from outside (a signal): SaveForSessionEnd, then the message loop ends; the window
  // is left alone (the display may be going away at the same moment). A close query already running (its
  // error box open) goes on to the recovery file instead and closes the window.
  void RequestShutdown();
  // What every end of the program writes, for an end that may come at any moment (the session manager's
  // request to save, a signal, the display connection lost): the pending changes, or a recovery file when
  // they cannot be saved (no box: nobody may be there to read it), the session state with the session
  // file, and the settings file when the settings changed. No window system call; safe to repeat.
  void SaveForSessionEnd();
  // The program's end went through: the loop was told to end and the window only waits to be destroyed.
  bool Ended() const { return FClosed; }

  bool Created() const { return FCreated; }
  bool StayOnTop() const { return FStayOnTop; }
  void SetStayOnTop(bool stayOnTop);
  bool TrayIconShown() const { return FTrayIconShown; }
  const QString &RegisteredHotKey() const { return FHotKey.Registered(); }
  TTrayAppDocument *Document() const { return FDocument.get(); }
  // The tray tip: the title with the registered hotkey, and the note while saves fail.
  virtual QString GetTrayTip() const;
  // The place the edit form will fill; until it exists, an empty widget in the middle of the window.
  QWidget *EditFormPlace() const;
  TEditForm *EditForm() const { return FEditForm; }

  // The left click on the tray icon: hides the window when it had the focus just now, else shows it.
  void TrayIconClicked();
  // Files dropped on the window: to the document's focused element, else a beep. True when it took them.
  bool FilesDropped(const QStringList &fileNames);

protected:
  explicit TMainForm(TGlobal &global);

  // The holder of the document, not opened yet.
  virtual std::unique_ptr<TTrayAppDocument> CreateDocument() = 0;
  void closeEvent(QCloseEvent *event) override;
  void changeEvent(QEvent *event) override;
  // Esc and Ctrl+S in any widget of the window, before the widget sees them.
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  class TGeometry;

  void FormCreate();
  void CreateMenus();
  // The client size of the document's sheet form once the window is shown at its present geometry.
  QSize SheetSizeWhenShown();
  // The close query: saves pending changes and writes the view state, the session file and, when needed,
  // the settings file. False keeps the window open (only when File > Exit could not save the document).
  bool CloseQuery();
  void SaveRecoveryCopy(const QString &saveError);
  // The session state at every end: the placement, "StayOnTop", the edit form's view state and the
  // document sheet's caret and scroll position, into the session file; then the settings when modified.
  void WriteSessionState();
  void SetCaptions();
  // Failing while the document's saves fail (the caption and the tray tip then say the changes are not saved).
  TSaveHealth SaveHealth() const;
  void LanguageChanged() override { SetCaptions(); }
  void PropertyChanged(TProperty &) override { SettingsChanged(); }
  // After every settings change: the autostart entry, the tray icon, the hotkey, a save under a new data
  // file name, and the settings file written.
  void SettingsChanged();
  // Tools > Settings.
  void ShowSettingsForm();
  // The zoom keys: a step through the sheet's font sizes, saved like the settings dialog's choice.
  void Zoom(TZoom zoom);
  void AddTrayIcon();
  void RemoveTrayIcon();
  void TrayAreaChanged();
  // The window system's above state: StayOnTop, suspended while a dialog of ours is shown.
  void ApplyStayOnTop();
  void DialogShownOrHidden(QWidget *dialog, bool shown);
  void RegisterShowHotKey(const QString &text);
  // Moves and shrinks the window, frame included, onto a screen once the window manager framed it (on a
  // first run: the frame into the lower right quarter).
  void KeepFrameOnScreen();
  void PlaceFrame();
  static constexpr int FramePollMs = 50;
  static constexpr int FrameWaitMs = 3000;
  // The caption and the tray tip follow the document's save state.
  void UpdateSaveState();
  THideOptions HideOptions() const;
  // Carries out what a hiding request answered; false for Default (the window's own handling goes on).
  bool Answer(THideRequest request);

  TGlobal &FGlobal;
  std::unique_ptr<TTrayAppDocument> FDocument;
  std::unique_ptr<TGeometry> FGeometry;
  std::unique_ptr<TFormPlace> FPlace;
  THotKeyRegistration FHotKey;
  TEditForm *FEditForm = nullptr;  // a child widget: Qt's parent ownership
  TMenuBarKeyboard *FMenuKeyboard = nullptr;  // a child object: Qt's parent ownership
  QMenu *FFileMenu = nullptr, *FEditMenu = nullptr, *FToolsMenu = nullptr, *FViewMenu = nullptr,
        *FHelpMenu = nullptr;
  QAction *FFileImport = nullptr, *FFileExport = nullptr, *FFilePageSetup = nullptr, *FFilePrint = nullptr,
          *FFileExit = nullptr;
  // File > Page Setup, Print and Export as PDF (unMainFormPrint.cpp).
  void CreatePrintItems();
  QAction *FFileExportPdf = nullptr;
  std::unique_ptr<TPrintCommands> FPrintCommands;
  // The Help menu (unMainFormHelp.cpp): Contents, the web commands through the feed, and About.
  void CreateHelpItems();
  void ShowHelpContents();
  TWebCommands *FWebCommands = nullptr;  // a child object: Qt's parent ownership
  QAction *FHelpContents = nullptr;
  QAction *FToolsSettings = nullptr, *FHelpOnlineHelp = nullptr, *FHelpCheckUpdates = nullptr,
          *FHelpProgramPage = nullptr, *FHelpForum = nullptr, *FHelpSendMessage = nullptr, *FHelpAbout = nullptr;
  QAction *FStayOnTopItem = nullptr;
  QAction *FZoomItems[3] = {};  // View > Zoom In, Zoom Out, Reset Zoom, by TZoom
  int FZoomWheel = 0;  // the Ctrl+wheel turn not yet zoomed, in eighths of a degree
  // The Edit and View items with the string ids of their captions, in menu order.
  bool FCreated = false;
  bool FFirstRun = false;
  bool FPlaceFirstRun = false;  // the first run's quarter still waits for the frame
  QTimer *FFrameTimer = nullptr;  // a child: Qt's parent ownership
  QElapsedTimer FFrameWait;
  bool FTrayIconShown = false;
  bool FStayOnTop = false;
  bool FDialogShown = false;   // a dialog of ours is visible: the window does not stay on top meanwhile
  bool FExposedSinceShown = false;  // the window system showed the window since it was last shown
  bool FNoticeShown = false;   // the first-run notice (balloon, or why there is none) was shown
  qint64 FDeactivatedAt = -1;  // Clock() time the window last lost the focus; -1: never
  bool FForced = false;        // the end was asked for from outside
  bool FForcedClose = false;   // File > Exit: this close ends the program; any other is the close button
  bool FInCloseQuery = false;
  bool FSessionEnding = false;  // SaveForSessionEnd runs: no window system call
  bool FClosed = false;        // the close query succeeded; the window only waits to be destroyed
};
