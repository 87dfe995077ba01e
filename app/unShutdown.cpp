/*
 * Writes a document's recovery file under a fresh name, and turns three kinds of request to end
 * the program into callbacks: SIGTERM/SIGINT/SIGHUP, Qt's report that the display connection is
 * lost, and a Quit event sent to the application object. Signals pass through a self-pipe. The
 * async handler writes one byte per signal, and a socket notifier on the read end calls the
 * callback from the event loop. The signal and display objects keep their state in file-level
 * globals, so only one of each can exist at a time.
 */
#include "unShutdown.h"

#include "cuClasses.h"
#include "cuUtils.h"
#include "unFileLayout.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <utility>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

QString RecoveryFilePattern(const QString &baseName) {
  QString name = baseName;
  // For example, "50%notes" gives "<folder>50_notesRecovery".
  name.replace(QLatin1Char('%'), QLatin1Char('_'));  // the name pattern of CreateUniqueFile holds a %d
  return RecoveryFolder() + name + QLatin1String("Recovery");
}

QString WriteRecoveryFile(TShutdownDocument &document, const QString &baseName) {
  const QString folder = RecoveryFolder();
  if (!QDir().mkpath(folder))
    throw EException(QStringLiteral("Cannot create the folder \"%1\"").arg(folder));
  // The name reserves the place: created exclusively, then replaced by the document's own atomic write.
  const QString pattern = QFileInfo(RecoveryFilePattern(baseName)).fileName();
  // The file is closed right away because SaveCopy writes to the path on its own.
  TUniqueFile reserved = CreateUniqueFile(pattern + QLatin1String("%d"), QStringLiteral("qnt"), folder);
  reserved.File->close();
  try {
    document.SaveCopy(reserved.Path);
  } catch (...) {
    // On any failure the reserved file is removed before rethrowing, so a failed attempt leaves
    // nothing behind.
    QFile::remove(reserved.Path);
    throw;
  }
  return reserved.Path;
}

namespace {

constexpr int CaughtSignals[] = {SIGTERM, SIGINT, SIGHUP};
int SignalPipe = -1;  // the write end, for the handler
// Index-aligned with CaughtSignals: the constructor fills it and the destructor restores from it.
struct sigaction PreviousActions[std::size(CaughtSignals)];

extern "C" void OnShutdownSignal(int signal) {
  // Only async-signal-safe calls are made here. Restoring errno keeps it intact for the code the
  // signal interrupted.
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  // Both pipe ends are non-blocking, so a full pipe drops the byte rather than stalling the
  // handler.
  [[maybe_unused]] const ssize_t written = ::write(SignalPipe, &number, 1);
  errno = saved;
}

}  // namespace

TShutdownSignals::TShutdownSignals(std::function<void(int)> onSignal) : FOnSignal(std::move(onSignal)) {
  // SignalPipe also serves as the one-object-at-a-time flag.
  if (SignalPipe >= 0)
    throw EException(QStringLiteral("The shutdown signals are caught already"));
  if (::pipe2(FPipe, O_CLOEXEC | O_NONBLOCK) != 0)
    throw EException(QStringLiteral("Cannot create the signal pipe: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
  // This is set before any handler is installed, so a handler never writes to -1.
  SignalPipe = FPipe[1];
  FNotifier = std::make_unique<QSocketNotifier>(FPipe[0], QSocketNotifier::Read);
  QObject::connect(FNotifier.get(), &QSocketNotifier::activated, [this] { ReadSignals(); });
  struct sigaction action {};
  action.sa_handler = OnShutdownSignal;
  sigemptyset(&action.sa_mask);
  // SA_RESTART lets slow system calls interrupted by these signals resume instead of failing with
  // EINTR.
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(CaughtSignals); ++i)
    ::sigaction(CaughtSignals[i], &action, &PreviousActions[i]);
}

TShutdownSignals::~TShutdownSignals() {
  for (size_t i = 0; i < std::size(CaughtSignals); ++i)
    ::sigaction(CaughtSignals[i], &PreviousActions[i], nullptr);
  // This is cleared only after the previous handlers are back, so no handler of ours writes into
  // the pipe being closed.
  SignalPipe = -1;
  FNotifier.reset();
  ::close(FPipe[0]);
  ::close(FPipe[1]);
}

void TShutdownSignals::ReadSignals() {
  unsigned char numbers[16];
  ssize_t n;
  // The loop drains every pending byte until read fails with EAGAIN. One activation can carry
  // several signals: three bytes read give three callbacks.
  while ((n = ::read(FPipe[0], numbers, sizeof numbers)) > 0)
    for (ssize_t i = 0; i < n; ++i)
      FOnSignal(numbers[i]);
}

bool IsDisplayConnectionLoss(QtMsgType type, const QString &message) {
  if (type != QtWarningMsg && type != QtCriticalMsg && type != QtFatalMsg)
    return false;
  // The texts of the X11 platform ("The X11 connection broke (error 1). Did the X11 server die?", "The X11
  // connection broke: ...") and of the Wayland one ("The Wayland connection broke. ...", "The Wayland
  // connection experienced a fatal error: ...").
  return message.startsWith(QLatin1String("The X11 connection broke")) ||
         message.startsWith(QLatin1String("The Wayland connection broke")) ||
         message.startsWith(QLatin1String("The Wayland connection experienced a fatal error"));
}

namespace {

QtMessageHandler PreviousMessageHandler = nullptr;
bool DisplayGuarded = false;
std::function<void()> OnDisplayLoss;

void DisplayLossMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message) {
  if (PreviousMessageHandler)
    PreviousMessageHandler(type, context, message);
  if (!IsDisplayConnectionLoss(type, message))
    return;
  QCoreApplication *application = QCoreApplication::instance();
  // A loss reported on another thread has already been passed on above and stops here.
  if (!application || QThread::currentThread() != application->thread())
    return;
  // A second report while the first one saves finds nothing left to run.
  const std::function<void()> onLoss = std::exchange(OnDisplayLoss, {});
  if (!onLoss)
    return;
  onLoss();
  // _exit skips stdio's flushing, so stderr is flushed by hand. The exit code is 0.
  std::fflush(stderr);
  ::_exit(0);
}

}  // namespace

TDisplayLossGuard::TDisplayLossGuard(std::function<void()> onLoss) {
  if (DisplayGuarded)
    throw EException(QStringLiteral("The display connection is guarded already"));
  DisplayGuarded = true;
  OnDisplayLoss = std::move(onLoss);
  // The previous handler is kept both to chain messages to it and to restore it in the destructor.
  PreviousMessageHandler = qInstallMessageHandler(DisplayLossMessageHandler);
}

TDisplayLossGuard::~TDisplayLossGuard() {
  qInstallMessageHandler(PreviousMessageHandler);
  PreviousMessageHandler = nullptr;
  OnDisplayLoss = {};
  DisplayGuarded = false;
}

class TQuitRequests::TFilter : public QObject {
public:
  explicit TFilter(std::function<void()> onQuit) : FOnQuit(std::move(onQuit)) {}

  bool eventFilter(QObject *watched, QEvent *event) override {
    // Returning false lets every other event, and a Quit sent to any other object, go on as usual.
    // Returning true consumes the Quit.
    if (event->type() != QEvent::Quit || watched != QCoreApplication::instance())
      return false;
    FOnQuit();
    return true;
  }

private:
  std::function<void()> FOnQuit;
};

TQuitRequests::TQuitRequests(std::function<void()> onQuit) : FFilter(std::make_unique<TFilter>(std::move(onQuit))) {
  QCoreApplication::instance()->installEventFilter(FFilter.get());
}

TQuitRequests::~TQuitRequests() = default;  // the filter leaves the application's list as it is destroyed
