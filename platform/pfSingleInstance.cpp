#include "pfSingleInstance.h"

#include "cuUtils.h"

#include <QFile>
#include <QSocketNotifier>
#include <QtDebug>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A folder only this user may enter: a directory (not a link to one), owned by the user, closed to others.
bool IsPrivateFolder(const QString &folder) {
  struct stat info {};
  return ::lstat(QFile::encodeName(folder).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
         info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

bool SocketAddress(const QString &path, sockaddr_un &address) {
  const QByteArray native = QFile::encodeName(path);
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (size_t(native.size()) >= sizeof address.sun_path)
    return false;
  std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
  return true;
}

// Asks the holder listening at `path` to show itself; a holder that does not listen (yet) is not asked.
void RequestActivation(const QString &path) {
  sockaddr_un address;
  if (!SocketAddress(path, address))
    return;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0)
    return;
  ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
  ::close(fd);
}

}  // namespace

TLocalSingleInstance::TLocalSingleInstance() = default;

TLocalSingleInstance::~TLocalSingleInstance() {
  FNotifier.reset();
  if (FServerFd >= 0) {
    ::close(FServerFd);
    ::unlink(QFile::encodeName(FSocketPath).constData());
  }
  // The lock file stays: removing it would let a start that already opened it lock a file nobody else sees.
  if (FLockFd >= 0)
    ::close(FLockFd);
}

QString TLocalSingleInstance::RuntimeFolder() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (runtime.startsWith(QLatin1Char('/'))) {
    struct stat info {};
    // The runtime folder may be reached through a link; what counts is the folder itself.
    if (::stat(QFile::encodeName(runtime).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
        info.st_uid == ::getuid() && (info.st_mode & 077) == 0)
      return runtime.endsWith(QLatin1Char('/')) ? runtime : runtime + QLatin1Char('/');
  }
  const QString folder = TempFolder() + QStringLiteral("quillnote-runtime-%1").arg(::getuid());
  ::mkdir(QFile::encodeName(folder).constData(), 0700);
  return IsPrivateFolder(folder) ? folder + QLatin1Char('/') : QString();
}

namespace {

// Opens (creating when missing) and locks `path` without waiting. Answers the descriptor of the locked file;
// -1 with `error` EWOULDBLOCK when another process holds the lock, another errno value when the file
// cannot be opened or locked.
int LockFile(const QString &path, int &error) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    error = errno;
    ::close(fd);
    return -1;
  }
  return fd;
}

// The activation socket its holder wrote into the lock file; empty when there is none (yet).
QString SocketNamedIn(const QString &lockPath) {
  QFile file(lockPath);
  if (!file.open(QIODevice::ReadOnly))
    return {};
  return QFile::decodeName(file.read(4096).trimmed());
}

}  // namespace

bool TLocalSingleInstance::Acquire(const QString &key, const QString &lockFileName) {
  const QString folder = RuntimeFolder();
  const QString base = folder.isEmpty() ? QString() : folder + QLatin1String("quillnote-") + key;
  const QString runtimeLock = base.isEmpty() ? QString() : base + QLatin1String(".lock");
  QString lockPath = lockFileName.isEmpty() ? runtimeLock : lockFileName;
  if (lockPath.isEmpty()) {
    qWarning("Quillnote: no private runtime folder; other instances are not detected");
    return true;
  }
  int error = 0;
  int fd = LockFile(lockPath, error);
  if (fd < 0 && error != EWOULDBLOCK && lockPath != runtimeLock && !runtimeLock.isEmpty()) {
    // The folder of the files does not take the lock file: the runtime folder guards at least the starts
    // of this desktop session.
    qWarning("Quillnote: cannot lock %s (%s); the runtime folder guards the instance instead",
             QFile::encodeName(lockPath).constData(), std::strerror(error));
    lockPath = runtimeLock;
    fd = LockFile(lockPath, error);
  }
  if (fd < 0) {
    if (error == EWOULDBLOCK) {
      // The holder named its socket in the lock file; a start with another runtime folder finds it there.
      const QString named = SocketNamedIn(lockPath);
      RequestActivation(named.isEmpty() ? base + QLatin1String(".socket") : named);
      return false;
    }
    qWarning("Quillnote: cannot take the instance lock: %s", std::strerror(error));
    return true;
  }
  FLockFd = fd;
  if (base.isEmpty()) {
    qWarning("Quillnote: no private runtime folder; a later start cannot bring this window up");
    return true;
  }
  Listen(base + QLatin1String(".socket"));
  if (!FSocketPath.isEmpty()) {
    const QByteArray named = QFile::encodeName(FSocketPath) + '\n';
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, named.constData(), size_t(named.size()), 0) != named.size())
      qWarning("Quillnote: cannot name the activation socket in the lock file: %s", std::strerror(errno));
  }
  return true;
}

void TLocalSingleInstance::Listen(const QString &socketPath) {
  sockaddr_un address;
  if (!SocketAddress(socketPath, address)) {
    qWarning("Quillnote: the runtime folder's path is too long for the activation socket");
    return;
  }
  // Holding the lock makes any socket file at this path a leftover of a holder that ended.
  ::unlink(address.sun_path);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0) {
    qWarning("Quillnote: cannot listen for activation requests: %s", std::strerror(errno));
    if (fd >= 0)
      ::close(fd);
    return;
  }
  FServerFd = fd;
  FSocketPath = socketPath;
  FNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  QObject::connect(FNotifier.get(), &QSocketNotifier::activated, [this] { AcceptRequests(); });
}

void TLocalSingleInstance::AcceptRequests() {
  for (;;) {
    const int client = ::accept4(FServerFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0)
      return;  // nothing more waiting (EAGAIN), or the request went away
    ucred peer{};
    socklen_t length = sizeof peer;
    const bool sameUser = ::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::getuid();
    ::close(client);
    if (sameUser && FHandler)
      FHandler();
  }
}

void TLocalSingleInstance::SetActivationHandler(std::function<void()> handler) { FHandler = std::move(handler); }
