/*
 * Wraps the POSIX file system and fails one chosen operation with an errno code, passing every
 * other call through. Constructing it installs it as the file system and keeps the one it
 * replaced; destroying it installs that one again.
 */
#include "testFaultyFileSystem.h"

#include <QDir>

#include <cerrno>

namespace {
TFileSystem &Real() { return PosixFileSystem(); }
}  // namespace

TFaultyFileSystem::TFaultyFileSystem(TFault fault) : FFault(fault), FPrevious(SetFileSystem(this)) {}

// When the replaced one was the POSIX instance, nullptr is installed instead of it.
TFaultyFileSystem::~TFaultyFileSystem() { SetFileSystem(FPrevious == &PosixFileSystem() ? nullptr : FPrevious); }

int TFaultyFileSystem::CreateExclusive(const QString &path, int permissions, THandle &handle) {
  return FFault == TFault::ReadOnlyFolder ? EROFS : Real().CreateExclusive(path, permissions, handle);
}

int TFaultyFileSystem::Write(THandle handle, const char *data, qint64 size) {
  if (FFault != TFault::FullDisk)
    return Real().Write(handle, data, size);
  // A full disk still leaves half the bytes written: of 10 bytes, 5 reach the file before ENOSPC
  // is returned.
  Real().Write(handle, data, size / 2);
  return ENOSPC;
}

int TFaultyFileSystem::Sync(THandle handle) { return FFault == TFault::SyncFails ? EIO : Real().Sync(handle); }

int TFaultyFileSystem::Close(THandle handle) { return Real().Close(handle); }

int TFaultyFileSystem::Rename(const QString &from, const QString &to) {
  return FFault == TFault::RenameFails ? EACCES : Real().Rename(from, to);
}

int TFaultyFileSystem::Remove(const QString &path) { return Real().Remove(path); }

int TFaultyFileSystem::SyncFolder(const QString &folder) { return Real().SyncFolder(folder); }

QStringList FolderEntries(const QString &folder) {
  return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}
