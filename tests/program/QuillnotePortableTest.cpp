// Starts copies of the built program on an X server of the test's own (Xvfb, which picks a free display)
// and checks what a user sees and what lands on disk: one instance per program file, the second start
// bringing the first window back and writing nothing, and the files written at the end.
#include "testSupport.h"
#include "testXServer.h"

#include <QBuffer>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <QScopeGuard>

#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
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
  // A later run: the session file holds the main window's frame (not maximized) and its stay-on-top state.
  enum class TStayOnTop : bool { No, Yes };
  void WritePlacement(const QRect &frame, TStayOnTop onTop) {
    WriteFileBytes(FFolder + QLatin1String("/QuillnotePortable.session"),
                   QStringLiteral("<QuillnotePortable>\n\t<MainForm Maximized=0 Left=%1 Top=%2 Width=%3 Height=%4 "
                                  "StayOnTop=%5>\n\t</MainForm>\n</QuillnotePortable>\n")
                       .arg(frame.left())
                       .arg(frame.top())
                       .arg(frame.width())
                       .arg(frame.height())
                       .arg(onTop == TStayOnTop::Yes ? 1 : 0)
                       .toUtf8());
  }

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
    // The start that runs may still be loading: under load the sanitizer build needs as long for its window
    // as any start does.
    EXPECT_TRUE(Eventually([&] { return mainWindowShown(runs); }, StartTimeout))
        << "the running window is not shown, " << delayMs << " ms" << (c.AfterTheWindow ? " after its window" : "");
    Terminate(runs);
  }
}

TEST_F(ProgramOnDesktop, AStoredPlacementOnAScreenThatIsGoneLandsWholeOnTheScreen) {
  StartDesktop(true);
  // A later run (a session file exists) on a desktop that once had a larger monitor far to the right.
  WritePlacement(QRect(3000, 2000, 1280, 800), TStayOnTop::Yes);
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

// The tests' own X session manager: clients join it through SESSION_MANAGER, and it sends them what a
// logout sends (see tests/support/session).
class TSessionManager {
public:
  TSessionManager() {
    FProcess.start(QStringLiteral(QN_SESSION_MANAGER_PATH), QStringList{});
    if (FProcess.waitForStarted(5000))
      FAddress = WaitFor(QStringLiteral("SESSION_MANAGER "), 10000);
  }
  ~TSessionManager() {
    FProcess.closeWriteChannel();
    if (!FProcess.waitForFinished(3000))
      FProcess.kill();
    FProcess.waitForFinished(1000);
  }
  // The value of SESSION_MANAGER for its clients; empty when it did not start.
  const QString &Address() const { return FAddress; }
  void Send(const char *command) {
    FProcess.write(QByteArray(command) + '\n');
    FProcess.waitForBytesWritten(1000);
  }
  // The rest of the next line that starts with `prefix`, waiting up to `ms`; a null string when none came.
  QString WaitFor(const QString &prefix, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
      while (FProcess.canReadLine()) {
        const QString line = QString::fromLocal8Bit(FProcess.readLine()).trimmed();
        if (line.startsWith(prefix))
          return line.mid(prefix.size());
      }
      FProcess.waitForReadyRead(100);
    }
    return {};
  }

private:
  QProcess FProcess;
  QString FAddress;
};

TEST_F(ProgramOnDesktop, ALogoutThroughTheSessionManagerSavesThePendingChangeAndItsDieEndsTheProgram) {
  TSessionManager manager;
  ASSERT_FALSE(manager.Address().isEmpty()) << "the session manager did not start";
  StartDesktop(true);
  QProcessEnvironment environment = Environment(FHome);
  environment.insert(QStringLiteral("SESSION_MANAGER"), manager.Address());
  auto program = Start(FProgram, environment);
  const QString window = WindowOf(*program);
  ASSERT_FALSE(window.isEmpty()) << program->readAllStandardError().toStdString();
  ASSERT_FALSE(manager.WaitFor(QStringLiteral("registered "), StartTimeout).isNull()) << "the program did not join";
  Type(window, QStringLiteral("typed before the logout"), 50);
  QElapsedTimer sinceLastKey;
  sinceLastKey.start();
  QThread::msleep(500);  // the last keys' way to the program
  ASSERT_FALSE(QFile::exists(Data()));
  // The logout's save request: the program answers once the change is on disk.
  manager.Send("save");
  EXPECT_EQ(manager.WaitFor(QStringLiteral("save-done "), StartTimeout), QStringLiteral("1"));
  EXPECT_LT(sinceLastKey.elapsed(), 10000) << "the autosave may have written it";
  EXPECT_TRUE(ReadFileBytes(Data()).contains("typed before the logout"));
  EXPECT_TRUE(ReadFileBytes(FFolder + QLatin1String("/QuillnotePortable.session")).contains("<SheetData "));
  // What comes after the request is saved too when the session manager tells the program to end, and it
  // ends (it neither hides its window nor stays in the notification area).
  Type(window, QStringLiteral(" and after it"), 50);
  QThread::msleep(500);
  manager.Send("die");
  ASSERT_TRUE(program->waitForFinished(StartTimeout)) << "the program did not end at the session's end";
  const QByteArray errors = program->readAllStandardError();
  EXPECT_EQ(program->exitStatus(), QProcess::NormalExit) << errors.toStdString();
  EXPECT_EQ(program->exitCode(), 0) << errors.toStdString();
  EXPECT_TRUE(ReadFileBytes(Data()).contains("typed before the logout and after it")) << errors.toStdString();
  EXPECT_FALSE(manager.WaitFor(QStringLiteral("closed"), 5000).isNull()) << "the program did not leave the session";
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
  WritePlacement(QRect(200, 150, 700, 450), TStayOnTop::Yes);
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
  WritePlacement(QRect(100, 80, 700, 450), TStayOnTop::No);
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

// A feed server on the loopback address, answering every request with `body` from a thread of its own (the
// test's thread runs no event loop while it drives the program).
class TLoopbackFeed {
public:
  explicit TLoopbackFeed(QByteArray body) : FBody(std::move(body)) {
    FSocket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(FSocket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(FSocket, 8) != 0 ||
        ::getsockname(FSocket, reinterpret_cast<sockaddr *>(&address), &length) != 0)
      return;
    FPort = ntohs(address.sin_port);
    FThread = std::thread([this] { Serve(); });
  }
  ~TLoopbackFeed() {
    FStop = true;
    if (FThread.joinable())
      FThread.join();
    ::close(FSocket);
  }
  QString Address() const { return QStringLiteral("http://127.0.0.1:%1/feed.xml").arg(FPort); }
  int Requests() const { return FRequests; }

private:
  void Serve() {
    while (!FStop) {
      pollfd waiting{FSocket, POLLIN, 0};
      if (::poll(&waiting, 1, 100) <= 0)
        continue;
      const int client = ::accept(FSocket, nullptr, nullptr);
      if (client < 0)
        continue;
      QByteArray request;
      char buffer[4096];
      while (!request.contains("\r\n\r\n")) {
        pollfd readable{client, POLLIN, 0};
        if (::poll(&readable, 1, 5000) <= 0)
          break;
        const ssize_t got = ::read(client, buffer, sizeof buffer);
        if (got <= 0)
          break;
        request.append(buffer, got);
      }
      ++FRequests;
      const QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\nConnection: close\r\n"
                                "Content-Length: " + QByteArray::number(FBody.size()) + "\r\n\r\n" + FBody;
      for (qsizetype sent = 0; sent < answer.size();) {
        const ssize_t wrote = ::write(client, answer.constData() + sent, size_t(answer.size() - sent));
        if (wrote <= 0)
          break;
        sent += wrote;
      }
      ::close(client);
    }
  }

  QByteArray FBody;
  int FSocket = -1;
  quint16 FPort = 0;
  std::atomic<bool> FStop{false};
  std::atomic<int> FRequests{0};
  std::thread FThread;
};

// The program's Help menu against a feed on the loopback address, with a stand-in browser that records the
// address it is given (the desktop's handler of https addresses, found through the test's own XDG folders).
class WebCommandsOnDesktop : public ProgramOnDesktop {
protected:
  QProcessEnvironment FeedEnvironment(const QString &feed) {
    QProcessEnvironment environment = Environment(FHome);
    const QString xdg = QStringLiteral(QN_SOURCE_DIR "/tests/platform/data/xdg");
    QDir().mkpath(FHome + QLatin1String("/data/applications"));
    QDir().mkpath(FHome + QLatin1String("/config"));
    WriteFileBytes(FHome + QLatin1String("/data/applications/browser.desktop"),
                   ReadFileBytes(xdg + QLatin1String("/system/applications/browser.desktop")));
    WriteFileBytes(FHome + QLatin1String("/config/mimeapps.list"),
                   "[Default Applications]\nx-scheme-handler/https=browser.desktop;\n");
    environment.insert(QStringLiteral("PATH"), xdg + QLatin1String("/bin:") + environment.value(QStringLiteral("PATH")));
    environment.insert(QStringLiteral("QN_RECORD_FILE"), FRecord);
    environment.insert(QStringLiteral("QUILLNOTE_TEST_FEED"), feed);
    return environment;
  }
  // The program's visible top-level windows captioned "Quillnote": the main window and its boxes.
  QStringList Windows(const QProcess &program) {
    return Tool(QStringLiteral("xdotool"), {"search", "--all", "--onlyvisible", "--pid", QString::number(program.processId()),
                                            "--name", "^Quillnote$"})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }
  // The one window of `program` that is not `window`, once there is one; empty when none came in `ms`.
  QString BoxBeside(const QProcess &program, const QString &window, const QStringList &notThese = {}, int ms = StartTimeout) {
    QString box;
    Eventually([&] {
      for (const QString &found : Windows(program))
        if (found != window && !notThese.contains(found))
          box = found;
      return !box.isEmpty();
    }, ms);
    return box;
  }

  QString FRecord = FArea.path() + QLatin1String("/browser-record");
};

TEST_F(WebCommandsOnDesktop, ANewerVersionInTheFeedOpensTheDownloadPageInTheBrowser) {
  if (!QN_UPDATE_CHECK)
    GTEST_SKIP() << "this build leaves the update check out";
  TLoopbackFeed feed("<Feed><AppLangToWebLang DefaultWebLang=\"en\"><M AppLang=\"DEU\" WebLang=\"de\"/></AppLangToWebLang>"
                     "<Applications><Quillnote ActualVersions=\"0.0.1, 99.0\" "
                     "DownloadPage=\"https://example.org/%lang%/download\"/></Applications></Feed>");
  StartDesktop(true);
  std::unique_ptr<QProcess> program = Start(FProgram, FeedEnvironment(feed.Address()));
  const QString window = WindowOf(*program);
  ASSERT_FALSE(window.isEmpty()) << program->readAllStandardError().toStdString();
  EXPECT_EQ(feed.Requests(), 0);  // nothing is fetched at start
  Key(window, QStringLiteral("alt+h"));
  QThread::msleep(400);
  Tool(QStringLiteral("xdotool"), {"key", "u"});  // Check for &Updates
  // The box offering the download page; OK opens it.
  const QString box = BoxBeside(*program, window);
  ASSERT_FALSE(box.isEmpty());
  EXPECT_EQ(feed.Requests(), 1);
  Screenshot(QStringLiteral("update-offered"));
  QThread::msleep(300);
  Key(box, QStringLiteral("Return"));
  ASSERT_TRUE(Eventually([&] { return QFile::exists(FRecord); }, StartTimeout));
  EXPECT_EQ(ReadFileBytes(FRecord).split('\0').mid(1, 2),
            QList<QByteArray>({"--browser", "https://example.org/en/download"}));
  Terminate(*program);
}

TEST_F(WebCommandsOnDesktop, AServerThatNeverAnswersIsGivenUpAfterSixSecondsWhileTheWindowAnswers) {
  // A listening socket whose connections nobody reads: the request goes out and no answer ever comes.
  const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(silent, 8), 0);
  ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr *>(&address), &length), 0);
  const auto closeSilent = qScopeGuard([silent] { ::close(silent); });
  StartDesktop(true);
  std::unique_ptr<QProcess> program =
      Start(FProgram, FeedEnvironment(QStringLiteral("http://127.0.0.1:%1/feed.xml").arg(ntohs(address.sin_port))));
  const QString window = WindowOf(*program);
  ASSERT_FALSE(window.isEmpty()) << program->readAllStandardError().toStdString();

  // Online Help (F1): the box with Cancel shows while the download waits, so the main loop runs on.
  QElapsedTimer waited;
  Key(window, QStringLiteral("F1"));
  waited.start();
  const QString progress = BoxBeside(*program, window, {}, 4000);
  ASSERT_FALSE(progress.isEmpty()) << "no progress box: the window does not answer while the download waits";
  EXPECT_LT(waited.elapsed(), 5000);
  Screenshot(QStringLiteral("feed-waiting"));
  // The error box follows the deadline, not before.
  const QString error = BoxBeside(*program, window, {progress}, StartTimeout);
  ASSERT_FALSE(error.isEmpty());
  EXPECT_GE(waited.elapsed(), 5800);
  EXPECT_FALSE(Windows(*program).contains(progress));
  Screenshot(QStringLiteral("feed-error"));
  Key(error, QStringLiteral("Return"));
  ASSERT_TRUE(Eventually([&] { return Windows(*program) == QStringList({window}); }));

  // Cancel (Esc in the progress box) gives up at once and shows nothing.
  Key(window, QStringLiteral("F1"));
  const QString again = BoxBeside(*program, window, {}, 4000);
  ASSERT_FALSE(again.isEmpty());
  Key(again, QStringLiteral("Escape"));
  ASSERT_TRUE(Eventually([&] { return Windows(*program) == QStringList({window}); }));
  QThread::msleep(7000);
  EXPECT_EQ(Windows(*program), QStringList({window}));
  EXPECT_FALSE(QFile::exists(FRecord));
  Terminate(*program);
}

// Tools > Settings through the keyboard, as a person without a mouse opens it; `caption` is the dialog's
// title in the interface language.
class SettingsOnDesktop : public ProgramOnDesktop {
protected:
  bool DialogShown(const QString &caption) {
    return !Tool(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", u'^' + caption + u'$'}).isEmpty();
  }
  void OpenSettings(const QString &window, const QString &menuKeys = QStringLiteral("alt+s t"),
                    const QString &caption = QStringLiteral("Settings")) {
    const QStringList keys = menuKeys.split(u' ');
    Key(window, keys[0]);
    QThread::msleep(400);
    Tool(QStringLiteral("xdotool"), {"key", keys[1]});
    ASSERT_TRUE(Eventually([&] { return DialogShown(caption); }, StartTimeout)) << "no settings dialog";
    QThread::msleep(300);  // the page tree takes the focus once the window manager activated the dialog
  }
  // Keys into the dialog that has the focus, one xdotool call each.
  void Keys(const QStringList &keys) {
    for (const QString &key : keys) {
      Tool(QStringLiteral("xdotool"), {"key", "--clearmodifiers", key});
      QThread::msleep(80);
    }
  }
  void CloseBy(const QString &key, const QString &caption = QStringLiteral("Settings")) {
    Keys({key});
    ASSERT_TRUE(Eventually([&] { return !DialogShown(caption); })) << "the settings dialog did not close";
  }
  // Empty while there is none (nothing changed yet).
  QByteArray SettingsFile() {
    const QString file = FFolder + QLatin1String("/QuillnotePortable.settings");
    return QFile::exists(file) ? ReadFileBytes(file) : QByteArray();
  }
  QString AutoStartEntry() { return FHome + QLatin1String("/config/autostart/QuillnotePortable.desktop"); }
};

TEST_F(SettingsOnDesktop, CancelWritesNothingAGoneThemeIsStoredAsDefaultAndApplyingALanguageRemakesTheDialog) {
  StartDesktop(true);
  WriteFileBytes(FFolder + QLatin1String("/QuillnotePortable.settings"),
                 "<QuillnotePortable>\n\t<General>\n\t\t<Language Value=ENU/>\n\t</General>\n\t<Sheet>\n"
                 "\t\t<Theme Value=Gone/>\n\t</Sheet>\n</QuillnotePortable>\n");
  auto program = Start(FProgram, Environment(FHome));
  const QString window = WindowOf(*program);
  ASSERT_FALSE(window.isEmpty()) << program->readAllStandardError().toStdString();

  // Two check boxes changed, then Cancel (Esc): the file stays as it was, byte for byte.
  ASSERT_NO_FATAL_FAILURE(OpenSettings(window));
  Screenshot(QStringLiteral("settings-general"));
  const QByteArray before = SettingsFile();
  Keys({"Tab", "Tab", "space", "Tab", "space"});  // "Launch automatically" and "Show in the notification area"
  Screenshot(QStringLiteral("settings-general-changed"));
  ASSERT_NO_FATAL_FAILURE(CloseBy(QStringLiteral("Escape")));
  QThread::msleep(300);
  EXPECT_EQ(SettingsFile(), before);
  EXPECT_FALSE(QFile::exists(AutoStartEntry()));

  // The Editor page shows "Default" for the theme whose file is gone; OK (Return) stores it, which
  // removes the key as it equals the default.
  ASSERT_NO_FATAL_FAILURE(OpenSettings(window));
  Keys({"Down", "Down"});
  Screenshot(QStringLiteral("settings-editor"));
  ASSERT_NO_FATAL_FAILURE(CloseBy(QStringLiteral("Return")));
  EXPECT_TRUE(Eventually([&] { return !SettingsFile().contains("Gone"); })) << SettingsFile().toStdString();

  // "Launch automatically" writes the autostart entry and removes it again. The dialog opens on the page
  // it was closed on: Home goes back to General.
  ASSERT_NO_FATAL_FAILURE(OpenSettings(window));
  Keys({"Home", "Tab", "Tab", "space"});
  ASSERT_NO_FATAL_FAILURE(CloseBy(QStringLiteral("Return")));
  EXPECT_TRUE(Eventually([&] { return QFile::exists(AutoStartEntry()); })) << "no autostart entry";
  ASSERT_NO_FATAL_FAILURE(OpenSettings(window));
  Keys({"Tab", "Tab", "space"});
  ASSERT_NO_FATAL_FAILURE(CloseBy(QStringLiteral("Return")));
  EXPECT_TRUE(Eventually([&] { return !QFile::exists(AutoStartEntry()); })) << "the autostart entry stayed";

  // German from the language list, then Apply (the last button, Shift+Tab twice from the page tree): the
  // dialog comes back in German and the menus are German at once.
  ASSERT_NO_FATAL_FAILURE(OpenSettings(window));
  Keys({"Tab", "d", "shift+Tab", "shift+Tab", "space"});
  EXPECT_TRUE(Eventually([&] { return DialogShown(QStringLiteral("Einstellungen")); }, StartTimeout))
      << "the dialog did not come back in German";
  EXPECT_TRUE(SettingsFile().contains("<Language Value=DEU/>")) << SettingsFile().toStdString();
  QThread::msleep(300);
  Screenshot(QStringLiteral("settings-german"));
  ASSERT_NO_FATAL_FAILURE(CloseBy(QStringLiteral("Escape"), QStringLiteral("Einstellungen")));
  // The German menu: "E&xtras" > "&Einstellungen...".
  ASSERT_NO_FATAL_FAILURE(OpenSettings(window, QStringLiteral("alt+x e"), QStringLiteral("Einstellungen")));
  ASSERT_NO_FATAL_FAILURE(CloseBy(QStringLiteral("Escape"), QStringLiteral("Einstellungen")));
  Key(window, QStringLiteral("alt+d"));
  QThread::msleep(500);
  Screenshot(QStringLiteral("menu-german"));
  Tool(QStringLiteral("xdotool"), {"key", "Escape"});
  Terminate(*program);
}

TEST_F(SettingsOnDesktop, AHotKeyAnotherProgramHoldsIsReportedAndTheNewOneShowsTheWindow) {
  StartDesktop(true);
  // Another program (a copy of this one in another folder) holds Ctrl+Alt+J.
  const QString other = ProgramCopy(QStringLiteral("other"));
  WriteFileBytes(QFileInfo(other).absolutePath() + QLatin1String("/QuillnotePortable.settings"),
                 "<QuillnotePortable>\n\t<General>\n\t\t<Language Value=ENU/>\n\t\t<ShowInTray Value=0/>\n"
                 "\t\t<HotKey Value=Ctrl+Alt+J/>\n\t</General>\n</QuillnotePortable>\n");
  auto holder = Start(other, Environment(Folder(QStringLiteral("otherhome"))));
  ASSERT_FALSE(WindowOf(*holder).isEmpty()) << holder->readAllStandardError().toStdString();
  auto program = Start(FProgram, Environment(FHome));
  const QString window = WindowOf(*program);
  ASSERT_FALSE(window.isEmpty()) << program->readAllStandardError().toStdString();

  ASSERT_NO_FATAL_FAILURE(OpenSettings(window));
  Keys({"Tab", "Tab", "Tab", "Tab", "Tab", "ctrl+alt+j"});  // into the hotkey field
  QThread::msleep(400);
  Screenshot(QStringLiteral("settings-hotkey-in-use"));
  ASSERT_NO_FATAL_FAILURE(CloseBy(QStringLiteral("Return")));
  QThread::msleep(300);
  EXPECT_FALSE(SettingsFile().contains("HotKey")) << "a taken hotkey was stored: " << SettingsFile().toStdString();

  ASSERT_NO_FATAL_FAILURE(OpenSettings(window));
  Keys({"Tab", "Tab", "Tab", "Tab", "Tab", "ctrl+alt+k"});
  QThread::msleep(400);
  Screenshot(QStringLiteral("settings-hotkey-new"));
  ASSERT_NO_FATAL_FAILURE(CloseBy(QStringLiteral("Return")));
  EXPECT_TRUE(Eventually([&] { return SettingsFile().contains("<HotKey Value=Ctrl+Alt+K/>"); }))
      << SettingsFile().toStdString();
  // Hidden by Esc, the new hotkey brings the window back; the old one no longer does.
  Key(window, QStringLiteral("Escape"));
  ASSERT_TRUE(Eventually([&] { return !IsViewable(window); })) << "Esc did not hide the window";
  Tool(QStringLiteral("xdotool"), {"key", "--clearmodifiers", "ctrl+shift+e"});
  QThread::msleep(500);
  EXPECT_FALSE(IsViewable(window)) << "the old hotkey still shows the window";
  Tool(QStringLiteral("xdotool"), {"key", "--clearmodifiers", "ctrl+alt+k"});
  EXPECT_TRUE(Eventually([&] { return IsViewable(window); })) << "the new hotkey did not show the window";

  // The zoom keys step through the font sizes and are saved like the dialog's choice.
  Key(window, QStringLiteral("ctrl+plus"));
  EXPECT_TRUE(Eventually([&] { return SettingsFile().contains("<FontSize Value=Large/>"); }))
      << SettingsFile().toStdString();
  Key(window, QStringLiteral("ctrl+equal"));
  EXPECT_TRUE(Eventually([&] { return SettingsFile().contains("<FontSize Value=Great/>"); }))
      << SettingsFile().toStdString();
  QThread::msleep(300);
  Screenshot(QStringLiteral("zoomed-great"));
  Key(window, QStringLiteral("ctrl+minus"));
  EXPECT_TRUE(Eventually([&] { return SettingsFile().contains("<FontSize Value=Large/>"); }))
      << SettingsFile().toStdString();
  Key(window, QStringLiteral("ctrl+0"));
  EXPECT_TRUE(Eventually([&] { return !SettingsFile().contains("FontSize"); })) << SettingsFile().toStdString();
  Terminate(*program);
  Terminate(*holder);
}

// The standard output of an X tool on the test's display, as raw bytes.
QByteArray ToolBytes(const QString &display, const QString &tool, const QStringList &arguments) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("DISPLAY"), display);
  process.setProcessEnvironment(environment);
  process.start(tool, arguments);
  process.waitForFinished(10000);
  return process.readAllStandardOutput();
}

QByteArray SolidPng(int width, int height, QRgb colour) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// The pixels that differ between two pictures of the screen, as their bounding rectangle.
QRect Difference(const QImage &a, const QImage &b) {
  QRect changed;
  if (a.size() != b.size())
    return changed;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y))
        changed |= QRect(x, y, 1, 1);
  return changed;
}

// The screen as a picture.
QImage ScreenImage(const QString &display) {
  return QImage::fromData(ToolBytes(display, QStringLiteral("import"), {"-window", "root", "png:-"}));
}

// The bounding box of the pixels of `colour` on the screen; invalid when there are none.
QRect ColourOnScreen(const QString &display, QRgb colour) {
  const QImage screen = ScreenImage(display);
  QRect box;
  for (int y = 0; y < screen.height(); ++y)
    for (int x = 0; x < screen.width(); ++x)
      if ((screen.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF))
        box |= QRect(x, y, 1, 1);
  return box;
}

TEST_F(ProgramOnDesktop, PicturesShowScaledAndAPastedPngIsKeptAndCopiedByteForByte) {
  if (QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty() ||
      QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty())
    GTEST_SKIP() << "xclip or import is not installed";
  StartDesktop(true);
  WritePlacement(QRect(20, 20, 900, 700), TStayOnTop::No);
  // A picture 1440 pixels wide (shown at half its size), one in a comment, a dump and an empty element.
  const QRgb wide = qRgb(0, 128, 255), small = qRgb(255, 128, 0), pasted = qRgb(255, 0, 255);
  const QByteArray widePng = SolidPng(1440, 120, wide);
  WriteFileBytes(Data(), "<Quillnote FormatVersion=\"1.1\"><Chars Value=\"Wide \"/><Image Type=\"png\" Value=\"" +
                             widePng.toHex().toUpper() + "\"/><Br/><Comment><Chars Value=\"in a comment \"/>"
                             "<Image Type=\"png\" Value=\"" + SolidPng(40, 30, small).toHex().toUpper() +
                             "\"/></Comment><Br/><Chars Value=\"Dump \"/><Image Type=\"png\" Value=\"" +
                             QByteArray("not a picture, shown as its bytes").toHex().toUpper() +
                             "\"/><Chars Value=\" empty \"/><Image/><Br/><Chars Value=\"Paste here: \"/></Quillnote>");
  auto program = Start(FProgram, Environment(FHome));
  QString window;
  ASSERT_NO_FATAL_FAILURE(ShowByHotKey(*program, window));
  const QString display = FServer->Display();
  QRect shown;
  ASSERT_TRUE(Eventually([&] { shown = ColourOnScreen(display, wide); return shown.isValid(); }, StartTimeout));
  EXPECT_EQ(shown.size(), QSize(720, 60));
  EXPECT_EQ(ColourOnScreen(display, small).size(), QSize(40, 30));
  Screenshot(QStringLiteral("images"));

  // A PNG put on the clipboard as another program puts it, pasted at the end of the text.
  const QByteArray png = SolidPng(64, 48, pasted);
  const QString pngFile = Folder(QStringLiteral("pictures")) + QLatin1String("/pasted.png");
  WriteFileBytes(pngFile, png);
  Tool(QStringLiteral("xclip"), {"-selection", "clipboard", "-t", "image/png", "-i", pngFile});
  Key(window, QStringLiteral("ctrl+End"));
  Key(window, QStringLiteral("ctrl+v"));
  QRect picture;
  ASSERT_TRUE(Eventually([&] { picture = ColourOnScreen(display, pasted); return picture.isValid(); }, StartTimeout));
  EXPECT_EQ(picture.size(), QSize(64, 48));
  Screenshot(QStringLiteral("pasted"));

  // Focused by a click and copied: other programs receive a PNG, the very bytes that were pasted.
  Tool(QStringLiteral("xdotool"), {"mousemove", QString::number(picture.center().x()), QString::number(picture.center().y()),
                                   "click", "1"});
  QThread::msleep(300);
  Key(window, QStringLiteral("ctrl+c"));
  QByteArray copied;
  EXPECT_TRUE(Eventually([&] {
    copied = ToolBytes(display, QStringLiteral("xclip"), {"-o", "-selection", "clipboard", "-t", "image/png"});
    return copied == png;
  }, StartTimeout)) << copied.size();
  EXPECT_TRUE(Tool(QStringLiteral("xclip"), {"-o", "-selection", "clipboard", "-t", "TARGETS"})
                  .contains(QStringLiteral("application/x-loom-binary-data")));

  Key(window, QStringLiteral("ctrl+q"));
  ASSERT_TRUE(program->waitForFinished(StartTimeout));
  const QByteArray saved = ReadFileBytes(Data());
  EXPECT_TRUE(saved.contains("<Image Type=\"png\" Value=\"" + png.toHex().toUpper() + "\"")) << saved.left(400).toStdString();
  EXPECT_TRUE(saved.contains(widePng.toHex().toUpper()));
}

TEST_F(ProgramOnDesktop, EnterOpensThePictureInTheDefaultApplicationItsSavesShowAndTheModeOutlivesARestart) {
  if (QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty())
    GTEST_SKIP() << "import is not installed";
  StartDesktop(true);
  WritePlacement(QRect(20, 20, 700, 500), TStayOnTop::No);
  // A stand-in image editor, the default application for PNG in the private XDG folders: it records the
  // file it was given and saves a picture of another colour over it.
  const QRgb before = qRgb(0, 160, 0), after = qRgb(200, 0, 200);
  const QString editedPng = Folder(QStringLiteral("pictures")) + QLatin1String("/edited.png");
  WriteFileBytes(editedPng, SolidPng(50, 40, after));
  const QString record = FHome + QLatin1String("/editor-record");
  const QString editor = Folder(QStringLiteral("bin")) + QLatin1String("/qn-test-editor");
  WriteFileBytes(editor, "#!/bin/sh\ncp '" + editedPng.toUtf8() + "' \"$1\"\nprintf '%s' \"$1\" > '" + record.toUtf8() + "'\n");
  ::chmod(editor.toUtf8().constData(), 0755);
  QDir().mkpath(FHome + QLatin1String("/data/applications"));
  WriteFileBytes(FHome + QLatin1String("/data/applications/qn-test-editor.desktop"),
                 "[Desktop Entry]\nType=Application\nName=Test Editor\nExec=" + editor.toUtf8() +
                     " %f\nMimeType=image/png;\n");
  QDir().mkpath(FHome + QLatin1String("/config"));
  WriteFileBytes(FHome + QLatin1String("/config/mimeapps.list"),
                 "[Default Applications]\nimage/png=qn-test-editor.desktop\n");
  const QByteArray original = SolidPng(50, 40, before);
  WriteFileBytes(Data(), "<Quillnote FormatVersion=\"1.1\"><Chars Value=\"Edit me \"/><Image Type=\"png\" Value=\"" +
                             original.toHex().toUpper() + "\"/></Quillnote>");
  auto program = Start(FProgram, Environment(FHome));
  QString window;
  ASSERT_NO_FATAL_FAILURE(ShowByHotKey(*program, window));
  const QString display = FServer->Display();
  QRect picture;
  ASSERT_TRUE(Eventually([&] { picture = ColourOnScreen(display, before); return picture.isValid(); }, StartTimeout));
  Tool(QStringLiteral("xdotool"), {"mousemove", QString::number(picture.center().x()), QString::number(picture.center().y()),
                                   "click", "1"});
  QThread::msleep(300);
  Key(window, QStringLiteral("Return"));
  const QString temporary = FFolder + QLatin1String("/File1.png");
  const bool edited = Eventually([&] { return QFile::exists(record); }, StartTimeout);
  Screenshot(QStringLiteral("editing"));
  ASSERT_TRUE(edited) << "the editor did not run";
  QThread::msleep(200);
  EXPECT_EQ(ReadFileBytes(record), temporary.toUtf8());
  EXPECT_EQ(ReadFileBytes(temporary), ReadFileBytes(editedPng));
  // The picture shown follows the other program's save.
  EXPECT_TRUE(Eventually([&] { return ColourOnScreen(display, after).size() == QSize(50, 40); }, StartTimeout));
  Screenshot(QStringLiteral("editing-saved"));

  // The mode is saved with the document and comes back with the next start; the picture stays the old one
  // until it is applied.
  Key(window, QStringLiteral("ctrl+q"));
  ASSERT_TRUE(program->waitForFinished(StartTimeout));
  QByteArray saved = ReadFileBytes(Data());
  EXPECT_TRUE(saved.contains("ExternalEditingFileName=\"" + temporary.toUtf8() + "\"")) << saved.toStdString();
  EXPECT_TRUE(saved.contains(original.toHex().toUpper()));
  program = Start(FProgram, Environment(FHome));
  ASSERT_NO_FATAL_FAILURE(ShowByHotKey(*program, window));
  ASSERT_TRUE(Eventually([&] { picture = ColourOnScreen(display, before); return picture.isValid(); }, StartTimeout));
  Screenshot(QStringLiteral("editing-restarted"));
  Key(window, QStringLiteral("ctrl+q"));
  ASSERT_TRUE(program->waitForFinished(StartTimeout));
  EXPECT_TRUE(ReadFileBytes(Data()).contains("ExternalEditingFileName=\"" + temporary.toUtf8() + "\""));
  EXPECT_TRUE(QFile::exists(temporary));

  // Apply in the palette (its button's Ctrl shortcut, "3" after the two parts of Edit) takes the edited
  // picture into the document and deletes the file; the data file then holds the edited bytes.
  program = Start(FProgram, Environment(FHome));
  ASSERT_NO_FATAL_FAILURE(ShowByHotKey(*program, window));
  ASSERT_TRUE(Eventually([&] { picture = ColourOnScreen(display, before); return picture.isValid(); }, StartTimeout));
  Tool(QStringLiteral("xdotool"), {"mousemove", QString::number(picture.center().x()), QString::number(picture.center().y()),
                                   "click", "1"});
  QThread::msleep(300);
  Key(window, QStringLiteral("ctrl+3"));
  EXPECT_TRUE(Eventually([&] { return !QFile::exists(temporary); }, StartTimeout)) << "Apply did not take the file";
  EXPECT_TRUE(Eventually([&] { return ColourOnScreen(display, after).size() == QSize(50, 40); }, StartTimeout));
  Screenshot(QStringLiteral("editing-applied"));
  Key(window, QStringLiteral("ctrl+q"));
  ASSERT_TRUE(program->waitForFinished(StartTimeout));
  saved = ReadFileBytes(Data());
  EXPECT_TRUE(saved.contains("<Image Type=\"png\" Value=\"" + ReadFileBytes(editedPng).toHex().toUpper() + "\"/>"))
      << saved.toStdString();
  EXPECT_FALSE(saved.contains("ExternalEditingFileName"));
  EXPECT_FALSE(saved.contains(original.toHex().toUpper()));
}

// Tables in the real window: the keyboard enters a table and its cells, selects rows and copies them for
// other programs, a tab-separated block and an HTML table from other programs paste as tables, and the
// data file keeps what was typed; screenshots of a narrow window with long cell text, the table caret,
// selected rows and a selected column in the light and the dark theme.
TEST_F(ProgramOnDesktop, TablesTakeTypingCopyRowsForOtherProgramsAndPasteSpreadsheetCells) {
  if (QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty() ||
      QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty())
    GTEST_SKIP() << "xclip or import is not installed";
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    StartDesktop(true);
    WritePlacement(QRect(60, 40, 420, 460), TStayOnTop::No);
    if (dark) {
      QDir().mkpath(FFolder + QLatin1String("/Themes"));
      for (const char *file : {"Dark.txt", "Dark.png"})
        QFile::copy(QStringLiteral(QN_SOURCE_DIR "/Themes/") + QLatin1String(file),
                    FFolder + QLatin1String("/Themes/") + QLatin1String(file));
      WriteFileBytes(FFolder + QLatin1String("/QuillnotePortable.settings"),
                     "<QuillnotePortable>\n\t<Sheet>\n\t\t<Theme Value=\"Dark\"/>\n\t</Sheet>\n</QuillnotePortable>\n");
    }
    WriteFileBytes(Data(), "<Quillnote FormatVersion=\"1.1\"><Table><Row><Cell/><Cell><Chars Value=\"A long sentence "
                           "in a cell that wraps inside its column instead of leaving the window\"/></Cell></Row>"
                           "<Row><Cell><Chars Value=\"x\"/></Cell><Cell><Chars Value=\"y\"/></Cell></Row></Table>"
                           "<Chars Value=\"after the table\"/></Quillnote>");
    auto program = Start(FProgram, Environment(FHome));
    QString window;
    ASSERT_NO_FATAL_FAILURE(ShowByHotKey(*program, window));
    const auto clipboard = [&](const QStringList &more = {}) {
      return Tool(QStringLiteral("xclip"), QStringList{"-o", "-selection", "clipboard"} + more);
    };
    // Cells from a spreadsheet paste at the end of the text as a second table.
    QProcess xclip;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), FServer->Display());
    xclip.setProcessEnvironment(environment);
    xclip.start(QStringLiteral("xclip"), {"-i", "-selection", "clipboard"});
    ASSERT_TRUE(xclip.waitForStarted(5000));
    xclip.write("Name\tQty\nMilk\t2\nBread\t1\n");
    xclip.closeWriteChannel();
    ASSERT_TRUE(xclip.waitForFinished(5000));
    ASSERT_TRUE(Eventually([&] { return clipboard().startsWith(QStringLiteral("Name\tQty")); }));
    Key(window, QStringLiteral("ctrl+End"));
    const QImage beforePaste = ScreenImage(FServer->Display());
    Key(window, QStringLiteral("ctrl+v"));
    // The new table is on the screen (taller than a blink of the caret) before the clipboard changes hands
    // again: a slow paste would otherwise read the next content.
    ASSERT_TRUE(Eventually([&] { return Difference(beforePaste, ScreenImage(FServer->Display())).height() > 40; },
                           StartTimeout));
    Screenshot(dark ? QStringLiteral("table-narrow-dark") : QStringLiteral("table-narrow"));
    // A web page's table, offered only as HTML, pastes as a table of its cells' text.
    QProcess htmlClip;
    htmlClip.setProcessEnvironment(environment);
    htmlClip.start(QStringLiteral("xclip"), {"-i", "-selection", "clipboard", "-t", "text/html"});
    ASSERT_TRUE(htmlClip.waitForStarted(5000));
    htmlClip.write("<table><tr><td>Pear</td><td><b>3</b></td></tr><tr><td>Plum</td><td>4</td></tr></table>");
    htmlClip.closeWriteChannel();
    ASSERT_TRUE(htmlClip.waitForFinished(5000));
    ASSERT_TRUE(Eventually([&] { return clipboard({"-t", "text/html"}).contains(QStringLiteral("Pear")); }));
    Key(window, QStringLiteral("ctrl+v"));
    // Right from the text's start: the table's caret before the first column, then the first cell.
    Key(window, QStringLiteral("ctrl+Home"));
    Key(window, QStringLiteral("Right"));
    Screenshot(dark ? QStringLiteral("table-caret-dark") : QStringLiteral("table-caret"));
    Key(window, QStringLiteral("Right"));
    Type(window, QStringLiteral("hello"), 20);
    // Right at the cell's end comes back to the table's caret; Up turns it between rows at the top, and
    // Shift+Down twice selects both rows, which Ctrl+C copies as tab-separated lines and as HTML.
    Key(window, QStringLiteral("End"));
    Key(window, QStringLiteral("Right"));
    Key(window, QStringLiteral("Up"));
    Key(window, QStringLiteral("shift+Down"));
    Key(window, QStringLiteral("shift+Down"));
    Screenshot(dark ? QStringLiteral("table-rows-dark") : QStringLiteral("table-rows"));
    Key(window, QStringLiteral("ctrl+c"));
    EXPECT_TRUE(Eventually([&] { return clipboard().startsWith(QStringLiteral("hello\tA long sentence")); }))
        << clipboard().toStdString();
    EXPECT_TRUE(clipboard().endsWith(QStringLiteral("\nx\ty"))) << clipboard().toStdString();
    EXPECT_TRUE(clipboard({"-t", "TARGETS"}).contains(QStringLiteral("text/html")));
    // Left turns the caret between columns at the start; Shift+Right selects the first column.
    Key(window, QStringLiteral("Left"));
    Key(window, QStringLiteral("shift+Right"));
    Screenshot(dark ? QStringLiteral("table-column-dark") : QStringLiteral("table-column"));
    Terminate(*program);
    const QByteArray saved = ReadFileBytes(Data());
    EXPECT_TRUE(saved.contains("<Chars Value=\"hello\"/>")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("<Chars Value=\"Bread\"/>")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("<Chars Value=\"Plum\"/>")) << saved.toStdString();
    EXPECT_EQ(saved.count("<Table>"), 3) << saved.toStdString();
    FSession.reset();
  }
}

// A data file of a table of four columns and `rows` rows, each cell naming its place ("a1" ... "d<rows>"),
// followed by the text "after the table".
QByteArray GridNote(int rows) {
  QByteArray note = "<Quillnote FormatVersion=\"1.1\"><Table>";
  for (int row = 1; row <= rows; ++row) {
    note += "<Row>";
    for (const char *column : {"a", "b", "c", "d"})
      note += QByteArray("<Cell><Chars Value=\"") + column + QByteArray::number(row) + "\"/></Cell>";
    note += "</Row>";
  }
  return note + "</Table><Chars Value=\"after the table\"/></Quillnote>";
}

TEST_F(ProgramOnDesktop, TheMouseInATablePutsItsCaretInAGapSelectsColumnsByDraggingAndShiftClickExtends) {
  if (QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty() ||
      QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty())
    GTEST_SKIP() << "xclip or import is not installed";
  StartDesktop(true);
  WritePlacement(QRect(60, 40, 420, 460), TStayOnTop::No);
  WriteFileBytes(Data(), GridNote(2));
  auto program = Start(FProgram, Environment(FHome));
  QString window;
  ASSERT_NO_FATAL_FAILURE(ShowByHotKey(*program, window));
  const QString shot = FArea.path() + QLatin1String("/screen.png");
  const auto screen = [&] {
    QThread::msleep(300);
    Tool(QStringLiteral("import"), {"-window", "root", shot});
    return QImage(shot).convertToFormat(QImage::Format_RGB32);
  };
  const auto clipboard = [&] { return Tool(QStringLiteral("xclip"), {"-o", "-selection", "clipboard"}); };
  const auto xdotool = [&](const QStringList &arguments) { Tool(QStringLiteral("xdotool"), arguments); };
  xdotool({"mousemove", "0", "0"});
  // Where the gaps are, from the selection band as Shift+Right widens it column by column: each widening
  // changes the screen from the gap before the new column (its left edge) to the gap after it (its right
  // edge), over the whole height of the table.
  Key(window, QStringLiteral("ctrl+Home"));
  Key(window, QStringLiteral("Right"));
  Key(window, QStringLiteral("shift+Right"));
  QImage before = screen();
  std::vector<int> gaps;
  QRect band;
  for (int column = 1; column < 4; ++column) {
    Key(window, QStringLiteral("shift+Right"));
    const QImage after = screen();
    band = Difference(before, after);
    ASSERT_FALSE(band.isEmpty()) << column;
    if (gaps.empty())
      gaps.push_back(band.left());
    gaps.push_back(band.right());
    before = after;
  }
  ASSERT_EQ(gaps.size(), 4u);
  for (std::size_t i = 1; i < gaps.size(); ++i)
    ASSERT_GT(gaps[i], gaps[i - 1] + 20) << "the gaps found are " << gaps[0] << " " << gaps[1] << " " << gaps[2] << " " << gaps[3];
  const QString y = QString::number(band.top() + band.height() / 4);
  const auto at = [&](std::size_t gap) { return QString::number(gaps[gap]); };

  // A press on the gap between the second and third columns puts the caret there: Shift+Right selects the
  // third column.
  xdotool({"mousemove", at(1), y, "click", "1"});
  Key(window, QStringLiteral("shift+Right"));
  Key(window, QStringLiteral("ctrl+c"));
  EXPECT_TRUE(Eventually([&] { return clipboard() == QStringLiteral("c1\nc2"); })) << clipboard().toStdString();
  Screenshot(QStringLiteral("table-mouse-caret"));
  // Pressing on the first gap and dragging across two more selects the two columns between.
  xdotool({"mousemove", at(0), y, "mousedown", "1", "sleep", "0.2", "mousemove", at(1), y, "sleep", "0.2",
           "mousemove", at(2), y, "sleep", "0.2", "mouseup", "1"});
  Key(window, QStringLiteral("ctrl+c"));
  EXPECT_TRUE(Eventually([&] { return clipboard() == QStringLiteral("b1\tc1\nb2\tc2"); })) << clipboard().toStdString();
  // Shift+click after the last column extends the selection to it.
  xdotool({"mousemove", at(3), y, "keydown", "shift", "click", "1", "keyup", "shift"});
  Screenshot(QStringLiteral("table-mouse-columns"));
  Key(window, QStringLiteral("ctrl+c"));
  EXPECT_TRUE(Eventually([&] { return clipboard() == QStringLiteral("b1\tc1\td1\nb2\tc2\td2"); }))
      << clipboard().toStdString();
  // Delete removes the three columns selected with the mouse.
  Key(window, QStringLiteral("Delete"));
  Terminate(*program);
  const QByteArray saved = ReadFileBytes(Data());
  EXPECT_TRUE(saved.contains("<Chars Value=\"a2\"/>")) << saved.toStdString();
  for (const char *gone : {"b1", "c2", "d1"})
    EXPECT_FALSE(saved.contains(QByteArray("<Chars Value=\"") + gone + "\"/>")) << gone;
  EXPECT_TRUE(saved.contains("<Chars Value=\"after the table\"/>"));
  FSession.reset();
}

TEST_F(ProgramOnDesktop, TheKeysAtATableCaretDeleteSelectAndHandTheFocusToCellsAcrossBothOrientations) {
  if (QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty())
    GTEST_SKIP() << "xclip is not installed";
  StartDesktop(true);
  WritePlacement(QRect(60, 40, 420, 460), TStayOnTop::No);
  WriteFileBytes(Data(), GridNote(3));
  auto program = Start(FProgram, Environment(FHome));
  QString window;
  ASSERT_NO_FATAL_FAILURE(ShowByHotKey(*program, window));
  const auto clipboard = [&] { return Tool(QStringLiteral("xclip"), {"-o", "-selection", "clipboard"}); };
  // Copies and waits for the clipboard to hold `expected`.
  const auto copies = [&](const QString &expected) {
    Key(window, QStringLiteral("ctrl+c"));
    return Eventually([&] { return clipboard() == expected; });
  };
  // The caret before the first column; Ctrl+Right moves it without entering a cell; Shift+Home selects
  // the columns between it and the start.
  Key(window, QStringLiteral("ctrl+Home"));
  Key(window, QStringLiteral("Right"));
  Key(window, QStringLiteral("ctrl+Right"));
  Key(window, QStringLiteral("ctrl+Right"));
  Key(window, QStringLiteral("shift+Home"));
  EXPECT_TRUE(copies(QStringLiteral("a1\tb1\na2\tb2\na3\tb3"))) << clipboard().toStdString();
  // Backspace at the end removes the last column, Delete at the start the first; End and Shift+Home
  // select what is left.
  Key(window, QStringLiteral("End"));
  Key(window, QStringLiteral("BackSpace"));
  Key(window, QStringLiteral("Home"));
  Key(window, QStringLiteral("Delete"));
  Key(window, QStringLiteral("End"));
  Key(window, QStringLiteral("shift+Home"));
  EXPECT_TRUE(copies(QStringLiteral("b1\tc1\nb2\tc2\nb3\tc3"))) << clipboard().toStdString();
  Screenshot(QStringLiteral("table-keys-columns"));
  // Down turns the caret between rows, at their end: Shift+Up selects the last row.
  Key(window, QStringLiteral("Down"));
  Key(window, QStringLiteral("shift+Up"));
  EXPECT_TRUE(copies(QStringLiteral("b3\tc3"))) << clipboard().toStdString();
  Screenshot(QStringLiteral("table-keys-row"));
  // Right turns it back between columns, at their end: Shift+Left selects the last column.
  Key(window, QStringLiteral("Right"));
  Key(window, QStringLiteral("shift+Left"));
  EXPECT_TRUE(copies(QStringLiteral("c1\nc2\nc3"))) << clipboard().toStdString();
  // Between rows at the end, Up hands the focus to the last row's cell in the first column; Right at that
  // cell's end comes back to the caret between the columns, which remembers the row: Right enters the
  // next cell of the same row.
  Key(window, QStringLiteral("Down"));
  Key(window, QStringLiteral("Up"));
  Key(window, QStringLiteral("End"));
  Type(window, QStringLiteral("X"), 20);
  Key(window, QStringLiteral("Right"));
  Key(window, QStringLiteral("Right"));
  Key(window, QStringLiteral("Home"));
  Type(window, QStringLiteral("Y"), 20);
  Key(window, QStringLiteral("ctrl+Home"));
  Key(window, QStringLiteral("Right"));
  Key(window, QStringLiteral("End"));
  Key(window, QStringLiteral("shift+Home"));
  EXPECT_TRUE(copies(QStringLiteral("b1\tc1\nb2\tc2\nb3X\tYc3"))) << clipboard().toStdString();
  Terminate(*program);
  const QByteArray saved = ReadFileBytes(Data());
  for (const char *kept : {"b1", "c2", "b3X", "Yc3", "after the table"})
    EXPECT_TRUE(saved.contains(QByteArray("<Chars Value=\"") + kept + "\"/>")) << kept << "\n" << saved.toStdString();
  for (const char *gone : {"a1", "d2"})
    EXPECT_FALSE(saved.contains(QByteArray("<Chars Value=\"") + gone + "\"/>")) << gone;
  FSession.reset();
}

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
  // Ctrl+Q comes through the same queue as the keys, so the program ends after it has taken them all,
  // however long the layout slices keep it busy (a signal could overtake keys still in the queue).
  Key(window, QStringLiteral("ctrl+q"));
  ASSERT_TRUE(program->waitForFinished(StartTimeout)) << program->readAllStandardError().toStdString();
  EXPECT_EQ(program->exitCode(), 0) << program->readAllStandardError().toStdString();
  const QByteArray saved = ReadFileBytes(Data());
  EXPECT_TRUE(saved.contains("\"p" + QByteArray::number(kMiddle) + "QZX " + filler + "\"")) << "not typed into the middle";
  EXPECT_EQ(saved.count("QZX"), 1);
  EXPECT_EQ(saved.count("<Br"), kParagraphs - 1);
  // The view stayed on the paragraph it was opened at while the rows above it were laid out.
  const QByteArray session = ReadFileBytes(FFolder + QLatin1String("/QuillnotePortable.session"));
  EXPECT_TRUE(session.contains("ViewAnchor=\"30000,0\"") || session.contains("ViewAnchor=30000,0"))
      << session.toStdString();
}


// The caret of the last session comes back in the element it stood in: a comment inserted before another
// one and typed into, the program ended and started again, and the next keys land in the new comment.
TEST_F(ProgramOnDesktop, AfterARestartTheKeysLandInTheCommentInsertedBeforeAnother) {
  // Without a notification area the window shows at the start of a later run too.
  StartDesktop(false);
  WriteFileBytes(Data(), "<Quillnote FormatVersion=\"1.1\"><Comment><Chars Value=\"first\"/></Comment></Quillnote>");
  auto program = Start(FProgram, Environment(FHome));
  QString window = WindowOf(*program);
  ASSERT_FALSE(window.isEmpty()) << program->readAllStandardError().toStdString();
  // The caret stands at the start of the note, before the comment. F4 shows the palette, whose Comment
  // (Ctrl+9 in the strip of the note's text) goes in at the caret, which stays after it: Left enters it.
  Key(window, QStringLiteral("F4"));
  QThread::msleep(500);
  Key(window, QStringLiteral("ctrl+9"));
  QThread::msleep(300);
  Key(window, QStringLiteral("Left"));
  ASSERT_NO_FATAL_FAILURE(Type(window, QStringLiteral("second"), 30));
  QThread::msleep(300);
  Key(window, QStringLiteral("ctrl+q"));
  ASSERT_TRUE(program->waitForFinished(StartTimeout));
  QByteArray saved = ReadFileBytes(Data());
  ASSERT_GE(saved.indexOf("<Chars Value=\"second\"/>"), 0) << saved.toStdString();
  ASSERT_LT(saved.indexOf("<Chars Value=\"second\"/>"), saved.indexOf("<Chars Value=\"first\"/>")) << saved.toStdString();

  program = Start(FProgram, Environment(FHome));
  window = WindowOf(*program);
  ASSERT_FALSE(window.isEmpty()) << program->readAllStandardError().toStdString();
  ASSERT_NO_FATAL_FAILURE(Type(window, QStringLiteral(" again"), 30));
  QThread::msleep(300);
  Screenshot(QStringLiteral("comment-typed-after-a-restart"));
  Key(window, QStringLiteral("ctrl+q"));
  ASSERT_TRUE(program->waitForFinished(StartTimeout));
  saved = ReadFileBytes(Data());
  const qsizetype again = saved.indexOf("<Chars Value=\"second again\"/>");
  EXPECT_GE(again, 0) << saved.toStdString();
  EXPECT_LT(again, saved.indexOf("<Chars Value=\"first\"/>")) << saved.toStdString();
  EXPECT_EQ(saved.count("<Comment>"), 2) << saved.toStdString();
}

}  // namespace
