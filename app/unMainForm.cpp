#include "unMainForm.h"

#include "diEditForm.h"
#include "diSheetForm.h"
#include "diSheetInput.h"

#include "baAppCmpns.h"
#include "cuDesktop.h"
#include "cuKnot.h"
#include "cuLocalization.h"
#include "cuStrings.h"
#include "cuUtils.h"
#include "cuWeb.h"
#include "unGlobal.h"
#include "unMenuKeyboard.h"
#include "unSettings.h"
#include "diSheet.h"
#include "diThemes.h"
#include "sfSettingsForm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QScreen>
#include <QTimer>
#include <QWheelEvent>
#include <QProxyStyle>
#include <QWindow>

#include <cstdio>

namespace {

QList<QRect> AvailableAreas() {
  QList<QRect> areas;
  for (const QScreen *screen : QGuiApplication::screens())
    areas.append(screen->availableGeometry());
  return areas;
}

QList<QSize> ScreenSizes() {
  QList<QSize> sizes;
  for (const QScreen *screen : QGuiApplication::screens())
    sizes.append(screen->geometry().size());
  return sizes;
}

}  // namespace

// The window as the placement in the session file sees it: the frame's position and the window's size.
// A stored placement is applied only where the window is seen whole (VisiblePlacement).
class TMainForm::TGeometry : public TFormGeometry {
public:
  explicit TGeometry(QWidget &window) : FWindow(window) {}
  TFormBorderStyle BorderStyle() const override { return TFormBorderStyle::Sizeable; }
  bool HasMaximizeButton() const override { return true; }
  bool IsMaximized() const override { return FWindow.isMaximized(); }
  void Maximize() override { FWindow.setWindowState(FWindow.windowState() | Qt::WindowMaximized); }
  QRect Bounds() const override { return {FWindow.pos(), FWindow.size()}; }  // a maximized window stores no bounds
  void SetBounds(const QRect &bounds) override {
    const QRect placed = VisiblePlacement(bounds, AvailableAreas(), ScreenSizes());
    FWindow.move(placed.topLeft());
    FWindow.resize(placed.size());
  }
  QRect VirtualDesktop() const override {
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->virtualGeometry() : QRect();
  }

private:
  QWidget &FWindow;
};

TMainForm::TMainForm(TGlobal &global) : FGlobal(global) { setObjectName(QStringLiteral("MainForm")); }

QWidget *TMainForm::EditFormPlace() const { return FEditForm; }

TMainForm::~TMainForm() {
  qApp->removeEventFilter(this);
  if (FCreated)
    FGlobal.Settings().RemoveClient(*this);
  Localization().RemoveClient(*this);
  SingleInstance().SetActivationHandler({});
  TrayIcon().SetHandlers({}, {});
  TrayIcon().SetMenu({});
  RemoveTrayIcon();
  GlobalHotKey().SetHandler({});
  FHotKey.Register(QString(), THotKeyRegistration::TUse::Off);
  // The forms let go of the sheets before the document holder frees them.
  if (FEditForm)
    FEditForm->Connect(nullptr, nullptr, nullptr, nullptr);
  FDocument.reset();
}

void TMainForm::FormCreate() {
  FGeometry = std::make_unique<TGeometry>(*this);
  FPlace = std::make_unique<TFormPlace>(FGeometry.get(), objectName());
  FPlace->SetSessionFile(&FGlobal.SessionFile());
  FFirstRun = FGlobal.SessionFile().LoadState() == TLoadState::NotFound;

  // The edit form fills the window: palette strip, the document's sheet form and the log pane.
  FEditForm = new TEditForm(this);
  FEditForm->setObjectName(QStringLiteral("EditFormPlace"));
  setCentralWidget(FEditForm);
  CreateMenus();
  FMenuKeyboard = new TMenuBarKeyboard(*this, *FEditForm->MainSheetForm());
  Localization().AddClient(*this);
  SetCaptions();

  // The placement comes before the document, so that the document is laid out once, for the size its
  // sheet will be shown at. Until the window manager's frame is known the first run's quarter holds the
  // window without it; PlaceFrame fits the frame into it once the window is shown.
  if (const QScreen *screen = QGuiApplication::primaryScreen())
    setGeometry(FirstRunPlacement(screen->availableGeometry(), screen->geometry().size()));
  FPlaceFirstRun = FFirstRun;
  if (!FFirstRun)
    FPlace->FormCreated();

  FDocument = CreateDocument();
  if (FDocument) {
    // The rows the view shows first are laid out at once, the rest of a long document between events: from
    // the row the last session named, or the start. A session from before such names scrolled by y only,
    // which needs every row above laid out.
    std::optional<QString> anchor = QString();
    if (TKnot *place = FPlace->PlaceKnot()) {
      TKnot *sheetData = place->FindChild(QStringLiteral("SheetData"));
      if (sheetData && sheetData->FindParam(u"ViewAnchor"))
        anchor = sheetData->ReadStr(u"ViewAnchor");
      else if (sheetData && sheetData->ReadInt(u"ScreenPosY", 0) != 0)
        anchor = std::nullopt;
    }
    FDocument->Open(SheetSizeWhenShown(), anchor);
    FEditForm->Connect(&FDocument->Scheme(), &FDocument->Sheet(), &FDocument->LogSheet(), &FDocument->LogScheme());
    FDocument->SetStateHandler([this] { UpdateSaveState(); });
    // The focus and scroll position of the document's sheet, as the last save left them.
    if (TKnot *place = FPlace->PlaceKnot()) {
      TKnot *sheetData = place->GetKnot(QStringLiteral("SheetData"));
      FDocument->Sheet().LoadSession(*sheetData);
      FDocument->SetViewStateKnot(sheetData);
    }
  }
  // The palette shown or hidden and the log pane's height, as the last end left them.
  if (TKnot *place = FPlace->PlaceKnot())
    FEditForm->LoadViewState(*place);

  TGeneralSettings &general = FGlobal.Settings().General();
  general.AutoStart().SetValue(SessionAutoStart().Exists(FGlobal.Layout().BaseName));
  FCreated = true;
  FGlobal.Settings().AddClient(*this);

  TrayIcon().SetHandlers([this] { TrayIconClicked(); }, [this] { TrayAreaChanged(); });
  if (general.ShowInTray().Value())
    AddTrayIcon();
  if (TKnot *knot = FPlace->PlaceKnot())
    SetStayOnTop(knot->ReadBool(u"StayOnTop", false));
  else
    SetStayOnTop(false);
  GlobalHotKey().SetHandler([this] { ShowMainWindow(); });
  RegisterShowHotKey(general.HotKey().Value());

  SingleInstance().SetActivationHandler([this] {
    // A notification area restarted behind our back may have lost the icon.
    if (FTrayIconShown) {
      RemoveTrayIcon();
      AddTrayIcon();
    }
    ShowMainWindow();
  });
  qApp->installEventFilter(this);
}

QSize TMainForm::SheetSizeWhenShown() {
  // What showing does first, without showing: parents first, each widget's layout gives its children their
  // sizes, and the resize events that a hidden widget keeps pending let the others (splitters, scroll
  // areas) place theirs. The sheet form's client area is then the one the shown window gives it. A
  // maximized window's size is known only once shown: the sheet then lays the document out again.
  QList<QWidget *> widgets{this};
  for (qsizetype i = 0; i < widgets.size(); ++i) {
    QWidget *widget = widgets[i];
    if (QLayout *layout = widget->layout())
      layout->activate();
    if (widget->testAttribute(Qt::WA_PendingResizeEvent)) {
      widget->setAttribute(Qt::WA_PendingResizeEvent, false);
      QResizeEvent resize(widget->size(), QSize());
      QCoreApplication::sendEvent(widget, &resize);
    }
    for (QObject *child : widget->children())
      if (child->isWidgetType() && !static_cast<QWidget *>(child)->isWindow())
        widgets.append(static_cast<QWidget *>(child));
  }
  return FEditForm->MainSheetForm()->viewport()->size();
}

namespace {
// The desktop's style with one change: it asks the menu bar to honour a separator, which puts the items
// after it at the bar's right end. Owned by the main window, which made its bar before it and so
// destroys the bar first.
class TRightAlignedMenuBarStyle : public QProxyStyle {
public:
  explicit TRightAlignedMenuBarStyle(QObject *owner) { setParent(owner); }
  int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                QStyleHintReturn *returnData) const override {
    if (hint == SH_DrawMenuBarSeparator)
      return 1;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};
}  // namespace

void TMainForm::CreateMenus() {
  QMenuBar *bar = menuBar();
  FFileMenu = bar->addMenu(QString());
  FFileImport = FFileMenu->addAction(QString(), this, [this] {
    if (FDocument)
      FDocument->Import();
  });
  FFileExport = FFileMenu->addAction(QString(), this, [this] {
    if (FDocument)
      FDocument->Export();
  });
  FFileMenu->addSeparator();
  CreatePrintItems();
  FFileMenu->addSeparator();
  FFileExit = FFileMenu->addAction(QString(), this, [this] {
    FForcedClose = true;
    close();
  });
  // As the desktop's programs have it (no palette item takes Q; a global hotkey on it is grabbed first).
  FFileExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

  // The Edit and View items are the edit form's and its sheet form's own actions, which keep their
  // captions ("Undo: %s"), shortcuts and states up to date themselves.
  FEditMenu = bar->addMenu(QString());
  TSheetForm &sheetForm = *FEditForm->MainSheetForm();
  using TCommand = TEditCommand;
  using TForm = TEditForm::TFormAction;
  FEditMenu->addActions({sheetForm.Action(TCommand::Undo), sheetForm.Action(TCommand::Redo)});
  FEditMenu->addSeparator();
  FEditMenu->addActions({sheetForm.Action(TCommand::Cut), sheetForm.Action(TCommand::Copy),
                         sheetForm.Action(TCommand::CopyText), sheetForm.Action(TCommand::Paste),
                         sheetForm.Action(TCommand::Delete)});
  FEditMenu->addSeparator();
  FEditMenu->addActions(
      {FEditForm->Action(TForm::Find), FEditForm->Action(TForm::FindNext), FEditForm->Action(TForm::Replace)});
  FEditMenu->addSeparator();
  FEditMenu->addAction(sheetForm.Action(TCommand::SelectAll));
  FToolsMenu = bar->addMenu(QString());
  FToolsSettings = FToolsMenu->addAction(QString(), this, &TMainForm::ShowSettingsForm);
  FViewMenu = bar->addMenu(QString());
  FViewMenu->addAction(FEditForm->Action(TForm::Palette));
  FViewMenu->addSeparator();
  FViewMenu->addAction(sheetForm.NonPrintingAction());
  FViewMenu->addSeparator();
  // Ctrl+Plus also as Ctrl+= (the same key without Shift on most layouts).
  const std::pair<TZoom, QList<QKeySequence>> zooms[] = {
      {TZoom::In, {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)}},
      {TZoom::Out, {QKeySequence(Qt::CTRL | Qt::Key_Minus)}},
      {TZoom::Reset, {QKeySequence(Qt::CTRL | Qt::Key_0)}}};
  for (const auto &[zoom, keys] : zooms) {
    QAction *item = FViewMenu->addAction(QString(), this, [this, zoom = zoom] { Zoom(zoom); });
    item->setShortcuts(keys);
    FZoomItems[int(zoom)] = item;
  }
  FHelpMenu = bar->addMenu(QString());
  CreateHelpItems();
  // The sixth item of the bar itself, at its right end: the menu bar right-aligns the items after a
  // separator where its style draws menu bar separators.
  bar->setStyle(new TRightAlignedMenuBarStyle(this));
  bar->addSeparator();
  FStayOnTopItem = bar->addAction(QString(), this, [this] { SetStayOnTop(!FStayOnTop); });
  FStayOnTopItem->setObjectName(QStringLiteral("miStayOnTop"));
}

void TMainForm::SetCaptions() {
  UpdateSaveState();
  FFileMenu->setTitle(LoadString(sidMenuFile));
  FFileImport->setText(LoadString(sidFileImport));
  FFileExport->setText(LoadString(sidFileExport));
  FFilePageSetup->setText(LoadString(sidFilePageSetup));
  FFilePrint->setText(LoadString(sidFilePrint));
  FFileExportPdf->setText(LoadString(sidFileExportPdf));
  FFileExit->setText(LoadString(sidFileExit));
  FEditMenu->setTitle(LoadString(sidMenuEdit));
  FToolsMenu->setTitle(LoadString(sidMenuTools));
  FToolsSettings->setText(LoadString(sidToolsSettings));
  FViewMenu->setTitle(LoadString(sidMenuView));
  FZoomItems[int(TZoom::In)]->setText(LoadString(sidViewZoomIn));
  FZoomItems[int(TZoom::Out)]->setText(LoadString(sidViewZoomOut));
  FZoomItems[int(TZoom::Reset)]->setText(LoadString(sidViewZoomReset));
  FHelpMenu->setTitle(LoadString(sidMenuHelp));
  FHelpContents->setText(LoadString(sidHelpContents));
  FHelpOnlineHelp->setText(LoadString(sidHelpOnlineHelp));
  FHelpCheckUpdates->setText(LoadString(sidHelpCheckUpdates));
  FHelpProgramPage->setText(LoadString(sidHelpProgramPage));
  FHelpForum->setText(LoadString(sidHelpForum));
  FHelpSendMessage->setText(LoadString(sidHelpSendMessage));
  FHelpAbout->setText(LoadString(sidHelpAbout));
  FStayOnTopItem->setText((FStayOnTop ? QStringLiteral("+ ") : QStringLiteral("- ")) + LoadString(sidStayOnTop) +
                          QLatin1Char(' '));
  TrayIcon().SetMenu({{.Text = LoadString(sidAppTitle), .Default = true, .Action = [this] { ShowMainWindow(); }},
                      {},
                      {.Text = LoadString(sidFileExit), .Action = [this] { FFileExit->trigger(); }}});
}

void TMainForm::SettingsChanged() {
  const TGeneralSettings &general = FGlobal.Settings().General();
  const QString &baseName = FGlobal.Layout().BaseName;
  TAutoStart &autoStart = SessionAutoStart();
  if (autoStart.Exists(baseName) != general.AutoStart().Value()) {
    if (general.AutoStart().Value())
      autoStart.Create(baseName, QCoreApplication::applicationFilePath());
    else
      autoStart.Remove(baseName);
  }
  if (general.ShowInTray().Value() != FTrayIconShown) {
    if (general.ShowInTray().Value())
      AddTrayIcon();
    else
      RemoveTrayIcon();
  }
  RegisterShowHotKey(general.HotKey().Value());
  if (FDocument)
    FDocument->SaveIfRenamed();
  // The close entry of a system menu has no counterpart here: the window manager's close button always
  // asks the window, which decides by the same settings.
  FGlobal.SaveSettings();
}

void TMainForm::ShowSettingsForm() {
  // The person may have removed the autostart entry in the desktop's own settings meanwhile.
  TGeneralSettings &general = FGlobal.Settings().General();
  general.AutoStart().SetValue(SessionAutoStart().Exists(FGlobal.Layout().BaseName));
  const TSettingsSources sources{.ThemeNames = TSheetTheme::ThemeNames(),
                                 .ProbeHotKey = [this](const QString &text) { return FHotKey.Probe(text); },
                                 .ChooseHotKey = [this](const QString &text) { return FHotKey.Choose(text); },
                                 .DesktopHotKey = GlobalHotKey().BoundTrigger(),
                                 .OpenThemesPage = [this] { FWebCommands->OpenResourcePage(QStringLiteral("ThemesPage")); }};
  ShowSettings(this, FGlobal.Settings(), sources, &FGlobal.SessionFile());
  // A binding the desktop's dialog made for a hotkey that was not applied is let go.
  FHotKey.DropChoice();
}

void TMainForm::Zoom(TZoom zoom) {
  TEnumProperty &fontSize = FGlobal.Settings().Sheet().FontSize();
  fontSize.SetValue(ZoomedFontSize(fontSize.Value(), zoom));
}

TSaveHealth TMainForm::SaveHealth() const {
  return FDocument && FDocument->SaveFailing() ? TSaveHealth::Failing : TSaveHealth::Saving;
}

QString TMainForm::GetTrayTip() const { return TrayTip(LoadString(sidAppTitle), FHotKey.Shown(), SaveHealth()); }

void TMainForm::UpdateSaveState() {
  if (FSessionEnding)
    return;
  setWindowTitle(WindowCaption(LoadString(sidAppTitle), SaveHealth()));
  if (FTrayIconShown)
    TrayIcon().SetTip(GetTrayTip());
}

void TMainForm::AddTrayIcon() {
  if (!FTrayIconShown)
    FTrayIconShown = TrayIcon().Add(GetTrayTip());
}

void TMainForm::RemoveTrayIcon() {
  if (!FTrayIconShown)
    return;
  TrayIcon().Remove();
  FTrayIconShown = false;
}

void TMainForm::TrayAreaChanged() {
  // A notification area that went away took the icon along; one that came (back) gets it again.
  FTrayIconShown = false;
  if (FGlobal.Settings().General().ShowInTray().Value())
    AddTrayIcon();
  // Hidden with no icon left to bring it back, the window comes back by itself.
  if (!FTrayIconShown && !isVisible() && FCreated)
    ShowMainWindow();
}

void TMainForm::RegisterShowHotKey(const QString &text) {
  using TUse = THotKeyRegistration::TUse;
  const TUse use = FGlobal.Settings().General().ShowByHotKey().Value() ? TUse::On : TUse::Off;
  if (FHotKey.Register(text, use) && FTrayIconShown)
    TrayIcon().SetTip(GetTrayTip());
}

void TMainForm::SetStayOnTop(bool stayOnTop) {
  FStayOnTop = stayOnTop;
  ApplyStayOnTop();
  FStayOnTopItem->setText((FStayOnTop ? QStringLiteral("+ ") : QStringLiteral("- ")) + LoadString(sidStayOnTop) +
                          QLatin1Char(' '));
}

void TMainForm::ApplyStayOnTop() {
  const bool above = FStayOnTop && !FDialogShown;
  if (bool(windowFlags() & Qt::WindowStaysOnTopHint) == above)
    return;
  // The window system's state changes in place: setting the widget's flags would recreate the native
  // window, which unmaps it and loses the frame's place.
  const Qt::WindowFlags flags = above ? windowFlags() | Qt::WindowStaysOnTopHint : windowFlags() & ~Qt::WindowStaysOnTopHint;
  overrideWindowFlags(flags);
  if (QWindow *window = windowHandle())
    window->setFlags(flags);
}

void TMainForm::DialogShownOrHidden(QWidget *dialog, bool shown) {
  // Any dialog of ours (message boxes, file dialogs, find and replace) counts while it is visible; the one
  // that is just being shown may not count as visible yet.
  bool any = shown;
  for (QWidget *window : QApplication::topLevelWidgets())
    if (window != dialog && window != this && window->isVisible() && window->windowType() == Qt::Dialog)
      any = true;
  if (any == FDialogShown)
    return;
  FDialogShown = any;
  ApplyStayOnTop();
}

void TMainForm::ShowMainWindow() {
  if (isMinimized())
    setWindowState(windowState() & ~Qt::WindowMinimized);
  // A window the window system took away (another workspace, an unmap) is shown afresh. One that was shown
  // but not mapped yet (a second start asking right after the first run's show) is left to the window
  // manager: withdrawing it while its map request is pending can leave it unmapped for good.
  if (isVisible() && windowHandle() && !windowHandle()->isExposed() && FExposedSinceShown)
    hide();
  show();
  raise();
  activateWindow();
  KeepFrameOnScreen();
}

void TMainForm::ShowAtStart() {
  // Later runs with the tray icon start hidden in the notification area; a first run, a window without
  // the icon, or a desktop without a notification area, shows it.
  if (!FFirstRun && FTrayIconShown)
    return;
  show();
  KeepFrameOnScreen();
}

void TMainForm::KeepFrameOnScreen() {
  // The window manager adds its frame once the window is mapped, and how long that takes depends on the
  // machine; until then the frame is unknown (no margins). The check waits for it, up to FrameWaitMs (a
  // desktop without a window manager never frames the window: it is then checked as it stands).
  FFrameWait.start();
  if (!FFrameTimer) {
    FFrameTimer = new QTimer(this);
    FFrameTimer->setInterval(FramePollMs);
    connect(FFrameTimer, &QTimer::timeout, this, [this] {
      const bool framed = windowHandle() && !windowHandle()->frameMargins().isNull();
      if (!isVisible() || (!framed && FFrameWait.elapsed() < FrameWaitMs))
        return;
      FFrameTimer->stop();
      PlaceFrame();
    });
  }
  FFrameTimer->start();
}

void TMainForm::PlaceFrame() {
  const QRect frame = frameGeometry();
  QRect placed;
  if (FPlaceFirstRun) {
    // The first run's quarter of the screen is the frame's, title bar and borders included.
    FPlaceFirstRun = false;
    if (const QScreen *screen = QGuiApplication::primaryScreen())
      placed = FirstRunPlacement(screen->availableGeometry(), screen->geometry().size());
  }
  if (placed.isEmpty())
    placed = VisiblePlacement(frame, AvailableAreas(), ScreenSizes());
  if (placed == frame)
    return;
  const QSize frameExtra = frame.size() - size();
  move(placed.topLeft());
  resize(placed.size() - frameExtra);
}

void TMainForm::HideMainWindow() {
  if (!FTrayIconShown) {
    // Nothing would bring a hidden window back: it is minimized, and a first run says once why.
    showMinimized();
    if (FFirstRun && !FNoticeShown && !TrayIcon().IsAvailable()) {
      FNoticeShown = true;
      ShowMessageBox(LoadString(sidNoNotificationArea), {}, {.Icon = TMessageIcon::Information});
    }
    return;
  }
  hide();
  if (FFirstRun && !FNoticeShown) {
    FNoticeShown = true;
    // An English text in every language, as the notification area's own notices of other programs are.
    TrayIcon().ShowMessage(LoadString(sidAppTitle),
                           QStringLiteral("%1 lives in the notification area.").arg(LoadString(sidAppTitle)));
  }
}

THideOptions TMainForm::HideOptions() const {
  const TGeneralSettings &general = FGlobal.Settings().General();
  return {.ShowInTray = general.ShowInTray().Value(),
          .HideByEsc = general.HideByEsc().Value(),
          .HideToTrayByMinimizeButton = general.HideToTrayByMinimizeButton().Value(),
          .TrayAvailable = FTrayIconShown};
}

bool TMainForm::Answer(THideRequest request) {
  switch (AnswerHideRequest(request, HideOptions())) {
  case THideAnswer::Default:
    return false;
  case THideAnswer::Hide:
    HideMainWindow();
    return true;
  case THideAnswer::Minimize:
    if (!isMinimized())
      HideMainWindow();  // minimizes, with the first run's notice
    return true;
  }
  return false;
}

void TMainForm::TrayIconClicked() {
  TTrayClickState state;
  state.Visible = isVisible();
  state.Minimized = isMinimized();
  state.ModalOpen = QApplication::activeModalWidget() != nullptr;
  state.Active = isActiveWindow();
  state.MsSinceDeactivated = FDeactivatedAt < 0 ? -1 : Clock().NowMs() - FDeactivatedAt;
  if (TrayClickHides(state))
    HideMainWindow();
  else
    ShowMainWindow();
}

bool TMainForm::FilesDropped(const QStringList &fileNames) {
  if (FDocument && FDocument->DropFiles(fileNames)) {
    ShowMainWindow();
    return true;
  }
  UserInterface().Beep();
  return false;
}

void TMainForm::changeEvent(QEvent *event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && !isActiveWindow())
    FDeactivatedAt = Clock().NowMs();
  if (event->type() == QEvent::WindowStateChange && isMinimized() && isVisible() &&
      AnswerHideRequest(THideRequest::MinimizeButton, HideOptions()) == THideAnswer::Hide)
    // Not inside the state change itself: the window manager is still minimizing the window.
    QTimer::singleShot(0, this, [this] {
      setWindowState(windowState() & ~Qt::WindowMinimized);
      HideMainWindow();
    });
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event) {
  if (watched == windowHandle()) {
    if (event->type() == QEvent::Expose && windowHandle()->isExposed())
      FExposedSinceShown = true;
    else if (event->type() == QEvent::Hide)
      FExposedSinceShown = false;
  }
  // While a dialog of ours is open the window does not stay on top, so that it cannot cover the dialog.
  if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && watched->isWidgetType()) {
    auto *widget = static_cast<QWidget *>(watched);
    if (widget->isWindow() && widget != this && widget->windowType() == Qt::Dialog)
      DialogShownOrHidden(widget, event->type() == QEvent::Show);
  }
  // Ctrl+wheel zooms, a step per notch (finer wheels add up their eighths of a degree).
  if (event->type() == QEvent::Wheel && watched->isWidgetType() && static_cast<QWidget *>(watched)->window() == this) {
    const auto *wheel = static_cast<QWheelEvent *>(event);
    if (wheel->modifiers() & Qt::ControlModifier) {
      FZoomWheel += wheel->angleDelta().y();
      for (; FZoomWheel >= 120; FZoomWheel -= 120)
        Zoom(TZoom::In);
      for (; FZoomWheel <= -120; FZoomWheel += 120)
        Zoom(TZoom::Out);
      return true;
    }
  }
  // The window sees keys before its controls do.
  if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
      static_cast<QWidget *>(watched)->window() == this) {
    const auto *key = static_cast<QKeyEvent *>(event);
    // Esc in the menu bar or a menu closes them and gives the keyboard back; it never hides the window.
    if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && !FMenuKeyboard->OwnsKey(watched) &&
        Answer(THideRequest::Esc))
      return true;
    // Ctrl+S, whatever other modifiers are held.
    if (key->key() == Qt::Key_S && (key->modifiers() & Qt::ControlModifier)) {
      if (FDocument)
        FDocument->SaveByUser();
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void TMainForm::RequestShutdown() {
  FForced = true;
  if (FInCloseQuery) {
    // The close query waits in its error box; closing the box lets it go on to the recovery file.
    if (QWidget *modal = QApplication::activeModalWidget())
      modal->close();
    return;
  }
  if (FClosed)
    return;
  SaveForSessionEnd();
  FClosed = true;
  QCoreApplication::exit(0);
}

void TMainForm::SaveForSessionEnd() {
  // The display may be gone: no wait cursor, and the caption and the tray tip are left as they are.
  TCursorlessWait cursorless;
  FSessionEnding = true;
  const auto ended = qScopeGuard([this] { FSessionEnding = false; });
  if (FDocument && FDocument->Opened() && FDocument->NeedsSave()) {
    try {
      FDocument->SaveAtExit();
    } catch (const EException &e) {
      SaveRecoveryCopy(e.Message());
    }
  }
  WriteSessionState();
}

void TMainForm::closeEvent(QCloseEvent *event) {
  // The close button of the title bar hides the window while it lives in the notification area; File >
  // Exit and the end asked for from outside close it for real.
  if (!FClosed && !FForced && !FForcedClose && Answer(THideRequest::CloseButton)) {
    event->ignore();
    return;
  }
  FForcedClose = false;
  if (!FClosed) {
    if (FInCloseQuery || !CloseQuery()) {
      event->ignore();
      return;
    }
    FClosed = true;
  }
  event->accept();
  QCoreApplication::exit(0);
}

bool TMainForm::CloseQuery() {
  FInCloseQuery = true;
  const auto done = qScopeGuard([this] { FInCloseQuery = false; });
  if (FDocument && FDocument->Opened() && FDocument->NeedsSave()) {
    try {
      FDocument->SaveAtExit();
    } catch (const EException &e) {
      if (!FForced) {
        ShowMessageBox(e.Message(), {}, {.Icon = TMessageIcon::Error});
        // The end may have been asked for from outside while the box was open.
        if (!FForced)
          return false;
      }
      SaveRecoveryCopy(e.Message());
    }
  }
  WriteSessionState();
  return true;
}

void TMainForm::WriteSessionState() {
  FPlace->FormCloseQuery();
  if (FCreated)
    if (TKnot *knot = FPlace->PlaceKnot()) {
      knot->WriteBool(QStringLiteral("StayOnTop"), FStayOnTop);
      FEditForm->SaveViewState(*knot);
      // The caret and the scroll position also when nothing was saved since they moved.
      if (FDocument && FDocument->Opened())
        FDocument->Sheet().SaveSession(*knot->GetKnot(QStringLiteral("SheetData")));
    }
  FGlobal.SaveSessionFile();
  if (FGlobal.SettingsModified())
    FGlobal.SaveSettings();
}

void TMainForm::SaveRecoveryCopy(const QString &saveError) {
  // The session is ending and nobody may be there to read a box: the outcome goes to the error stream.
  const QByteArray reason = saveError.toLocal8Bit();
  try {
    const QString path = WriteRecoveryFile(*FDocument, FGlobal.Layout().BaseName);
    std::fprintf(stderr, "Quillnote: the document could not be saved (%s); it was written to %s\n", reason.constData(),
                 path.toLocal8Bit().constData());
  } catch (const EException &e) {
    std::fprintf(stderr, "Quillnote: the document could not be saved (%s), nor a recovery copy (%s)\n",
                 reason.constData(), e.Message().toLocal8Bit().constData());
  }
}
