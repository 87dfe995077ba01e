/*
 * Implements the file-system seam over POSIX calls and builds atomic replacement and whole-file
 * reading on top of it. A process-wide pointer holds the installed implementation, with a
 * function-local POSIX instance as the fallback. AtomicWriteFile reaches every primitive through
 * FileSystem(), so an installed fake sees each step. It resolves links, refuses a write-protected
 * target and takes over its access. It then creates a uniquely named temporary file and sets its
 * owner, writes, syncs, closes, renames and syncs the folder, in that order. On any failure it
 * removes the temporary file before raising EException.
 */
#include "cuFileSystem.h"

#include "cuClasses.h"
#include "cuLocalization.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class TPosixFileSystem final : public TFileSystem {
public:
  int CreateExclusive(const QString &path, int permissions, THandle &handle) override {
    const QByteArray native = QFile::encodeName(path);
    // The open mode 0666 is reduced by the umask, so when permissions are given, fchmod sets them
    // exactly afterwards. O_EXCL makes an existing name fail with EEXIST, which tells the caller
    // to try its next name.
    int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
      return errno;
    // A failed fchmod removes the file just created, so no half-prepared temporary file stays
    // behind. errno is saved first because close and unlink may overwrite it.
    if (permissions >= 0 && ::fchmod(fd, mode_t(permissions & 07777)) != 0) {
      int error = errno;
      ::close(fd);
      ::unlink(native.constData());
      return error;
    }
    handle = fd;
    return 0;
  }
  int Write(THandle handle, const char *data, qint64 size) override {
    // write may take fewer bytes than asked, so data and size advance by what it took until
    // nothing is left. EINTR repeats the call, and a return of 0 with bytes still left is reported
    // as ENOSPC so that the loop cannot spin.
    while (size > 0) {
      ssize_t n = ::write(handle, data, size_t(size));
      if (n < 0) {
        if (errno == EINTR)
          continue;
        return errno;
      }
      if (n == 0)
        return ENOSPC;
      data += n;
      size -= n;
    }
    return 0;
  }
  int Sync(THandle handle) override { return ::fsync(handle) == 0 ? 0 : errno; }
  int Close(THandle handle) override { return ::close(handle) == 0 ? 0 : errno; }
  int Rename(const QString &from, const QString &to) override {
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0 ? 0 : errno;
  }
  int Remove(const QString &path) override { return ::unlink(QFile::encodeName(path).constData()) == 0 ? 0 : errno; }
  int SyncFolder(const QString &folder) override {
    int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
      return errno;
    int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    // Some file systems cannot sync a folder at all; the rename is then as durable as they make it.
    return error == EINVAL || error == ENOTSUP ? 0 : error;
  }
};

// Set by SetFileSystem and not owned; nullptr makes FileSystem() answer the POSIX instance.
TFileSystem *installed = nullptr;

// Follows symbolic links to the path that is finally written; a dangling link names the file to create.
int ResolveLinks(const QString &fileName, QString &resolved) {
  resolved = QFileInfo(fileName).absoluteFilePath();
  // At most 40 hops. A longer chain or a cycle (a links to b, b links to a) answers ELOOP, which
  // AtomicWriteFile raises as its error.
  for (int hops = 0; hops < 40; ++hops) {
    QFileInfo info(resolved);
    if (!info.isSymLink())
      return 0;
    resolved = info.symLinkTarget();
  }
  return ELOOP;
}

[[noreturn]] void RaiseCreateError(const QString &fileName, int error) {
  throw EException(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, SystemErrorText(error)));
}

}  // namespace

TFileSystem &PosixFileSystem() {
  static TPosixFileSystem posix;
  return posix;
}

TFileSystem &FileSystem() { return installed ? *installed : PosixFileSystem(); }

TFileSystem *SetFileSystem(TFileSystem *fileSystem) {
  // The previous instance is taken through FileSystem(), so it is the POSIX one rather than
  // nullptr when nothing was installed, and passing it back restores that state.
  TFileSystem *previous = &FileSystem();
  installed = fileSystem;
  return previous;
}

int TFileSystem::SetOwner(THandle handle, unsigned owner, unsigned group) {
  return ::fchown(handle, uid_t(owner), gid_t(group)) == 0 ? 0 : errno;
}

TFileAccess FileAccessOf(const QString &fileName) {
  struct stat info;
  // Any stat failure, not only a missing file, gives the unknown access (Permissions -1).
  if (::stat(QFile::encodeName(fileName).constData(), &info) != 0)
    return {};
  return {int(info.st_mode & 07777), unsigned(info.st_uid), unsigned(info.st_gid)};
}

int ApplyOwner(TFileSystem &fs, TFileSystem::THandle handle, const TFileAccess &access) {
  // Nothing is done when the access is unknown, when the process is not root, or when owner and
  // group are both 0, which a file created by root already has.
  if (!access.Known() || ::geteuid() != 0 || (access.Owner == 0 && access.Group == 0))
    return 0;
  return fs.SetOwner(handle, access.Owner, access.Group);
}

QString SystemErrorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QString DefaultTempFileName(const QString &folder, const QString &targetName, int attempt) {
  return folder + QStringLiteral("/.") + targetName + QLatin1Char('.') + QString::number(attempt) +
         QStringLiteral(".tmp");
}

void AtomicWriteFile(const QString &fileName, const QByteArray &data, const TTempFileNamer &namer,
                     const TFileAccess &access) {
  QString target;
  if (int error = ResolveLinks(fileName, target))
    RaiseCreateError(fileName, error);
  // target is absolute, so the temporary file lands in the target's own folder and the rename
  // never crosses folders.
  const QFileInfo targetInfo(target);
  const QString folder = targetInfo.absolutePath();
  TFileAccess given = access;
  struct stat old;
  // Only an existing regular file is checked and supplies the access; a missing target or a path
  // of another kind skips both.
  if (::stat(QFile::encodeName(target).constData(), &old) == 0 && S_ISREG(old.st_mode)) {
    // The rename below needs only the folder's permission, so a file its owner made read-only would be
    // replaced anyway (also for root, whom access() lets write everything): such a file is refused.
    if (!(old.st_mode & S_IWUSR) || ::access(QFile::encodeName(target).constData(), W_OK) != 0)
      RaiseCreateError(fileName, EACCES);
    // An access given by the caller takes precedence over the old file's.
    if (!given.Known())
      given = {int(old.st_mode & 07777), unsigned(old.st_uid), unsigned(old.st_gid)};
  }
  const int permissions = given.Permissions;

  TFileSystem &fs = FileSystem();
  TFileSystem::THandle handle = -1;
  QString temp;
  // Starting at EEXIST enters the loop. Only EEXIST moves to the next attempt, so success or any
  // other error ends it. With the default namer, attempt 2 for "notes.txt" in "/data" gives
  // "/data/.notes.txt.2.tmp".
  int error = EEXIST;
  for (int attempt = 1; error == EEXIST && attempt <= 100000; ++attempt) {
    temp = namer(folder, targetInfo.fileName(), attempt);
    error = fs.CreateExclusive(temp, permissions, handle);
  }
  // Once all 100000 names are taken, error is still EEXIST and is raised.
  if (error)
    RaiseCreateError(fileName, error);

  // Each step runs only while no error is pending, so the first error is the one reported.
  error = ApplyOwner(fs, handle, given);
  if (!error)
    error = fs.Write(handle, data.constData(), data.size());
  if (!error)
    error = fs.Sync(handle);
  // Close runs even after a failed write or sync, so the handle is never left open. Its own error
  // counts only when nothing failed before it.
  int closeError = fs.Close(handle);
  if (!error)
    error = closeError;
  if (!error)
    error = fs.Rename(temp, target);
  // Remove's result is ignored so that the earlier error is reported; the target stays untouched,
  // because nothing reached it before the rename.
  if (error) {
    fs.Remove(temp);
    RaiseCreateError(fileName, error);
  }
  // By now the rename has put the new content in place, so a failing folder sync still raises but
  // nothing is removed.
  if (int folderError = fs.SyncFolder(folder))
    RaiseCreateError(fileName, folderError);
}

QByteArray ReadWholeFile(const QString &fileName) {
  QFile file(fileName);
  // Checked before opening, so that a missing file gets the localized message instead of the open
  // error.
  if (!file.exists())
    throw EException(FormatString(sidFileNotFound, {fileName}));
  if (!file.open(QIODevice::ReadOnly))
    throw EException(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
  QByteArray bytes = file.readAll();
  // readAll answers whatever it got; error() tells a read that stopped early from a complete one.
  if (file.error() != QFileDevice::NoError)
    throw EException(QStringLiteral("Cannot read file \"%1\". %2").arg(fileName, file.errorString()));
  return bytes;
}
