#include "unMainForm.h"

#include "unAppMainForm.h"

#include "diEditForm.h"
#include "diSheet.h"
#include "diSheetForm.h"

#include "cuClasses.h"
#include "testFakes.h"
#include "testPortal.h"
#include "pfPortalHotKey.h"
#include "testSheetKeys.h"
#include "testSupport.h"
#include "unGlobal.h"
#include "unSettings.h"
#include "sfGeneralSubForm.h"
#include "sfSettingsForm.h"
#include "cuLocalization.h"
#include "cuStrings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QWheelEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QUrl>
#include <QTimer>
#include <QScopeGuard>
#include <QMenuBar>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <QTemporaryDir>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// A holder whose saves fail until the test lets them succeed.
class TFakeDocument : public TTrayAppDocument {
public:
  using TTrayAppDocument::TTrayAppDocument;
  bool ChangesPending() const override { return Pending; }
  void SaveNow() override {
    ++Saves;
    if (SaveFails)
      throw EException(QStringLiteral("Cannot create file \"QuillnotePortable.qnt\". No space left on device"));
    Pending = false;
  }
  void SaveCopy(const QString &fileName) override { WriteFileBytes(fileName, "<Quillnote/>\r\n"); }
  bool Pending = true;
  bool SaveFails = true;
  int Saves = 0;

protected:
  TPlainDocumentSchemes OpenSchemes(const QString &fileName, TUndoRedo *undoRedo) override {
    return OpenPlainDocument(fileName, undoRedo);
  }
};

class TTestMainForm : public TMainForm {
protected:
  friend class TMainForm;
  using TMainForm::TMainForm;
  std::unique_ptr<TTrayAppDocument> CreateDocument() override {
    TGlobal &global = Global();
    auto document = std::make_unique<TFakeDocument>(
        global.Settings().Sheet(), [&global] { return TDataFiles{global.DataFileName(), global.BackupFileName()}; });
    Document = document.get();
    return document;
  }

public:
  TFakeDocument *Document = nullptr;
};

class MainForm : public ::testing::Test {
protected:
  void SetUp() override {
    FSavedDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", (FDir.path() + QLatin1String("/xdg-data")).toUtf8());
    FGlobal = std::make_unique<TGlobal>(DecideFileLayout(FDir.path() + QLatin1String("/QuillnotePortable")));
    FForm = TMainForm::Create<TTestMainForm>(*FGlobal);
    FForm->show();
  }
  void TearDown() override {
    FForm.reset();
    FGlobal.reset();
    qputenv("XDG_DATA_HOME", FSavedDataHome);
  }
  QString Path(const char *name) { return FDir.path() + QLatin1Char('/') + QLatin1String(name); }
  QStringList Recovered() { return QDir(Path("xdg-data/quillnote")).entryList(QDir::Files); }

  TFakeDesktop FDesktop;
  QTemporaryDir FDir;
  QByteArray FSavedDataHome;
  std::unique_ptr<TGlobal> FGlobal;
  std::unique_ptr<TTestMainForm> FForm;
};

TEST_F(MainForm, CaptionMenuAndActivation) {
  EXPECT_EQ(FForm->windowTitle(), QLatin1String("Quillnote"));
  QStringList bar;
  for (QAction *item : FForm->menuBar()->actions())
    bar.append(item->isSeparator() ? QStringLiteral("|") : item->text());
  // The separator puts "Always on Top" at the bar's right end.
  EXPECT_EQ(bar, QStringList({"&File", "&Edit", "&Service", "&View", "&Help", "|",
                              QStringLiteral("- Always on\u00a0&Top ")}))
      << bar.join(u'|').toStdString();
  const auto items = [this](int menu) {
    QStringList texts;
    for (QAction *item : FForm->menuBar()->actions()[menu]->menu()->actions())
      texts.append(item->isSeparator() ? QStringLiteral("-") : item->text() + (item->isEnabled() ? "" : "*"));
    return texts;
  };
  // Disabled items (*) belong to parts of the program that arrive later; the Edit and View items are the edit
  // form's own actions, enabled by its rules: an empty document has nothing to undo, cut, copy or delete.
  EXPECT_EQ(items(0), QStringList({"&Import from File...", QStringLiteral("&Export to\u00a0File..."), "-",
                                   "Page Set&up...", "&Print...", "Export as P&DF...", "-", "E&xit"}));
  EXPECT_EQ(items(1), QStringList({"&Undo*", "Re&do*", "-", "Cu&t*", "&Copy*", "Copy as Te&xt", "&Paste", "De&lete*",
                                   "-", "&Find...", "Find &Next", "&Replace...", "-", "Select &All"}));
  EXPECT_EQ(items(2), QStringList({"Se&ttings..."}));
  EXPECT_EQ(items(3), QStringList({"&Palette", "-", "&Non-Printing Characters", "-", "Zoom &In", "Zoom &Out",
                                   "&Reset Zoom"}));
  // (A hidden item counts as disabled.)
  EXPECT_EQ(items(4), QStringList({"Contents", "&Online Help", "-", QN_UPDATE_CHECK ? "Check for &Updates" : "Check for &Updates*", "Program Home &Page",
                                   "Program &Forum", "&Contact Developers", "-", "&About"}));
  // A build for a package manager leaves the update check out of the menu.
  QAction *checkUpdates = FForm->findChild<QAction *>(QStringLiteral("HelpCheckUpdates"));
  ASSERT_NE(checkUpdates, nullptr);
  EXPECT_EQ(checkUpdates->isVisible(), bool(QN_UPDATE_CHECK));
  EXPECT_EQ(FForm->menuBar()->actions()[0]->menu()->actions().last()->shortcut(), QKeySequence(u"Ctrl+Q"_qs));
  EXPECT_EQ(FForm->EditFormPlace(), FForm->centralWidget());
  // A later start's request shows the window again.
  FForm->hide();
  ASSERT_TRUE(FDesktop.Instance.Handler);
  FDesktop.Instance.Handler();
  EXPECT_TRUE(FForm->isVisible());
}

TEST_F(MainForm, HelpContentsOpensTheWelcomeNoteAsALocalPageAndReportsWhenNothingOpensIt) {
  QAction *contents = FForm->findChild<QAction *>(QStringLiteral("HelpContents"));
  ASSERT_NE(contents, nullptr);
  contents->trigger();
  ASSERT_EQ(FDesktop.Shell.Calls.size(), 1);
  ASSERT_TRUE(FDesktop.Shell.Calls[0].startsWith(QLatin1String("open /"))) << FDesktop.Shell.Calls[0].toStdString();
  const QString page = FDesktop.Shell.Calls[0].mid(5);
  EXPECT_TRUE(page.endsWith(QLatin1String(".html")));
  EXPECT_TRUE(ReadFileBytes(page).contains("Ctrl+L"));
  EXPECT_TRUE(FDesktop.Ui.Boxes.isEmpty());
  // No application for web pages: the box says which page and why.
  FDesktop.Shell.DocumentResult = {TLaunchStatus::NoAssociation, QStringLiteral("no application is registered")};
  contents->trigger();
  ASSERT_EQ(FDesktop.Ui.Boxes.size(), 1);
  EXPECT_TRUE(FDesktop.Ui.Boxes[0].Text.contains(page));
  EXPECT_TRUE(FDesktop.Ui.Boxes[0].Text.contains(QLatin1String("no application is registered")));
  QFile::remove(page);
}

TEST_F(MainForm, ExportAsPdfWritesTheNoteIntoTheFileChosen) {
  if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
    GTEST_SKIP() << "poppler-utils are not installed";
  FForm->Document->Sheet().DocumentRoot()->SetFocus({.Horizontal = true}, QString(), nullptr, nullptr);
  TypeChars(FForm->Document->Sheet(), QStringLiteral("Printed words"));
  const QString pdf = FDir.filePath(QStringLiteral("note.pdf"));
  FDesktop.Dialogs.Answer = pdf;
  QAction *exportPdf = FForm->menuBar()->actions()[0]->menu()->actions()[5];
  ASSERT_EQ(exportPdf->text(), QLatin1String("Export as P&DF..."));
  exportPdf->trigger();
  ASSERT_EQ(FDesktop.Dialogs.Kinds, QStringList{"save"});
  EXPECT_TRUE(FDesktop.Dialogs.Requests[0].Filter.contains(QLatin1String("*.pdf")));
  EXPECT_TRUE(FDesktop.Ui.Boxes.isEmpty());
  QProcess text;
  text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
  ASSERT_TRUE(text.waitForFinished(60000));
  EXPECT_EQ(QString::fromUtf8(text.readAllStandardOutput()).simplified(), QLatin1String("Printed words"));
}

TEST_F(MainForm, ExitWithAFailedSaveShowsTheErrorAndStaysOpen) {
  FForm->menuBar()->actions()[0]->menu()->actions().last()->trigger();  // File > Exit
  EXPECT_TRUE(FForm->isVisible());
  ASSERT_EQ(FDesktop.Ui.Boxes.size(), 1);
  EXPECT_EQ(FDesktop.Ui.Boxes[0].Text, QLatin1String("Cannot create file \"QuillnotePortable.qnt\". No space left on device."));
  EXPECT_EQ(FDesktop.Ui.Boxes[0].Style, (TMessageBoxStyle{.Icon = TMessageIcon::Error}));
  EXPECT_FALSE(QFile::exists(Path("QuillnotePortable.session")));
  EXPECT_FALSE(QFile::exists(Path("QuillnotePortable.settings")));
  EXPECT_TRUE(Recovered().isEmpty());

  // Once the save works, Exit writes the session and (on a first run) the settings file.
  FForm->Document->SaveFails = false;
  FForm->menuBar()->actions()[0]->menu()->actions().last()->trigger();
  EXPECT_FALSE(FForm->isVisible());
  EXPECT_EQ(FForm->Document->Saves, 2);
  EXPECT_TRUE(ReadFileBytes(Path("QuillnotePortable.session")).contains("StayOnTop=0"));
  EXPECT_TRUE(QFile::exists(Path("QuillnotePortable.settings")));
  EXPECT_TRUE(Recovered().isEmpty());
}

TEST_F(MainForm, ASignalEndsTheProgramAndAFailedSaveGoesToARecoveryFile) {
  TShutdownSignals caught([this](int) { FForm->RequestShutdown(); });
  std::raise(SIGTERM);
  QElapsedTimer timer;
  timer.start();
  while (!FForm->Ended() && timer.elapsed() < 2000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_TRUE(FForm->Ended());
  // The window is left to the end of the process: the display may be going away with the session.
  EXPECT_TRUE(FForm->isVisible());
  EXPECT_TRUE(FDesktop.Ui.Boxes.isEmpty());
  EXPECT_EQ(Recovered(), QStringList{"QuillnotePortableRecovery1.qnt"});
  EXPECT_EQ(ReadFileBytes(Path("xdg-data/quillnote/QuillnotePortableRecovery1.qnt")), QByteArray("<Quillnote/>\r\n"));
  EXPECT_FALSE(QFile::exists(Path("QuillnotePortable.qnt")));  // the data file is never written over
  EXPECT_TRUE(QFile::exists(Path("QuillnotePortable.session")));
  EXPECT_TRUE(QFile::exists(Path("QuillnotePortable.settings")));
}

TEST_F(MainForm, TheEndAskedForWhileTheErrorBoxIsOpenGoesOn) {
  FDesktop.Ui.WhileShown = [this] { FForm->RequestShutdown(); };
  FForm->menuBar()->actions()[0]->menu()->actions().last()->trigger();
  EXPECT_FALSE(FForm->isVisible());
  EXPECT_EQ(FDesktop.Ui.Boxes.size(), 1);
  EXPECT_EQ(Recovered(), QStringList{"QuillnotePortableRecovery1.qnt"});
  EXPECT_TRUE(QFile::exists(Path("QuillnotePortable.session")));
}

TEST_F(MainForm, TheTrayIconNamesTheHotKeyAndTheHotKeyShowsTheWindow) {
  EXPECT_TRUE(FForm->TrayIconShown());
  EXPECT_TRUE(FDesktop.Tray.Shown);
  EXPECT_EQ(FDesktop.Tray.Tip, QStringLiteral("Quillnote (Ctrl+Shift+E)"));
  ASSERT_EQ(FDesktop.Tray.Menu.size(), 3);
  EXPECT_EQ(FDesktop.Tray.Menu[0].Text, QStringLiteral("Quillnote"));
  EXPECT_TRUE(FDesktop.Tray.Menu[0].Default);
  EXPECT_EQ(FDesktop.Tray.Menu[2].Text, QStringLiteral("E&xit"));
  FForm->hide();
  FDesktop.HotKey.Press();
  EXPECT_TRUE(FForm->isVisible());
  FDesktop.HotKey.Press();  // the hotkey only shows
  EXPECT_TRUE(FForm->isVisible());
  // Another program holds the new hotkey: none is registered and the tip says none.
  FDesktop.HotKey.Taken = QStringList{"Alt+F12"};
  FGlobal->Settings().General().HotKey().SetValue(QStringLiteral("Alt+F12"));
  EXPECT_EQ(FForm->RegisteredHotKey(), QString());
  EXPECT_EQ(FDesktop.Tray.Tip, QStringLiteral("Quillnote"));
  FGlobal->Settings().General().HotKey().SetValue(QStringLiteral("Ctrl+Alt+N"));
  EXPECT_EQ(FDesktop.Tray.Tip, QStringLiteral("Quillnote (Ctrl+Alt+N)"));
  FGlobal->Settings().General().ShowByHotKey().SetValue(false);
  EXPECT_EQ(FDesktop.HotKey.Registered, QString());
}

TEST_F(MainForm, CloseButtonMinimizeAndEscHideIntoTheTrayAndTheFirstHideSaysWhereItWent) {
  FForm->close();  // the title bar's close button
  EXPECT_FALSE(FForm->isVisible());
  EXPECT_EQ(FForm->Document->Saves, 0);  // hidden, not closed
  EXPECT_EQ(FDesktop.Tray.Messages, QStringList{"Quillnote|Quillnote lives in the notification area."});
  FDesktop.Tray.Click();
  EXPECT_TRUE(FForm->isVisible());
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(FForm->EditFormPlace(), &esc);
  EXPECT_FALSE(FForm->isVisible());
  EXPECT_EQ(FDesktop.Tray.Messages.size(), 1);  // once
  // Without HideByEsc the key goes on to the controls.
  FForm->ShowMainWindow();
  FGlobal->Settings().General().HideByEsc().SetValue(false);
  QCoreApplication::sendEvent(FForm->EditFormPlace(), &esc);
  EXPECT_TRUE(FForm->isVisible());
  // Without ShowInTray the close button ends the program (here: the close query runs and fails to save).
  FGlobal->Settings().General().ShowInTray().SetValue(false);
  EXPECT_FALSE(FDesktop.Tray.Shown);
  FForm->close();
  EXPECT_EQ(FForm->Document->Saves, 1);
}

TEST_F(MainForm, ATrayClickHidesTheWindowThatWasActiveAMomentAgo) {
  FForm->ShowMainWindow();
  QEvent deactivate(QEvent::ActivationChange);
  QCoreApplication::sendEvent(FForm.get(), &deactivate);  // the click on the icon takes the focus first
  FDesktop.Clock.Advance(300);
  FDesktop.Tray.Click();
  EXPECT_FALSE(FForm->isVisible());
  FDesktop.Tray.Click();
  EXPECT_TRUE(FForm->isVisible());
  QCoreApplication::sendEvent(FForm.get(), &deactivate);
  FDesktop.Clock.Advance(600);  // the user worked elsewhere meanwhile
  FDesktop.Tray.Click();
  EXPECT_TRUE(FForm->isVisible());
}

TEST_F(MainForm, SettingsChangesApplyAtOnceAndAreWritten) {
  const QString settings = Path("QuillnotePortable.settings");
  EXPECT_FALSE(QFile::exists(settings));
  FGlobal->Settings().General().AutoStart().SetValue(true);
  EXPECT_EQ(FDesktop.AutoStart.Entries, QStringList{"QuillnotePortable"});
  EXPECT_TRUE(ReadFileBytes(settings).contains("<AutoStart Value=1/>")) << ReadFileBytes(settings).toStdString();
  FGlobal->Settings().General().AutoStart().SetValue(false);
  EXPECT_TRUE(FDesktop.AutoStart.Entries.isEmpty());
  FGlobal->Settings().General().ShowInTray().SetValue(false);
  EXPECT_FALSE(FForm->TrayIconShown());
  FGlobal->Settings().General().ShowInTray().SetValue(true);
  EXPECT_TRUE(FForm->TrayIconShown());
  // Stay on top: the window manager's above state and the item of the bar.
  FForm->menuBar()->actions().last()->trigger();
  EXPECT_TRUE(FForm->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(FForm->menuBar()->actions().last()->text(), "+ " + LoadString(sidStayOnTop) + " ");
  EXPECT_TRUE(FForm->isVisible());
}

TEST_F(MainForm, AlwaysOnTopStandsAtTheRightEndOfTheMenuBar) {
  FForm->resize(900, 500);
  FForm->show();
  QMenuBar *bar = FForm->menuBar();
  bar->adjustSize();
  const QList<QAction *> items = bar->actions();
  const QRect help = bar->actionGeometry(items[4]);
  const QRect onTop = bar->actionGeometry(items.last());
  ASSERT_FALSE(onTop.isEmpty());
  EXPECT_GT(onTop.left(), help.right() + 100);
  EXPECT_GE(onTop.right(), bar->width() - 12) << onTop.right() << " of " << bar->width();
}

// The dialogs of the program that are shown now.
QWidgetList ShownDialogs() {
  QWidgetList shown;
  for (QWidget *window : QApplication::topLevelWidgets())
    if (window->isVisible() && window->windowType() == Qt::Dialog)
      shown.append(window);
  return shown;
}

TEST_F(MainForm, StayOnTopIsSuspendedWhileADialogOfOursIsShown) {
  FForm->SetStayOnTop(true);
  QWindow *window = FForm->windowHandle();
  ASSERT_NE(window, nullptr);
  const auto above = [&] { return bool(window->flags() & Qt::WindowStaysOnTopHint); };
  EXPECT_TRUE(above());
  // The find and the replace dialog, one after the other and both at once.
  FForm->EditForm()->Action(TEditForm::TFormAction::Find)->trigger();
  const QWidgetList find = ShownDialogs();
  ASSERT_EQ(find.size(), 1);
  EXPECT_FALSE(above());
  EXPECT_TRUE(FForm->StayOnTop());  // the setting stays; only the window system's state is suspended
  FForm->EditForm()->Action(TEditForm::TFormAction::Replace)->trigger();
  find[0]->close();
  EXPECT_EQ(ShownDialogs().size(), 1);
  EXPECT_FALSE(above()) << "the replace dialog is still open";
  for (QWidget *dialog : ShownDialogs())
    dialog->close();
  EXPECT_TRUE(above());
  // A modal box, as the error boxes and the file dialogs are shown (opened without an event loop of its
  // own: a window closed by an earlier test has asked every loop of this process to end).
  QMessageBox box(QMessageBox::Information, QString(), QStringLiteral("text"), QMessageBox::Ok, FForm.get());
  box.open();
  EXPECT_FALSE(above());
  box.accept();
  EXPECT_TRUE(above());
  // Turned off and on again while a dialog is open: applied when it closes.
  FForm->EditForm()->Action(TEditForm::TFormAction::Find)->trigger();
  FForm->SetStayOnTop(false);
  FForm->SetStayOnTop(true);
  EXPECT_FALSE(above());
  for (QWidget *dialog : ShownDialogs())
    dialog->close();
  EXPECT_TRUE(above());
  EXPECT_TRUE(FForm->isVisible());
  // Off: a dialog's end does not put the window on top.
  FForm->SetStayOnTop(false);
  FForm->EditForm()->Action(TEditForm::TFormAction::Find)->trigger();
  for (QWidget *dialog : ShownDialogs())
    dialog->close();
  EXPECT_FALSE(above());
}

TEST_F(MainForm, TheDocumentIsLaidOutForTheSizeTheWindowShowsItAt) {
  // A long document is laid out once: before the window is shown, for the sheet form's client area.
  FForm.reset();
  FForm = TMainForm::Create<TTestMainForm>(*FGlobal);
  const TSheetForm &sheetForm = *FForm->EditForm()->MainSheetForm();
  const int widthBeforeShow = FForm->Document->Sheet().LimitWidth();
  EXPECT_GT(widthBeforeShow, 100);
  FForm->show();
  EXPECT_EQ(sheetForm.viewport()->width(), widthBeforeShow);
  EXPECT_EQ(FForm->Document->Sheet().LimitWidth(), widthBeforeShow);
}

TEST_F(MainForm, DroppedFilesGoToTheFocusedElementOrBeepAndAreNeverMoved) {
  FForm.reset();
  std::unique_ptr<TAppMainForm> form = TMainForm::Create<TAppMainForm>(*FGlobal);
  form->show();
  const QString text = Path("dropped.txt");
  WriteFileBytes(text, "text");
  struct TCase {
    const char *Name;
    QList<QUrl> Urls;
    bool Offered;  // the drag is accepted over the window
  };
  const QString longName = Path("") + QString(4000, u'n');
  QList<QUrl> many;
  for (int i = 0; i < 5000; ++i)
    many.append(QUrl::fromLocalFile(Path("") + QString::number(i)));
  const TCase cases[] = {
      {"a text file", {QUrl::fromLocalFile(text)}, true},
      {"a file beside a web address", {QUrl(QStringLiteral("https://example.org/a.png")), QUrl::fromLocalFile(text)}, true},
      {"a name longer than any file system takes", {QUrl::fromLocalFile(longName)}, true},
      {"five thousand names", many, true},
      {"only a web address", {QUrl(QStringLiteral("https://example.org/a.png"))}, false},
      {"nothing", {}, false},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    QMimeData data;
    data.setUrls(c.Urls);
    const int beeps = FDesktop.Ui.Beeps;
    // A source that proposes to move its files (Shift held in a file manager).
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::ShiftModifier);
    enter.setDropAction(Qt::MoveAction);
    enter.ignore();
    QCoreApplication::sendEvent(form.get(), &enter);
    EXPECT_EQ(enter.isAccepted(), c.Offered);
    if (!c.Offered)
      continue;
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::ShiftModifier);
    drop.setDropAction(Qt::MoveAction);
    QCoreApplication::sendEvent(form.get(), &drop);
    // The document's text takes no files: a beep, and the drop is refused, so the source keeps its files.
    EXPECT_EQ(FDesktop.Ui.Beeps, beeps + 1);
    EXPECT_FALSE(drop.isAccepted());
    EXPECT_TRUE(form->isVisible());
  }
  EXPECT_EQ(ReadFileBytes(text), QByteArray("text"));
  EXPECT_FALSE(form->Document()->ChangesPending());
}

TEST_F(MainForm, AFirstRunFillsTheLowerRightQuarter) {
  const QScreen *screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  const QRect work = screen->availableGeometry();
  const QSize half = screen->geometry().size() / 2;
  EXPECT_EQ(FForm->geometry().size(), half);
  EXPECT_EQ(FForm->geometry().bottomRight(), work.bottomRight());
}

TEST_F(MainForm, WithoutANotificationAreaTheWindowIsNeverHidden) {
  FForm.reset();
  FDesktop.Tray.Available = false;
  FForm = TMainForm::Create<TTestMainForm>(*FGlobal);
  FForm->ShowAtStart();
  EXPECT_FALSE(FForm->TrayIconShown());
  EXPECT_TRUE(FForm->isVisible());
  FForm->close();
  EXPECT_TRUE(FForm->isVisible());
  EXPECT_TRUE(FForm->isMinimized());
  ASSERT_EQ(FDesktop.Ui.Boxes.size(), 1);
  EXPECT_EQ(FDesktop.Ui.Boxes[0].Text,
            QStringLiteral("There is no notification area on this desktop: the window is minimized instead of hidden."));
  FForm->ShowMainWindow();
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(FForm.get(), &esc);
  EXPECT_TRUE(FForm->isVisible());
  EXPECT_EQ(FDesktop.Ui.Boxes.size(), 1);  // said once
  // The area appears: the icon comes.
  FDesktop.Tray.SetAvailable(true);
  EXPECT_TRUE(FForm->TrayIconShown());
  // It goes away while the window is hidden: the window comes back by itself.
  FForm->HideMainWindow();
  EXPECT_FALSE(FForm->isVisible());
  FDesktop.Tray.SetAvailable(false);
  EXPECT_TRUE(FForm->isVisible());
}

TEST_F(MainForm, TheCaptionAndTheTipSayWhenChangesAreNotSaved) {
  FForm->Document->Pending = true;
  QKeyEvent ctrlS(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  QCoreApplication::sendEvent(FForm->EditFormPlace(), &ctrlS);
  EXPECT_EQ(FForm->Document->Saves, 1);
  EXPECT_EQ(FDesktop.Ui.Boxes.size(), 1);
  EXPECT_EQ(FForm->windowTitle(), QStringLiteral("Quillnote - changes are not saved"));
  EXPECT_EQ(FDesktop.Tray.Tip, QStringLiteral("Quillnote (Ctrl+Shift+E) - changes are not saved"));
  // In another language the caption follows at once.
  FGlobal->Settings().General().Language().SetValue(QStringLiteral("DEU"));
  EXPECT_EQ(FForm->windowTitle(), QStringLiteral("Quillnote - \u00c4nderungen sind nicht gespeichert"));
  FGlobal->Settings().General().Language().SetValue(QStringLiteral("ENU"));
}

TEST_F(MainForm, TheSessionManagersRequestSavesEverythingAndTheProgramGoesOn) {
  FForm->Document->SaveFails = false;
  FForm->SaveForSessionEnd();
  EXPECT_EQ(FForm->Document->Saves, 1);
  EXPECT_FALSE(FForm->Document->Pending);
  EXPECT_TRUE(ReadFileBytes(Path("QuillnotePortable.session")).contains("StayOnTop=0"));
  EXPECT_TRUE(QFile::exists(Path("QuillnotePortable.settings")));
  EXPECT_TRUE(FForm->isVisible());
  EXPECT_FALSE(FForm->Ended());
  EXPECT_TRUE(FDesktop.Ui.Boxes.isEmpty());
  // A save that fails then goes to a recovery file, without a box; nothing pending saves nothing.
  FForm->Document->Pending = true;
  FForm->Document->SaveFails = true;
  FForm->SaveForSessionEnd();
  EXPECT_EQ(Recovered(), QStringList{"QuillnotePortableRecovery1.qnt"});
  EXPECT_TRUE(FDesktop.Ui.Boxes.isEmpty());
  EXPECT_FALSE(FForm->Ended());
  FForm->Document->Pending = false;
  FForm->SaveForSessionEnd();
  EXPECT_EQ(FForm->Document->Saves, 2);
}

TEST_F(MainForm, AFailedSaveAtExitSaysSoInTheCaptionAndTheTip) {
  FForm->menuBar()->actions()[0]->menu()->actions().last()->trigger();  // File > Exit
  ASSERT_EQ(FDesktop.Ui.Boxes.size(), 1);
  EXPECT_TRUE(FForm->isVisible());
  EXPECT_EQ(FForm->windowTitle(), QStringLiteral("Quillnote - changes are not saved"));
  EXPECT_EQ(FDesktop.Tray.Tip, QStringLiteral("Quillnote (Ctrl+Shift+E) - changes are not saved"));
}

TEST_F(MainForm, TheViewStateIsWrittenAtEveryEndAndComesBack) {
  QAction *palette = FForm->EditForm()->Action(TEditForm::TFormAction::Palette);
  ASSERT_FALSE(palette->isChecked());  // a first run starts without the palette
  palette->trigger();                  // F4
  ASSERT_TRUE(palette->isChecked());
  // Nothing to save: the view state is written all the same.
  FForm->Document->Pending = false;
  FForm->menuBar()->actions()[0]->menu()->actions().last()->trigger();
  EXPECT_EQ(FForm->Document->Saves, 0);
  const QByteArray session = ReadFileBytes(Path("QuillnotePortable.session"));
  EXPECT_TRUE(session.contains("<Palette Visible=1/>")) << session.toStdString();
  EXPECT_TRUE(session.contains("<Log Height=")) << session.toStdString();
  EXPECT_TRUE(session.contains("<SheetData ")) << session.toStdString();
  FForm.reset();
  FGlobal.reset();
  FGlobal = std::make_unique<TGlobal>(DecideFileLayout(FDir.path() + QLatin1String("/QuillnotePortable")));
  FForm = TMainForm::Create<TTestMainForm>(*FGlobal);
  EXPECT_TRUE(FForm->EditForm()->Action(TEditForm::TFormAction::Palette)->isChecked());
}

}  // namespace

namespace {

// Runs each step on the next settings dialog that is shown modally (a dialog made again after a change of
// language is a new one); each step closes its dialog or has it closed. Polls on the event loop the dialog
// runs, so that the steps run inside exec().
class TSettingsDialogDriver : public QObject {
public:
  explicit TSettingsDialogDriver(std::vector<std::function<void(TSettingsForm &)>> steps) : FSteps(std::move(steps)) {
    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this] {
      auto *form = dynamic_cast<TSettingsForm *>(QApplication::activeModalWidget());
      if (!form || form == FLast || FDone == FSteps.size())
        return;
      FLast = form;
      FSteps[FDone++](*form);
    });
    timer->start(10);
  }
  size_t Done() const { return FDone; }

private:
  std::vector<std::function<void(TSettingsForm &)>> FSteps;
  size_t FDone = 0;
  QPointer<QObject> FLast;  // the next dialog may be made at the same address once this one is gone
};

QAction *SettingsItem(QMainWindow &form) { return form.menuBar()->actions()[2]->menu()->actions()[0]; }

// Tools > Settings, chosen inside a running main loop: once an earlier test ended the program's loop,
// Qt lets no nested loop (the dialog's) run until the main loop is entered again.
void OpenSettings(QMainWindow &form) {
  QTimer::singleShot(0, &form, [&form] {
    SettingsItem(form)->trigger();
    QCoreApplication::exit(0);
  });
  QCoreApplication::exec();
}

QCheckBox *CheckBoxCaptioned(QWidget &form, int textId) {
  for (QCheckBox *box : form.findChildren<QCheckBox *>())
    if (box->text() == LoadString(textId))
      return box;
  return nullptr;
}

}  // namespace

TEST_F(MainForm, ApplyingAnotherLanguageMakesTheDialogAgainInItAndTheMenusFollowAtOnce) {
  QString menuAfterApply, secondCaption;
  TSettingsForm::TPage secondPage = TSettingsForm::TPage::Print;
  TSettingsDialogDriver driver({[&](TSettingsForm &form) {
                                  auto *pages = form.findChild<QTreeWidget *>(u"Pages"_qs);
                                  pages->setCurrentItem(pages->topLevelItem(int(TSettingsForm::TPage::Palette)));
                                  auto *languages = form.findChild<QComboBox *>(u"Language"_qs);
                                  languages->setCurrentIndex(languages->findText(u"Deutsch"_qs));
                                  form.findChild<QPushButton *>(u"Apply"_qs)->click();
                                  menuAfterApply = FForm->menuBar()->actions()[0]->text();
                                },
                                [&](TSettingsForm &form) {
                                  secondCaption = form.windowTitle();
                                  secondPage = form.CurrentPage();
                                  form.findChild<QPushButton *>(u"Cancel"_qs)->click();
                                }});
  OpenSettings(*FForm);
  EXPECT_EQ(driver.Done(), 2u);
  EXPECT_EQ(menuAfterApply, u"&Datei"_qs);
  EXPECT_EQ(secondCaption, u"Einstellungen"_qs);
  EXPECT_EQ(secondPage, TSettingsForm::TPage::General);
  EXPECT_TRUE(ReadFileBytes(Path("QuillnotePortable.settings")).contains("<Language Value=DEU/>"));
  // The dialog's position is kept for the next opening.
  EXPECT_TRUE(FGlobal->SessionFile().Knot().GetKnot(u"SettingsForm"_qs)->HasParam(u"Left"));
  FGlobal->Settings().General().Language().SetValue(u"ENU"_qs);
}

TEST_F(MainForm, CancelAfterChangesLeavesTheSettingsFileUntouchedAndTheWindowIsNotOnTopMeanwhile) {
  FGlobal->Settings().General().HideByEsc().SetValue(false);  // the file now exists
  const QString settings = Path("QuillnotePortable.settings");
  const QByteArray before = ReadFileBytes(settings);
  const QDateTime written = QFileInfo(settings).lastModified();
  FForm->SetStayOnTop(true);
  bool onTopMeanwhile = true;
  TSettingsDialogDriver driver({[&](TSettingsForm &form) {
    onTopMeanwhile = FForm->windowFlags() & Qt::WindowStaysOnTopHint;
    for (int id : {sidShowInTray, sidAutoStart, sidShowHeaders, sidIncreaseWorkspaceHeight, sidSoundsEnabled})
      CheckBoxCaptioned(form, id)->toggle();
    form.findChild<QComboBox *>(u"FontSize"_qs)->setCurrentIndex(2);
    form.findChild<QPushButton *>(u"Cancel"_qs)->click();
  }});
  OpenSettings(*FForm);
  EXPECT_EQ(driver.Done(), 1u);
  EXPECT_FALSE(onTopMeanwhile);
  EXPECT_TRUE(FForm->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(ReadFileBytes(settings), before);
  EXPECT_EQ(QFileInfo(settings).lastModified(), written);
  EXPECT_TRUE(FForm->TrayIconShown());
  EXPECT_TRUE(FDesktop.AutoStart.Entries.isEmpty());
  EXPECT_EQ(FGlobal->Settings().Sheet().FontSize().Value(), 0);
}

TEST_F(MainForm, OkWritesTheAutostartEntryAndTheDialogShowsWhetherItStillExists) {
  TSettingsDialogDriver driver({[&](TSettingsForm &form) {
                                  CheckBoxCaptioned(form, sidAutoStart)->setChecked(true);
                                  form.findChild<QPushButton *>(u"OK"_qs)->click();
                                },
                                [&](TSettingsForm &form) {
                                  EXPECT_FALSE(CheckBoxCaptioned(form, sidAutoStart)->isChecked());
                                  form.findChild<QPushButton *>(u"Cancel"_qs)->click();
                                }});
  OpenSettings(*FForm);
  EXPECT_EQ(FDesktop.AutoStart.Entries, QStringList{u"QuillnotePortable"_qs});
  FDesktop.AutoStart.Entries.clear();  // removed in the desktop's own settings
  OpenSettings(*FForm);
  EXPECT_EQ(driver.Done(), 2u);
}

TEST_F(MainForm, TheHotKeyFieldReportsATakenCombinationAtOnceAndTheTipNamesTheNewOne) {
  FDesktop.HotKey.Taken = {u"Ctrl+Alt+T"_qs};
  QString message, shownAfterRefusal;
  TSettingsDialogDriver driver({[&](TSettingsForm &form) {
    auto *edit = form.findChild<THotKeyEdit *>(u"HotKey"_qs);
    form.findChild<TGeneralSubForm *>()->OfferHotKey(u"Ctrl+Alt+T"_qs);
    auto *label = form.findChild<QLabel *>(u"HotKeyMessage"_qs);
    message = label->isVisible() ? label->text() : QString();
    shownAfterRefusal = edit->keySequence().toString(QKeySequence::PortableText);
    // A combination pressed in the field: only the last chord is kept.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    QApplication::sendEvent(edit, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    QApplication::sendEvent(edit, &release);
    EXPECT_FALSE(label->isVisible());
    EXPECT_EQ(CheckBoxCaptioned(form, sidShowInTray)->parentWidget()->findChildren<QCheckBox *>()[2]->text(),
              FormatString(sidShowByHotKey, {u"Ctrl+Alt+K"_qs}));
    form.findChild<QPushButton *>(u"OK"_qs)->click();
  }});
  OpenSettings(*FForm);
  EXPECT_EQ(driver.Done(), 1u);
  EXPECT_EQ(message, FormatString(sidHotKeyInUse, {u"Ctrl+Alt+T"_qs}));
  EXPECT_EQ(shownAfterRefusal, u"Ctrl+Shift+E"_qs);
  EXPECT_EQ(FForm->RegisteredHotKey(), u"Ctrl+Alt+K"_qs);
  EXPECT_EQ(FDesktop.HotKey.Registered, u"Ctrl+Alt+K"_qs);
  EXPECT_TRUE(FDesktop.Tray.Tip.contains(u"Ctrl+Alt+K"_qs)) << FDesktop.Tray.Tip.toStdString();
  EXPECT_TRUE(ReadFileBytes(Path("QuillnotePortable.settings")).contains("<HotKey Value=Ctrl+Alt+K/>"))
      << ReadFileBytes(Path("QuillnotePortable.settings")).toStdString();
}

// Where the desktop binds shortcuts itself (the portal on Wayland), against a stand-in portal on a private
// session bus: the field hands each combination to the desktop's dialog and shows what the desktop bound;
// OK takes that binding over without a second dialog, Cancel lets it go.
TEST_F(MainForm, WhereTheDesktopBindsShortcutsTheFieldHandsTheChoiceToItsDialogAndShowsWhatItBound) {
  TPrivateSessionBus bus;
  if (bus.Address().isEmpty())
    GTEST_SKIP() << "dbus-daemon is not installed or did not start";
  std::unique_ptr<TStandInPortal> portal = bus.StartPortal();
  ASSERT_TRUE(portal);
  portal->BoundTrigger = u"Ctrl+Shift+E"_qs;
  // The window made again on the portal hotkey, as the program makes it on Wayland.
  FForm.reset();
  std::unique_ptr<TGlobalHotKey> fake =
      InstallGlobalHotKey(std::make_unique<TPortalGlobalHotKey>(bus.Connect(u"client"_qs), 3000));
  const auto restore = qScopeGuard([&] {
    FForm.reset();
    InstallGlobalHotKey(std::move(fake));
  });
  FForm = TMainForm::Create<TTestMainForm>(*FGlobal);
  FForm->show();
  EXPECT_EQ(portal->Calls, QStringList({"CreateSession 1", "BindShortcuts 1 show-window CTRL+SHIFT+e"}));

  QString boundAtOpening, boundAfterChoice, refusal, keptAfterRefusal;
  bool messageAfterChoice = true;
  TSettingsDialogDriver driver({[&](TSettingsForm &form) {
                                  auto *edit = form.findChild<THotKeyEdit *>(u"HotKey"_qs);
                                  auto *bound = form.findChild<QLabel *>(u"HotKeyBound"_qs);
                                  auto *message = form.findChild<QLabel *>(u"HotKeyMessage"_qs);
                                  boundAtOpening = bound->isVisible() ? bound->text() : QString();
                                  // Ctrl+Alt+K pressed in the field; in the desktop's dialog the person
                                  // binds Ctrl+Alt+J instead.
                                  portal->BoundTrigger = u"Ctrl+Alt+J"_qs;
                                  QKeyEvent press(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
                                  QApplication::sendEvent(edit, &press);
                                  QKeyEvent release(QEvent::KeyRelease, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
                                  QApplication::sendEvent(edit, &release);
                                  boundAfterChoice = bound->isVisible() ? bound->text() : QString();
                                  messageAfterChoice = message->isVisible();
                                  // The page for a person to look at: $QN_SCREENSHOTS/settings-hotkey-portal.png.
                                  if (const QString folder = qEnvironmentVariable("QN_SCREENSHOTS"); !folder.isEmpty())
                                    form.grab().save(folder + QLatin1String("/settings-hotkey-portal.png"));
                                  // Cancelled in the desktop's dialog: reported, and the choice before stays.
                                  portal->BindAnswer = 1;
                                  form.findChild<TGeneralSubForm *>()->OfferHotKey(u"Alt+F12"_qs);
                                  refusal = message->isVisible() ? message->text() : QString();
                                  keptAfterRefusal = edit->keySequence().toString(QKeySequence::PortableText);
                                  portal->BindAnswer = 0;
                                  form.findChild<QPushButton *>(u"OK"_qs)->click();
                                },
                                [&](TSettingsForm &form) {
                                  auto *edit = form.findChild<THotKeyEdit *>(u"HotKey"_qs);
                                  QKeyEvent press(QEvent::KeyPress, Qt::Key_L, Qt::ControlModifier | Qt::AltModifier);
                                  QApplication::sendEvent(edit, &press);
                                  form.findChild<QPushButton *>(u"Cancel"_qs)->click();
                                }});
  OpenSettings(*FForm);
  EXPECT_EQ(driver.Done(), 1u);
  EXPECT_EQ(boundAtOpening, FormatString(sidHotKeyBoundByDesktop, {u"Ctrl+Shift+E"_qs}));
  EXPECT_EQ(boundAfterChoice, FormatString(sidHotKeyBoundByDesktop, {u"Ctrl+Alt+J"_qs}));
  EXPECT_FALSE(messageAfterChoice);
  EXPECT_EQ(refusal, FormatString(sidHotKeyNotBound, {u"Alt+F12"_qs}));
  EXPECT_EQ(keptAfterRefusal, u"Ctrl+Alt+K"_qs);
  // OK registered the binding made in the dialog: no further dialog, the old session closed.
  ProcessEventsUntil([&] { return portal->Calls.contains(u"Close 1"_qs); });
  EXPECT_EQ(portal->Calls.mid(2), QStringList({"CreateSession 2", "BindShortcuts 2 show-window CTRL+ALT+k",
                                               "CreateSession 3", "BindShortcuts 3 show-window ALT+F12", "Close 3",
                                               "Close 1"}));
  EXPECT_EQ(FForm->RegisteredHotKey(), u"Ctrl+Alt+K"_qs);
  EXPECT_TRUE(FDesktop.Tray.Tip.contains(u"(Ctrl+Alt+J)"_qs)) << FDesktop.Tray.Tip.toStdString();
  EXPECT_TRUE(ReadFileBytes(Path("QuillnotePortable.settings")).contains("<HotKey Value=Ctrl+Alt+K/>"));
  // The desktop's press of the new binding shows the window.
  FForm->hide();
  portal->Press(2, u"show-window"_qs);
  EXPECT_TRUE(ProcessEventsUntil([&] { return FForm->isVisible(); }));

  // A choice made and then cancelled with the dialog is let go; the registered binding stays.
  const qsizetype before = portal->Calls.size();
  OpenSettings(*FForm);
  EXPECT_EQ(driver.Done(), 2u);
  ProcessEventsUntil([&] { return portal->Calls.size() >= before + 3; });
  EXPECT_EQ(portal->Calls.mid(before), QStringList({"CreateSession 4", "BindShortcuts 4 show-window CTRL+ALT+l",
                                                    "Close 4"}));
  EXPECT_EQ(FForm->RegisteredHotKey(), u"Ctrl+Alt+K"_qs);
  EXPECT_TRUE(ReadFileBytes(Path("QuillnotePortable.settings")).contains("<HotKey Value=Ctrl+Alt+K/>"));
}

TEST_F(MainForm, TheZoomKeysAndCtrlWheelStepThroughTheFontSizesAndAreSaved) {
  QList<QAction *> view = FForm->menuBar()->actions()[3]->menu()->actions();
  QAction *zoomIn = view[4], *zoomOut = view[5], *zoomReset = view[6];
  EXPECT_TRUE(zoomIn->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Plus)));
  EXPECT_EQ(zoomOut->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Minus));
  EXPECT_EQ(zoomReset->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_0));
  TEnumProperty &fontSize = FGlobal->Settings().Sheet().FontSize();
  const QString settings = Path("QuillnotePortable.settings");
  zoomIn->trigger();
  EXPECT_EQ(fontSize.Text(), u"Large"_qs);
  EXPECT_TRUE(ReadFileBytes(settings).contains("<FontSize Value=Large/>")) << ReadFileBytes(settings).toStdString();
  zoomIn->trigger();
  zoomIn->trigger();
  EXPECT_EQ(fontSize.Text(), u"Great"_qs);
  zoomReset->trigger();
  EXPECT_EQ(fontSize.Value(), 0);
  EXPECT_FALSE(ReadFileBytes(settings).contains("FontSize"));
  // Two notches up with Ctrl over the sheet, then one down; without Ctrl the wheel scrolls.
  QWidget *sheet = FForm->EditForm()->MainSheetForm()->viewport();
  const auto wheel = [sheet](int delta, Qt::KeyboardModifiers modifiers) {
    QWheelEvent event(QPointF(10, 10), sheet->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(sheet, &event);
  };
  wheel(240, Qt::ControlModifier);
  EXPECT_EQ(fontSize.Value(), 2);
  wheel(-60, Qt::ControlModifier);
  EXPECT_EQ(fontSize.Value(), 2);
  wheel(-60, Qt::ControlModifier);
  EXPECT_EQ(fontSize.Value(), 1);
  wheel(-120, Qt::NoModifier);
  EXPECT_EQ(fontSize.Value(), 1);
  zoomOut->trigger();
  EXPECT_EQ(fontSize.Value(), 0);
}
