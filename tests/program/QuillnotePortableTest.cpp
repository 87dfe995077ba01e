// Starts copies of the built program on an X server of the test's own (Xvfb, which picks a free display)
// and checks what a user sees and what lands on disk: one instance per program file, the second start
// bringing the first window back and writing nothing, and the files written at the end.
#include "testSupport.h"
#include "testXServer.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int StartTimeout = 20000;  // the sanitizer build starts slowly

// Everything in a folder with size and modification time, to tell whether anything was written there.
QStringList Snapshot(const QString &folder) {
  QStringList entries;
  QDir dir(folder);
  for (const QFileInfo &info : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name))
    entries << QStringLiteral("%1 %2 %3").arg(info.fileName()).arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch());
  return entries;
}

class ProgramOnX : public ::testing::Test {
protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("xwininfo")).isEmpty())
      GTEST_SKIP() << "Xvfb, xdotool or xwininfo is not installed";
    FServer = std::make_unique<TXServer>();
    ASSERT_FALSE(FServer->Display().isEmpty()) << "Xvfb did not start";
    ASSERT_TRUE(FArea.isValid());
    ::chmod(FArea.path().toUtf8().constData(), 0755);  // an unprivileged user must reach the folders in it
  }

  // A new folder in the test area (0755) holding a copy of the program.
  QString ProgramCopy(const QString &name) {
    const QString folder = FArea.path() + QLatin1Char('/') + name;
    EXPECT_TRUE(QDir().mkpath(folder));
    const QString program = folder + QLatin1String("/QuillnotePortable");
    EXPECT_TRUE(QFile::copy(QStringLiteral(QN_PROGRAM_PATH), program));
    return program;
  }
  QString Folder(const QString &name) {
    const QString folder = FArea.path() + QLatin1Char('/') + name;
    QDir().mkpath(folder);
    return folder;
  }

  // The environment of a program start: this display, Qt choosing its platform itself, the C locale,
  // and private homes, so that nothing outside the test area is read or written.
  QProcessEnvironment Environment(const QString &home) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), FServer->Display());
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("LANGUAGE"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C"));
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QLatin1String("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QLatin1String("/data"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QLatin1String("/runtime"));
    QDir().mkpath(home + QLatin1String("/runtime"));
    ::chmod((home + QLatin1String("/runtime")).toUtf8().constData(), 0700);
    return environment;
  }

  std::unique_ptr<QProcess> Start(const QString &program, const QProcessEnvironment &environment,
                                  const std::function<void()> &inChild = {}) {
    auto process = std::make_unique<QProcess>();
    process->setProgram(program);
    process->setProcessEnvironment(environment);
    process->setWorkingDirectory(FArea.path());
    if (inChild)
      process->setChildProcessModifier(inChild);
    process->start();
    EXPECT_TRUE(process->waitForStarted(5000)) << program.toStdString();
    return process;
  }

  // Output of an X tool on this display.
  QString Tool(const QString &tool, const QStringList &arguments, int timeout = 5000) {
    return FServer->Tool(tool, arguments, timeout);
  }

  // The visible window captioned "Quillnote" of that process, waiting for it; empty when none came.
  QString WindowOf(const QProcess &process) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < StartTimeout) {
      const QString found = Tool(QStringLiteral("xdotool"), {"search", "--all", "--onlyvisible", "--pid",
                                                             QString::number(process.processId()), "--name", "^Quillnote$"});
      if (!found.isEmpty())
        return found.section(QLatin1Char('\n'), 0, 0);
      if (process.state() != QProcess::Running)
        return {};
      QThread::msleep(100);
    }
    return {};
  }

  bool IsViewable(const QString &window) {
    return Tool(QStringLiteral("xwininfo"), {"-id", window}).contains(QLatin1String("Map State: IsViewable"));
  }

  // Waits up to `ms` for `condition`.
  static bool Eventually(const std::function<bool()> &condition, int ms = 3000) {
    return TXServer::Eventually(condition, ms);
  }

  // SIGTERM, then the orderly end: exit code 0.
  static void Terminate(QProcess &process) {
    ::kill(pid_t(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(StartTimeout));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  }

  std::unique_ptr<TXServer> FServer;
  QTemporaryDir FArea;
};

TEST_F(ProgramOnX, OneInstancePerProgramFile) {
  const QString program = ProgramCopy(QStringLiteral("first"));
  const QString folder = QFileInfo(program).absolutePath();
  const QString home = Folder(QStringLiteral("home"));
  const QProcessEnvironment environment = Environment(home);

  auto first = Start(program, environment);
  const QString window = WindowOf(*first);
  ASSERT_FALSE(window.isEmpty()) << first->readAllStandardError().toStdString();

  // Hidden: the second start must bring it back.
  Tool(QStringLiteral("xdotool"), {"windowunmap", "--sync", window});
  ASSERT_FALSE(IsViewable(window));
  const QStringList before = Snapshot(folder) + Snapshot(home + QLatin1String("/config")) + Snapshot(home + QLatin1String("/data"));

  QElapsedTimer timer;
  timer.start();
  auto second = Start(program, environment);
  ASSERT_TRUE(second->waitForFinished(2000)) << "the second start did not end within two seconds";
  EXPECT_LT(timer.elapsed(), 2000);
  EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second->exitCode(), 0) << second->readAllStandardError().toStdString();
  EXPECT_EQ(Snapshot(folder) + Snapshot(home + QLatin1String("/config")) + Snapshot(home + QLatin1String("/data")), before);

  EXPECT_TRUE(Eventually([&] { return IsViewable(window); })) << "the first window was not mapped again";
  EXPECT_TRUE(Eventually([&] { return Tool(QStringLiteral("xdotool"), {"getwindowfocus"}) == window; }))
      << "the first window did not get the focus";

  // A copy in another folder is an instance of its own, beside the first.
  const QString otherProgram = ProgramCopy(QStringLiteral("second"));
  auto other = Start(otherProgram, environment);
  EXPECT_FALSE(WindowOf(*other).isEmpty());
  EXPECT_EQ(first->state(), QProcess::Running);

  // The orderly end writes the settings (the default language of a C locale) and the session.
  Terminate(*first);
  const QByteArray settings = ReadFileBytes(folder + QLatin1String("/QuillnotePortable.settings"));
  EXPECT_TRUE(settings.contains("<Language Value=ENU/>")) << settings.toStdString();
  EXPECT_TRUE(QFile::exists(folder + QLatin1String("/QuillnotePortable.session")));
  EXPECT_TRUE(Snapshot(home + QLatin1String("/config")).isEmpty());
  Terminate(*other);
  EXPECT_TRUE(QFile::exists(QFileInfo(otherProgram).absolutePath() + QLatin1String("/QuillnotePortable.session")));

  // A killed instance leaves its lock behind, which does not block the next start.
  auto killed = Start(program, environment);
  ASSERT_FALSE(WindowOf(*killed).isEmpty());
  killed->kill();
  killed->waitForFinished(5000);
  auto next = Start(program, environment);
  EXPECT_FALSE(WindowOf(*next).isEmpty()) << next->readAllStandardError().toStdString();
  Terminate(*next);
}

TEST_F(ProgramOnX, TheWindowsClassIsTheDesktopEntrysIdAndItHasAnIcon) {
  if (QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty())
    GTEST_SKIP() << "xprop is not installed";
  const QString program = ProgramCopy(QStringLiteral("class"));
  auto process = Start(program, Environment(Folder(QStringLiteral("classhome"))));
  const QString window = WindowOf(*process);
  ASSERT_FALSE(window.isEmpty()) << process->readAllStandardError().toStdString();
  // Instance name, then class: the class is what a desktop entry's StartupWMClass matches.
  EXPECT_EQ(Tool(QStringLiteral("xprop"), {"-id", window, "-notype", "WM_CLASS"}),
            QStringLiteral("WM_CLASS = \"QuillnotePortable\", \"%1\"").arg(QStringLiteral(QN_APP_ID)));
  EXPECT_TRUE(Tool(QStringLiteral("xprop"), {"-id", window, "-notype", "_NET_WM_ICON"})
                  .startsWith(QLatin1String("_NET_WM_ICON = ")));
  Terminate(*process);
}

TEST_F(ProgramOnX, AProgramFolderThatTakesNoFileUsesTheXdgLayout) {
  const QString program = ProgramCopy(QStringLiteral("readonly"));
  const QString folder = QFileInfo(program).absolutePath();
  const QString home = Folder(QStringLiteral("user"));
  QProcessEnvironment environment = Environment(home);
  std::function<void()> asUser;
  if (::geteuid() == 0) {
    // Root writes everywhere; the folder is refused to an unprivileged user instead.
    const passwd *nobody = ::getpwnam("nobody");
    if (!nobody)
      GTEST_SKIP() << "no unprivileged user to run as";
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    for (const QString &path : {home, home + QLatin1String("/runtime")})
      ASSERT_EQ(::chown(path.toUtf8().constData(), uid, gid), 0);
    asUser = [uid, gid] {
      if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
        ::_exit(125);
    };
  }
  ::chmod(folder.toUtf8().constData(), 0555);

  auto process = Start(program, environment, asUser);
  ASSERT_FALSE(WindowOf(*process).isEmpty()) << process->readAllStandardError().toStdString();
  Terminate(*process);
  ::chmod(folder.toUtf8().constData(), 0755);
  EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"QuillnotePortable"});
  EXPECT_TRUE(ReadFileBytes(home + QLatin1String("/config/quillnote/QuillnotePortable.settings")).contains("ENU"));
  EXPECT_TRUE(QFile::exists(home + QLatin1String("/config/quillnote/QuillnotePortable.session")));
  EXPECT_TRUE(QFileInfo(home + QLatin1String("/data/quillnote")).isDir());
}

// A window manager (openbox) and, when asked, a notification area (trayer, an XEmbed host) on the test's
// X server, for the lifetime of the object.
class TDesktopSession {
public:
  TDesktopSession(const QString &display, bool withTray) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    FWindowManager.setProcessEnvironment(environment);
    FWindowManager.start(QStringLiteral("openbox"), {});
    FWindowManager.waitForStarted(5000);
    if (withTray) {
      FTray.setProcessEnvironment(environment);
      FTray.start(QStringLiteral("trayer"), {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width",
                                             "120", "--height", "24", "--SetDockType", "true"});
      FTray.waitForStarted(5000);
    }
    QThread::msleep(700);  // both take their selections on the display
  }
  ~TDesktopSession() {
    for (QProcess *process : {&FTray, &FWindowManager})
      if (process->state() != QProcess::NotRunning) {
        process->terminate();
        if (!process->waitForFinished(3000))
          process->kill();
        process->waitForFinished(1000);
      }
  }

private:
  QProcess FWindowManager;
  QProcess FTray;
};

// The program on a desktop with a window manager and, unless the test says otherwise, a notification area.
class ProgramOnDesktop : public ProgramOnX {
protected:
  void SetUp() override {
    ProgramOnX::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty())
      GTEST_SKIP() << "openbox, trayer or xprop is not installed";
    FProgram = ProgramCopy(QStringLiteral("program"));
    FFolder = QFileInfo(FProgram).absolutePath();
    FHome = Folder(QStringLiteral("home"));
  }
  void StartDesktop(bool withTray) { FSession = std::make_unique<TDesktopSession>(FServer->Display(), withTray); }
  // A later run starts hidden in the notification area: the hotkey shows its window.
  void ShowByHotKey(QProcess &program, QString &window) {
    QThread::msleep(3000);
    ASSERT_TRUE(Eventually([&] {
      Tool(QStringLiteral("xdotool"), {"key", "--clearmodifiers", "ctrl+shift+e"});
      window = WindowOf(program);
      return !window.isEmpty();
    }, StartTimeout));
  }
  // The desktop with a notification area and the program on it, up to its shown window.
  void StartWithTray(std::unique_ptr<QProcess> &program, QString &window) {
    StartDesktop(true);
    program = Start(FProgram, Environment(FHome));
    window = WindowOf(*program);
    ASSERT_FALSE(window.isEmpty()) << program->readAllStandardError().toStdString();
  }
  QString Data() const { return FFolder + QLatin1String("/QuillnotePortable.qnt"); }

  void Key(const QString &window, const QString &keys) {
    Tool(QStringLiteral("xdotool"), {"windowactivate", "--sync", window});
    QThread::msleep(200);
    Tool(QStringLiteral("xdotool"), {"key", "--clearmodifiers", keys});
  }
  // File > Import through the menu and the open dialog, which is given `fileName`.
  void Import(const QString &window, const QString &fileName) {
    Key(window, QStringLiteral("alt+f"));
    QThread::msleep(400);
    Tool(QStringLiteral("xdotool"), {"key", "Return"});
    ASSERT_TRUE(Eventually([&] { return !Tool(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", "^Open$"}).isEmpty(); }, StartTimeout))
        << "no open dialog";
    QThread::msleep(500);
    Tool(QStringLiteral("xdotool"), {"type", "--delay", "10", fileName});
    QThread::msleep(200);
    Tool(QStringLiteral("xdotool"), {"key", "Return"});
    ASSERT_TRUE(Eventually([&] { return Tool(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", "^Open$"}).isEmpty(); }));
  }
  // The window with the window manager's frame, in root coordinates: the client's rectangle grown by the
  // frame extents the window manager announces (an invalid rectangle until it framed the window).
  QRect FrameOf(const QString &window) {
    const QString info = Tool(QStringLiteral("xwininfo"), {"-id", window});
    const auto value = [&](const char *label) {
      const qsizetype at = info.indexOf(QLatin1String(label));
      return at < 0 ? -100000 : info.mid(at + qsizetype(strlen(label))).section(u'\n', 0, 0).trimmed().toInt();
    };
    const QRect client(value("Absolute upper-left X:"), value("Absolute upper-left Y:"), value("Width:"), value("Height:"));
    // "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom"
    const QStringList extents = Tool(QStringLiteral("xprop"), {"-id", window, "_NET_FRAME_EXTENTS"})
                                    .section(QLatin1Char('='), 1)
                                    .split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (extents.size() != 4)
      return {};
    return client.adjusted(-extents[0].trimmed().toInt(), -extents[2].trimmed().toInt(), extents[1].trimmed().toInt(),
                           extents[3].trimmed().toInt());
  }
  // The screen as a PNG in $QN_SCREENSHOTS/<name>.png, for a person to look at; nothing when it is unset.
  void Screenshot(const QString &name) {
    const QString folder = qEnvironmentVariable("QN_SCREENSHOTS");
    if (!folder.isEmpty() && !QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty())
      Tool(QStringLiteral("import"), {"-window", "root", folder + QLatin1Char('/') + name + QLatin1String(".png")});
  }
  // Types `text` into the window with xdotool, `delayMs` between keys; answers when the last key went out.
  // `whileTyping` runs every 50 ms until then (xdotool runs on its own).
  void Type(const QString &window, const QString &text, int delayMs, const std::function<void()> &whileTyping = {}) {
    Tool(QStringLiteral("xdotool"), {"windowactivate", "--sync", window});
    QThread::msleep(200);
    QProcess typist;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), FServer->Display());
    typist.setProcessEnvironment(environment);
    typist.start(QStringLiteral("xdotool"), {"type", "--delay", QString::number(delayMs), text});
    ASSERT_TRUE(typist.waitForStarted(5000));
    while (!typist.waitForFinished(50))
      if (whileTyping)
        whileTyping();
  }
  QString WmState(const QString &window) { return Tool(QStringLiteral("xprop"), {"-id", window, "WM_STATE"}); }

  std::unique_ptr<TDesktopSession> FSession;
  QString FProgram, FFolder, FHome;
};

TEST_F(ProgramOnDesktop, HidesByEscAndTheCloseButtonAndComesBackByHotKeyAndTrayClick) {
  std::unique_ptr<QProcess> program;
  QString window;
  ASSERT_NO_FATAL_FAILURE(StartWithTray(program, window));
  // A first run fills the lower right quarter of the 1280 x 800 screen with the window and its frame:
  // the frame is half the screen's size and ends at the screen's lower right corner.
  QRect frame;
  EXPECT_TRUE(Eventually([&] {
    frame = FrameOf(window);
    return frame == QRect(640, 400, 640, 400);
  })) << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
  Screenshot(QStringLiteral("first-run"));

  Key(window, QStringLiteral("Escape"));
  EXPECT_TRUE(Eventually([&] { return !IsViewable(window); })) << "Esc did not hide the window";
  Tool(QStringLiteral("xdotool"), {"key", "--clearmodifiers", "ctrl+shift+e"});
  EXPECT_TRUE(Eventually([&] { return IsViewable(window); })) << "the hotkey did not show the window";
  EXPECT_TRUE(Eventually([&] { return Tool(QStringLiteral("xdotool"), {"getwindowfocus"}) == window; }));

  Key(window, QStringLiteral("alt+F4"));  // the window manager's close
  EXPECT_TRUE(Eventually([&] { return !IsViewable(window); })) << "the close button did not hide the window";
  EXPECT_EQ(program->state(), QProcess::Running);

  // A click on the icon in the notification area (the right end of the tray bar) brings it back.
  const QString tray = Tool(QStringLiteral("xdotool"), {"search", "--name", "^panel$"}).section(u'\n', 0, 0);
  ASSERT_FALSE(tray.isEmpty());
  Tool(QStringLiteral("xdotool"), {"mousemove", "1268", "12", "click", "1"});
  EXPECT_TRUE(Eventually([&] { return IsViewable(window); })) << "the tray click did not show the window";
  Terminate(*program);
  EXPECT_FALSE(QFile::exists(Data()));  // nothing changed: no data file
}

TEST_F(ProgramOnDesktop, ImportedContentIsSavedTenSecondsLaterAndPendingChangesAtSigterm) {
  StartDesktop(true);
  const QString first = Folder(QStringLiteral("in")) + QLatin1String("/first.qnt");
  const QString second = Folder(QStringLiteral("in")) + QLatin1String("/second.qnt");
  WriteFileBytes(first, "<Quillnote FormatVersion=\"1.1\"><Chars Value=\"first import\"/></Quillnote>");
  WriteFileBytes(second, "<Quillnote FormatVersion=\"1.1\"><Chars Value=\"second import\"/></Quillnote>");
  auto program = Start(FProgram, Environment(FHome));
  const QString window = WindowOf(*program);
  ASSERT_FALSE(window.isEmpty());
  Import(window, first);
  QElapsedTimer sinceChange;
  sinceChange.start();
  QThread::msleep(6000);
  EXPECT_FALSE(QFile::exists(Data())) << "saved before ten seconds had passed";
  ASSERT_TRUE(Eventually([&] { return QFile::exists(Data()); }, 12000));
  EXPECT_GE(sinceChange.elapsed(), 9000);
  EXPECT_TRUE(ReadFileBytes(Data()).contains("first import"));

  // A change pending at SIGTERM is saved; the backup keeps the file as it was before.
  Import(window, second);
  Terminate(*program);
  EXPECT_TRUE(ReadFileBytes(Data()).contains("second import"));
  EXPECT_TRUE(ReadFileBytes(FFolder + QLatin1String("/QuillnotePortableBackup.qnt")).contains("first import"));
}

TEST_F(ProgramOnDesktop, ADamagedDataFileIsCopiedAsideBeforeTheFirstSave) {
  StartDesktop(true);
  const QByteArray damaged = "<Quillnote FormatVersion=\"1.1\"><Chars Value=\"half\"/><Chars Va";
  WriteFileBytes(Data(), damaged);
  const QString in = Folder(QStringLiteral("in")) + QLatin1String("/new.qnt");
  WriteFileBytes(in, "<Quillnote FormatVersion=\"1.1\"><Chars Value=\"new content\"/></Quillnote>");
  auto program = Start(FProgram, Environment(FHome));
  const QString window = WindowOf(*program);
  ASSERT_FALSE(window.isEmpty());
  Import(window, in);
  Terminate(*program);
  const QString copy = FFolder + QStringLiteral("/QuillnotePortable.damaged-%1.qnt")
                                     .arg(QDate::currentDate().toString(QStringLiteral("yyyy_MM_dd")));
  EXPECT_EQ(ReadFileBytes(copy), damaged);
  EXPECT_TRUE(ReadFileBytes(Data()).contains("new content"));
  EXPECT_TRUE(program->readAllStandardError().contains(QFile::encodeName(copy)));
}

TEST_F(ProgramOnDesktop, ADataFileThatCannotBeReadIsRefusedAndNothingIsWritten) {
  StartDesktop(true);
  ASSERT_TRUE(QDir().mkpath(Data()));  // a folder in the data file's place
  auto program = Start(FProgram, Environment(FHome));
  // The error box: acknowledged, the program ends with a failure and has written no file of its own.
  QString box;
  ASSERT_TRUE(Eventually([&] {
    box = Tool(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--pid", QString::number(program->processId()), "--name", "."});
    return !box.isEmpty();
  }, StartTimeout)) << program->readAllStandardError().toStdString();
  // Acknowledged (again, should a busy machine have let the first key go astray).
  ASSERT_TRUE(Eventually([&] {
    Key(box.section(u'\n', 0, 0), QStringLiteral("Return"));
    return program->waitForFinished(1000);
  }, StartTimeout));
  EXPECT_NE(program->exitCode(), 0);
  QStringList written = QDir(FFolder).entryList(QDir::Files | QDir::NoDotAndDotDot);
  EXPECT_EQ(written, QStringList{"QuillnotePortable"});
  EXPECT_TRUE(QFileInfo(Data()).isDir());
}

TEST_F(ProgramOnDesktop, WithoutANotificationAreaTheCloseButtonMinimizes) {
  StartDesktop(false);
  auto program = Start(FProgram, Environment(FHome));
  const QString window = WindowOf(*program);
  ASSERT_FALSE(window.isEmpty());
  Key(window, QStringLiteral("alt+F4"));
  // A first run says once why the window is not hidden; the box is acknowledged.
  QString box;
  ASSERT_TRUE(Eventually([&] {
    const QStringList windows = Tool(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--pid",
                                                                 QString::number(program->processId()), "--name", "."})
                                    .split(u'\n', Qt::SkipEmptyParts);
    for (const QString &w : windows)
      if (w != window)
        box = w;
    return !box.isEmpty();
  }));
  EXPECT_TRUE(Eventually([&] {
    if (!Tool(QStringLiteral("xwininfo"), {"-id", box}).contains(QLatin1String("IsUnMapped")))
      Key(box, QStringLiteral("Return"));
    return WmState(window).contains(QLatin1String("Iconic"));
  }, StartTimeout)) << WmState(window).toStdString();
  EXPECT_EQ(program->state(), QProcess::Running);
  Terminate(*program);
}

TEST_F(ProgramOnDesktop, StartsWithDifferentRuntimeFoldersAreOneInstance) {
  StartDesktop(true);
  auto first = Start(FProgram, Environment(FHome));
  const QString window = WindowOf(*first);
  ASSERT_FALSE(window.isEmpty());
  Tool(QStringLiteral("xdotool"), {"windowunmap", "--sync", window});
  // A start from a cron job or an ssh session: another home for runtime files, the same program file.
  QProcessEnvironment other = Environment(Folder(QStringLiteral("elsewhere")));
  auto second = Start(FProgram, other);
  ASSERT_TRUE(second->waitForFinished(StartTimeout));
  EXPECT_EQ(second->exitCode(), 0);
  EXPECT_TRUE(Eventually([&] { return IsViewable(window); })) << "the running instance was not shown";
  Terminate(*first);
}

TEST_F(ProgramOnDesktop, ASecondStartRacingTheFirstRunLeavesItsWindowShown) {
  StartDesktop(true);
  // The main window of a process as a user sees it: viewable and larger than the notification area's
  // icon (which bears the same name).
  const auto mainWindowShown = [this](const QProcess &process) {
    const QStringList windows = Tool(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--pid",
                                                                 QString::number(process.processId()), "--name", "^Quillnote$"})
                                    .split(u'\n', Qt::SkipEmptyParts);
    for (const QString &window : windows) {
      const QString info = Tool(QStringLiteral("xwininfo"), {"-id", window});
      const qsizetype at = info.indexOf(QLatin1String("Width:"));
      if (info.contains(QLatin1String("IsViewable")) && at >= 0 &&
          info.mid(at + 6).section(u'\n', 0, 0).trimmed().toInt() >= 200)
        return true;
    }
    return false;
  };
  // The second start comes while the first run is still starting: before its window exists, as it is
  // made, and while it is being mapped.
  struct TCase {
    bool AfterTheWindow;  // the delay counts from the first window of the first run, else from its start
    int DelayMs;
  };
  const TCase cases[] = {{false, 0},  {false, 100}, {false, 200}, {false, 400}, {true, 0},
                         {true, 0},   {true, 100},  {true, 200},  {true, 400}};
  for (const TCase c : cases) {
    const QString home = Folder(QStringLiteral("race"));
    QFile::remove(FFolder + QLatin1String("/QuillnotePortable.session"));  // a first run every time
    QFile::remove(FFolder + QLatin1String("/QuillnotePortable.settings"));
    auto first = Start(FProgram, Environment(home));
    if (c.AfterTheWindow)
      ASSERT_TRUE(Eventually([&] {
        return !Tool(QStringLiteral("xdotool"), {"search", "--pid", QString::number(first->processId()), "--name", "^Quillnote$"})
                    .isEmpty();
      }, StartTimeout));
    const int delayMs = c.DelayMs;
    QThread::msleep(delayMs);
    auto second = Start(FProgram, Environment(home));
    // Whichever start takes the instance lock first runs; the other one shows it and ends. Without a window
    // yet, that may be the second start under load.
    // (waitForFinished notices an end that no event loop reported; it answers false once the end is known.)
    const auto ended = [](QProcess &process) {
      return process.state() == QProcess::NotRunning || process.waitForFinished(25);
    };
    ASSERT_TRUE(Eventually([&] { return ended(*first) || ended(*second); }, StartTimeout));
    QProcess &quit = ended(*second) ? *second : *first;
    QProcess &runs = &quit == second.get() ? *first : *second;
    EXPECT_FALSE(c.AfterTheWindow && &quit == first.get()) << "the second start took over a running first run";
    EXPECT_EQ(quit.exitCode(), 0);
    EXPECT_TRUE(Eventually([&] { return mainWindowShown(runs); }, 5000))
        << "the running window is not shown, " << delayMs << " ms" << (c.AfterTheWindow ? " after its window" : "");
    Terminate(runs);
  }
}

TEST_F(ProgramOnDesktop, AStoredPlacementOnAScreenThatIsGoneLandsWholeOnTheScreen) {
  StartDesktop(true);
  // A later run (a session file exists) on a desktop that once had a larger monitor far to the right.
  WriteFileBytes(FFolder + QLatin1String("/QuillnotePortable.session"),
                 "<QuillnotePortable>\n\t<MainForm Maximized=0 Left=3000 Top=2000 Width=1280 Height=800 StayOnTop=1>\n"
                 "\t</MainForm>\n</QuillnotePortable>\n");
  auto program = Start(FProgram, Environment(FHome));
  QString window;
  ASSERT_NO_FATAL_FAILURE(ShowByHotKey(*program, window));
  EXPECT_TRUE(Tool(QStringLiteral("xprop"), {"-id", window, "_NET_WM_STATE"}).contains(QLatin1String("_NET_WM_STATE_ABOVE")));
  // The frame, title bar included, lies on the 1280 x 800 screen.
  EXPECT_TRUE(Eventually([&] { return QRect(0, 0, 1280, 800).contains(FrameOf(window)); }))
      << Tool(QStringLiteral("xwininfo"), {"-id", window, "-frame"}).toStdString();
  Terminate(*program);
}

// The identity of a file's current content: a save renames a new file over it (a new inode) and gives it a
// new modification time. Empty while the file does not exist.
QString Identity(const QString &fileName) {
  struct stat info {};
  if (::stat(QFile::encodeName(fileName).constData(), &info) != 0)
    return {};
  return QStringLiteral("%1 %2.%3").arg(info.st_ino).arg(info.st_mtim.tv_sec).arg(info.st_mtim.tv_nsec);
}

TEST_F(ProgramOnDesktop, TypingShorterThanThirtySecondsIsSavedOnceTenSecondsAfterTheLastKey) {
  std::unique_ptr<QProcess> program;
  QString window;
  ASSERT_NO_FATAL_FAILURE(StartWithTray(program, window));
  // About 12 seconds of steady typing, a key every 140 ms (xdotool waits half its delay after the key
  // goes down and half after it comes up): every key starts the ten seconds anew, and the thirty seconds
  // that no change may wait are not reached, also when a busy machine types slower.
  QString text;
  for (int i = 0; text.size() < 85; ++i)
    text += QStringLiteral("word%1 ").arg(i);
  QStringList identities;
  const auto watch = [&] {
    const QString identity = Identity(Data());
    if (!identity.isEmpty() && !identities.contains(identity))
      identities.append(identity);
  };
  QElapsedTimer typing;
  typing.start();
  Type(window, text, 280, watch);
  QElapsedTimer sinceLastKey;
  sinceLastKey.start();
  EXPECT_GE(typing.elapsed(), 11000);
  EXPECT_TRUE(identities.isEmpty()) << "saved while typing went on";
  // Not before the ten seconds (less a second for the last key's way to the program), then soon after.
  while (sinceLastKey.elapsed() < 9000 && identities.isEmpty()) {
    watch();
    QThread::msleep(50);
  }
  EXPECT_TRUE(identities.isEmpty()) << "saved " << sinceLastKey.elapsed() << " ms after the last key";
  ASSERT_TRUE(Eventually([&] { watch(); return !identities.isEmpty(); }, 5000)) << "not saved";
  EXPECT_LE(sinceLastKey.elapsed(), 13000);
  EXPECT_TRUE(ReadFileBytes(Data()).contains(text.trimmed().toUtf8())) << ReadFileBytes(Data()).toStdString();
  // Nothing more to save: the file stays as written.
  QThread::msleep(2000);
  watch();
  EXPECT_EQ(identities.size(), 1) << identities.join(u'|').toStdString();
  Screenshot(QStringLiteral("typed"));
  Terminate(*program);
  EXPECT_EQ(identities.size(), 1);
  EXPECT_EQ(Identity(Data()), identities.value(0)) << "rewritten at the end without a change";
}

TEST_F(ProgramOnDesktop, SteadyTypingIsOnDiskWithinThirtySecondsAndSurvivesAKill) {
  std::unique_ptr<QProcess> program;
  QString window;
  ASSERT_NO_FATAL_FAILURE(StartWithTray(program, window));
  // About 45 seconds of typing without a pause of ten seconds, then the program is killed (a crash, a
  // power cut) right after the last key.
  QString text;
  for (int i = 0; text.size() < 320; ++i)
    text += QStringLiteral("line%1 ").arg(i);
  qint64 firstSavedAt = -1;
  QElapsedTimer typing;
  typing.start();
  Type(window, text, 280, [&] {
    if (firstSavedAt < 0 && QFile::exists(Data()))
      firstSavedAt = typing.elapsed();
  });
  EXPECT_GE(typing.elapsed(), 38000);
  ::kill(pid_t(program->processId()), SIGKILL);
  ASSERT_TRUE(program->waitForFinished(StartTimeout));
  // Written while the typing went on, thirty seconds after the first key (with a second and a half for a
  // busy machine), and it holds what was typed before then.
  ASSERT_GE(firstSavedAt, 0) << "nothing was saved while typing went on";
  EXPECT_GE(firstSavedAt, 25000);
  EXPECT_LE(firstSavedAt, 31500);
  const QByteArray saved = ReadFileBytes(Data());
  EXPECT_TRUE(saved.contains(text.left(120).toUtf8())) << saved.toStdString();
}

TEST_F(ProgramOnDesktop, TheEndOfTheXServerSavesThePendingChangeAndTheSession) {
  std::unique_ptr<QProcess> program;
  QString window;
  ASSERT_NO_FATAL_FAILURE(StartWithTray(program, window));
  Type(window, QStringLiteral("typed before the logout"), 50);
  QThread::msleep(500);  // the last keys' way to the program
  ASSERT_FALSE(QFile::exists(Data()));
  FServer.reset();  // the display goes away: a logout, a desktop that crashed
  ASSERT_TRUE(program->waitForFinished(StartTimeout));
  const QByteArray errors = program->readAllStandardError();
  EXPECT_EQ(program->exitStatus(), QProcess::NormalExit) << errors.toStdString();
  EXPECT_EQ(program->exitCode(), 0) << errors.toStdString();
  EXPECT_TRUE(ReadFileBytes(Data()).contains("typed before the logout")) << errors.toStdString();
  EXPECT_TRUE(ReadFileBytes(FFolder + QLatin1String("/QuillnotePortable.session")).contains("<SheetData "));
  EXPECT_TRUE(QFile::exists(FFolder + QLatin1String("/QuillnotePortable.settings")));
}

TEST_F(ProgramOnDesktop, HangupAndInterruptSaveThePendingChangeAndEndCleanly) {
  StartDesktop(true);
  for (int signal : {SIGHUP, SIGINT}) {
    QFile::remove(Data());
    QFile::remove(FFolder + QLatin1String("/QuillnotePortable.session"));  // a first run: the window shows
    auto program = Start(FProgram, Environment(FHome));
    const QString window = WindowOf(*program);
    ASSERT_FALSE(window.isEmpty());
    const QString text = QStringLiteral("pending at signal %1").arg(signal);
    Type(window, text, 50);
    QThread::msleep(500);
    ASSERT_FALSE(QFile::exists(Data()));
    ::kill(pid_t(program->processId()), signal);
    ASSERT_TRUE(program->waitForFinished(StartTimeout));
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit) << signal;
    EXPECT_EQ(program->exitCode(), 0) << signal;
    EXPECT_TRUE(ReadFileBytes(Data()).contains(text.toUtf8())) << signal;
  }
}

TEST_F(ProgramOnDesktop, SigtermTogetherWithTheEndOfTheXServerSavesThePendingChange) {
  std::unique_ptr<QProcess> program;
  QString window;
  ASSERT_NO_FATAL_FAILURE(StartWithTray(program, window));
  Type(window, QStringLiteral("typed before the session ended"), 50);
  QThread::msleep(500);
  ASSERT_FALSE(QFile::exists(Data()));
  // A session manager ends the X server and its programs at once: the program finds both ends waiting
  // when it next runs.
  ::kill(pid_t(program->processId()), SIGSTOP);
  FServer.reset();
  ::kill(pid_t(program->processId()), SIGTERM);
  ::kill(pid_t(program->processId()), SIGCONT);
  ASSERT_TRUE(program->waitForFinished(StartTimeout));
  const QByteArray errors = program->readAllStandardError();
  EXPECT_EQ(program->exitStatus(), QProcess::NormalExit) << errors.toStdString();
  EXPECT_EQ(program->exitCode(), 0) << errors.toStdString();
  EXPECT_TRUE(ReadFileBytes(Data()).contains("typed before the session ended")) << errors.toStdString();
  EXPECT_TRUE(QFile::exists(FFolder + QLatin1String("/QuillnotePortable.session")));
}

TEST_F(ProgramOnDesktop, ARecoveryFileNewerThanTheDataFileIsLoadedAtTheNextStart) {
  StartDesktop(true);
  const QByteArray before = "<Quillnote FormatVersion=\"1.1\"><Chars Value=\"as last saved\"/></Quillnote>";
  WriteFileBytes(Data(), before);
  QFile data(Data());
  ASSERT_TRUE(data.open(QIODevice::ReadWrite));
  ASSERT_TRUE(data.setFileTime(QDateTime::currentDateTime().addSecs(-600), QFileDevice::FileModificationTime));
  data.close();
  // What the end of the last session could only write to a recovery file.
  const QString recovery = Folder(QStringLiteral("home/data/quillnote")) + QLatin1String("/QuillnotePortableRecovery1.qnt");
  WriteFileBytes(recovery, "<Quillnote FormatVersion=\"1.1\"><Chars Value=\"typed before the power went\"/></Quillnote>");
  auto program = Start(FProgram, Environment(FHome));
  ASSERT_FALSE(WindowOf(*program).isEmpty()) << program->readAllStandardError().toStdString();
  // Not in the data file yet: the end writes it there.
  Terminate(*program);
  EXPECT_TRUE(ReadFileBytes(Data()).contains("typed before the power went"));
  const QString aside = FFolder + QStringLiteral("/QuillnotePortable.before-recovery-%1.qnt")
                                      .arg(QDate::currentDate().toString(QStringLiteral("yyyy_MM_dd")));
  EXPECT_EQ(ReadFileBytes(aside), before);
  const QByteArray errors = program->readAllStandardError();
  EXPECT_TRUE(errors.contains(QFile::encodeName(recovery)) && errors.contains(QFile::encodeName(aside))) << errors.toStdString();
}

TEST_F(ProgramOnDesktop, UndoSchedulesASaveAndSigtermSavesWhatIsPending) {
  std::unique_ptr<QProcess> program;
  QString window;
  ASSERT_NO_FATAL_FAILURE(StartWithTray(program, window));
  Type(window, QStringLiteral("kept "), 50);
  QThread::msleep(1200);  // keys more than 0.8 s apart are undone apart
  Type(window, QStringLiteral("undone"), 50);
  Key(window, QStringLiteral("ctrl+s"));
  ASSERT_TRUE(Eventually([&] { return QFile::exists(Data()) && ReadFileBytes(Data()).contains("kept undone"); }, 5000))
      << ReadFileBytes(Data()).toStdString();
  const QString saved = Identity(Data());

  // Undo of the last change is a change of its own: saved ten seconds later.
  Key(window, QStringLiteral("ctrl+z"));
  QElapsedTimer sinceUndo;
  sinceUndo.start();
  while (sinceUndo.elapsed() < 8000 && Identity(Data()) == saved)
    QThread::msleep(50);
  EXPECT_EQ(Identity(Data()), saved) << "saved " << sinceUndo.elapsed() << " ms after the undo";
  ASSERT_TRUE(Eventually([&] { return Identity(Data()) != saved; }, 6000)) << "the undo was not saved";
  const QByteArray afterUndo = ReadFileBytes(Data());
  EXPECT_TRUE(afterUndo.contains("kept") && !afterUndo.contains("undone")) << afterUndo.toStdString();

  // A change still waiting for its ten seconds when the program is asked to end is saved.
  Type(window, QStringLiteral("pending"), 50);
  QThread::msleep(300);
  Terminate(*program);
  EXPECT_TRUE(ReadFileBytes(Data()).contains("pending")) << ReadFileBytes(Data()).toStdString();
}

TEST_F(ProgramOnDesktop, StayingOnTopGivesWayWhileADialogOfOursIsOpen) {
  StartDesktop(true);
  // A later run that was left on top, with a document.
  WriteFileBytes(FFolder + QLatin1String("/QuillnotePortable.session"),
                 "<QuillnotePortable>\n\t<MainForm Maximized=0 Left=200 Top=150 Width=700 Height=450 StayOnTop=1>\n"
                 "\t</MainForm>\n</QuillnotePortable>\n");
  WriteFileBytes(Data(), "<Quillnote FormatVersion=\"1.1\"><Chars Value=\"A note that stays on top\"/></Quillnote>");
  const QString damaged = Folder(QStringLiteral("in")) + QLatin1String("/damaged.qnt");
  WriteFileBytes(damaged, "<Quillnote FormatVersion=\"1.1\"><Chars Va");
  auto program = Start(FProgram, Environment(FHome));
  QString window;
  ASSERT_NO_FATAL_FAILURE(ShowByHotKey(*program, window));
  const auto above = [&] {
    return Tool(QStringLiteral("xprop"), {"-id", window, "_NET_WM_STATE"}).contains(QLatin1String("_NET_WM_STATE_ABOVE"));
  };
  const auto dialogShown = [&](const QString &caption) {
    return !Tool(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", caption}).isEmpty();
  };
  ASSERT_TRUE(Eventually(above));
  QThread::msleep(500);
  Screenshot(QStringLiteral("stay-on-top"));

  // The find dialog (not modal): the window is not above while it is open, and is again once it closed.
  Key(window, QStringLiteral("ctrl+f"));
  ASSERT_TRUE(Eventually([&] { return dialogShown(QStringLiteral("^Find$")); }, StartTimeout));
  EXPECT_TRUE(Eventually([&] { return !above(); })) << "still above while the find dialog is open";
  Tool(QStringLiteral("xdotool"), {"key", "Escape"});
  ASSERT_TRUE(Eventually([&] { return !dialogShown(QStringLiteral("^Find$")); }));
  EXPECT_TRUE(Eventually(above)) << "not above again after the find dialog";

  // File > Import: the open dialog, then the error box for a damaged file.
  Key(window, QStringLiteral("alt+f"));
  QThread::msleep(400);
  Tool(QStringLiteral("xdotool"), {"key", "Return"});
  ASSERT_TRUE(Eventually([&] { return dialogShown(QStringLiteral("^Open$")); }, StartTimeout));
  EXPECT_TRUE(Eventually([&] { return !above(); })) << "still above while the open dialog is open";
  QThread::msleep(500);
  Tool(QStringLiteral("xdotool"), {"type", "--delay", "10", damaged});
  QThread::msleep(200);
  Tool(QStringLiteral("xdotool"), {"key", "Return"});
  ASSERT_TRUE(Eventually([&] { return !dialogShown(QStringLiteral("^Open$")); }));
  QString box;
  ASSERT_TRUE(Eventually([&] {
    for (const QString &w : Tool(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--pid",
                                                             QString::number(program->processId()), "--name", "."})
                                .split(u'\n', Qt::SkipEmptyParts))
      if (w != window)
        box = w;
    return !box.isEmpty();
  }, StartTimeout)) << "no error box";
  EXPECT_TRUE(Eventually([&] { return !above(); })) << "still above while the error box is open";
  Screenshot(QStringLiteral("stay-on-top-error-box"));
  Key(box, QStringLiteral("Return"));
  EXPECT_TRUE(Eventually(above)) << "not above again after the error box";
  Terminate(*program);
  EXPECT_TRUE(ReadFileBytes(Data()).contains("A note that stays on top"));  // the damaged import changed nothing
  EXPECT_TRUE(ReadFileBytes(FFolder + QLatin1String("/QuillnotePortable.session")).contains("StayOnTop=1"));
}

TEST_F(ProgramOnDesktop, MenusGiveTheKeyboardBackToTheDocumentAndEscThereNeverHidesTheWindow) {
  std::unique_ptr<QProcess> program;
  QString window;
  ASSERT_NO_FATAL_FAILURE(StartWithTray(program, window));
  const QString pid = QString::number(program->processId());
  const auto visible = [&] {
    return Tool(QStringLiteral("xdotool"), {"search", "--all", "--onlyvisible", "--pid", pid, "--name", ""})
        .split(u'\n', Qt::SkipEmptyParts)
        .size();
  };
  Type(window, QStringLiteral("Start"), 60);
  // The program's visible windows besides those it shows now (the main window and the tray icon): its
  // open menus and dialogs.
  const qsizetype shown = visible();
  const auto others = [&] { return visible() - shown; };
  // The Edit menu opened with the mouse (the second title of the menu bar at the window's top) and closed
  // with Esc: the letters typed next are text, none opens a menu by its underlined letter.
  const QString info = Tool(QStringLiteral("xwininfo"), {"-id", window});
  const auto value = [&](const char *label) {
    const qsizetype at = info.indexOf(QLatin1String(label));
    return info.mid(at + qsizetype(strlen(label))).section(u'\n', 0, 0).trimmed().toInt();
  };
  const QPoint editTitle(value("Absolute upper-left X:") + 50, value("Absolute upper-left Y:") + 12);
  Tool(QStringLiteral("xdotool"), {"mousemove", QString::number(editTitle.x()), QString::number(editTitle.y()),
                                   "sleep", "0.2", "click", "1"});
  ASSERT_TRUE(Eventually([&] { return others() > 0; })) << "the click opened no menu";
  Screenshot(QStringLiteral("menu-by-mouse"));
  Tool(QStringLiteral("xdotool"), {"key", "Escape"});
  ASSERT_TRUE(Eventually([&] { return others() == 0; })) << "Esc did not close the menu";
  Tool(QStringLiteral("xdotool"), {"type", "--delay", "60", " Menuword"});
  // F10 opens the first menu; Esc closes it and the menu bar keeps the keyboard; a second Esc gives it
  // back to the document and does not hide the window.
  Tool(QStringLiteral("xdotool"), {"key", "F10"});
  ASSERT_TRUE(Eventually([&] { return others() > 0; })) << "F10 opened no menu";
  Screenshot(QStringLiteral("menu-by-f10"));
  Tool(QStringLiteral("xdotool"), {"key", "Escape"});
  ASSERT_TRUE(Eventually([&] { return others() == 0; }));
  Tool(QStringLiteral("xdotool"), {"key", "Escape"});
  Tool(QStringLiteral("xdotool"), {"type", "--delay", "60", " keys"});
  // Alt and a menu's letter: Esc from its menu leaves the bar with the keyboard, Esc again the document.
  Tool(QStringLiteral("xdotool"), {"key", "alt+e"});
  ASSERT_TRUE(Eventually([&] { return others() > 0; })) << "Alt+E opened no menu";
  Tool(QStringLiteral("xdotool"), {"key", "Escape"});
  ASSERT_TRUE(Eventually([&] { return others() == 0; }));
  Tool(QStringLiteral("xdotool"), {"key", "Escape"});
  // Alt alone enters the bar: a letter typed there is no text; Esc gives the keyboard back.
  Tool(QStringLiteral("xdotool"), {"key", "alt"});
  Tool(QStringLiteral("xdotool"), {"key", "z"});
  Tool(QStringLiteral("xdotool"), {"key", "Escape"});
  EXPECT_EQ(others(), 0) << "a menu opened";
  Tool(QStringLiteral("xdotool"), {"type", "--delay", "60", " end"});
  EXPECT_TRUE(IsViewable(window)) << "Esc in the menu bar hid the window";
  EXPECT_EQ(others(), 0) << "a menu or dialog opened while typing";
  Screenshot(QStringLiteral("menu-keys-typed"));
  // With the keyboard back in the document, Esc hides the window as always.
  Tool(QStringLiteral("xdotool"), {"key", "Escape"});
  EXPECT_TRUE(Eventually([&] { return !IsViewable(window); })) << "Esc in the document did not hide the window";
  Terminate(*program);
  EXPECT_TRUE(ReadFileBytes(Data()).contains("Start Menuword keys end")) << ReadFileBytes(Data()).toStdString();
}

TEST_F(ProgramOnDesktop, OtherProgramsReadTheSignsCtrlQExitsAndTheFileDialogWritesNothingIntoTheHome) {
  if (QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty())
    GTEST_SKIP() << "xclip is not installed";
  StartDesktop(true);
  WriteFileBytes(FFolder + QLatin1String("/QuillnotePortable.session"),
                 "<QuillnotePortable>\n\t<MainForm Maximized=0 Left=100 Top=80 Width=700 Height=450 StayOnTop=0>\n"
                 "\t</MainForm>\n</QuillnotePortable>\n");
  WriteFileBytes(Data(), "<Quillnote FormatVersion=\"1.1\"><Chars Value=\"Buy\"/><Star/><Chars Value=\"milk\"/>"
                         "<Comment><Chars Value=\"cold\"/></Comment><Chars Value=\"today\"/></Quillnote>");
  auto program = Start(FProgram, Environment(FHome));
  QString window;
  ASSERT_NO_FATAL_FAILURE(ShowByHotKey(*program, window));
  const auto clipboard = [&] { return Tool(QStringLiteral("xclip"), {"-o", "-selection", "clipboard"}); };
  Key(window, QStringLiteral("ctrl+a"));
  Key(window, QStringLiteral("ctrl+c"));
  EXPECT_TRUE(Eventually([&] { return clipboard() == QStringLiteral("Buy \u2605 milk [cold] today"); }))
      << clipboard().toStdString();
  // File > Import shows the file dialog, which keeps its state beside the program's settings.
  Key(window, QStringLiteral("alt+f"));
  QThread::msleep(400);
  Tool(QStringLiteral("xdotool"), {"key", "Return"});
  ASSERT_TRUE(Eventually([&] { return !Tool(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", "^Open$"}).isEmpty(); },
                         StartTimeout));
  Tool(QStringLiteral("xdotool"), {"key", "Escape"});
  ASSERT_TRUE(Eventually([&] { return Tool(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", "^Open$"}).isEmpty(); }));
  Key(window, QStringLiteral("ctrl+q"));
  ASSERT_TRUE(program->waitForFinished(StartTimeout)) << "Ctrl+Q did not end the program";
  EXPECT_EQ(program->exitCode(), 0);
  EXPECT_TRUE(QFileInfo::exists(FFolder + QLatin1String("/QtProject.conf")));
  QStringList written;
  QDirIterator files(FHome, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (files.hasNext())
    written << files.next();
  EXPECT_FALSE(written.join(u'\n').contains(QStringLiteral("QtProject"))) << written.join(u' ').toStdString();
}

}  // namespace

TEST_F(ProgramOnDesktop, AStoredPositionInTheMiddleOfALongNoteIsShownAndTypedIntoAtOnce) {
  // Without a notification area the window shows at the start of a later run too.
  StartDesktop(false);
  // 60,000 paragraphs of about 150 characters (9 MB), each beginning with its number.
  constexpr int kParagraphs = 60000, kMiddle = 30000;
  const QByteArray filler = QByteArray("lorem ipsum dolor sit amet consectetur ").repeated(3);
  QByteArray data = "<Quillnote FormatVersion=\"1.1\">\n";
  for (int p = 0; p < kParagraphs; ++p)
    data += (p ? "<Br/>" : "") + QByteArray("<Chars Value=\"p") + QByteArray::number(p) + " " + filler + "\"/>\n";
  data += "</Quillnote>\n";
  WriteFileBytes(Data(), data);
  // The last session left the caret after "p30000" with that paragraph at the top of the view.
  WriteFileBytes(FFolder + QLatin1String("/QuillnotePortable.session"),
                 "<QuillnotePortable>\n\t<MainForm Maximized=0 Left=100 Top=100 Width=700 Height=500>\n"
                 "\t\t<SheetData FocusedElement=0 FocusedElementType=TPlainRoot FocusData=\"30000,6,30000,6\""
                 " ScreenPosX=0 ScreenPosY=0 ViewAnchor=\"30000,0\"/>\n\t</MainForm>\n</QuillnotePortable>\n");
  auto program = Start(FProgram, Environment(FHome));
  const QString window = WindowOf(*program);
  ASSERT_FALSE(window.isEmpty()) << program->readAllStandardError().toStdString();
  // Typed as soon as the window is there, while the rest of the note is still being laid out.
  ASSERT_NO_FATAL_FAILURE(Type(window, QStringLiteral("QZX"), 20));
  Screenshot(QStringLiteral("typed-in-the-middle"));
  Terminate(*program);
  const QByteArray saved = ReadFileBytes(Data());
  EXPECT_TRUE(saved.contains("\"p" + QByteArray::number(kMiddle) + "QZX " + filler + "\"")) << "not typed into the middle";
  EXPECT_EQ(saved.count("QZX"), 1);
  EXPECT_EQ(saved.count("<Br"), kParagraphs - 1);
  // The view stayed on the paragraph it was opened at while the rows above it were laid out.
  const QByteArray session = ReadFileBytes(FFolder + QLatin1String("/QuillnotePortable.session"));
  EXPECT_TRUE(session.contains("ViewAnchor=\"30000,0\"") || session.contains("ViewAnchor=30000,0"))
      << session.toStdString();
}
