/*
 * Checks AtomicWriteFile, which replaces a file's bytes through a temporary file in the same
 * folder. A TFaultyFileSystem, created for one fault, makes one step fail while it is alive. Each
 * failure must throw EException with a message that names the file and the system reason, leave
 * the old bytes in place and leave no extra entry in the folder. Further tests cover a file made
 * read-only, TKnot::SaveToFile on a full disk, kept permission bits and writes through symbolic
 * links, and a caller-supplied function that names the temporary file.
 */
#include "cuFileSystem.h"
#include "cuKnot.h"
#include "testFaultyFileSystem.h"
#include "testSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

namespace {


TEST(AtomicWrite, FailuresLeaveTheOldFileWholeAndNoTemporaryFile) {
  struct TCase {
    TFault Fault;
    const char *Reason;
  };
  // Each fault is paired with the system error text that must close the exception message.
  const TCase cases[] = {{TFault::FullDisk, "No space left on device"},
                         {TFault::SyncFails, "Input/output error"},
                         {TFault::RenameFails, "Permission denied"},
                         {TFault::ReadOnlyFolder, "Read-only file system"}};
  for (const TCase &c : cases) {
    // A fresh folder for each case, so FolderEntries sees only what this case left behind.
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("data.qnt"));
    const QByteArray old("old content\r\n");
    WriteFileBytes(name, old);
    // The fault takes effect only from here to the end of the iteration, so the WriteFileBytes
    // call above it writes normally.
    TFaultyFileSystem faulty(c.Fault);
    try {
      AtomicWriteFile(name, QByteArray(100000, 'n'));
      ADD_FAILURE() << "no exception for fault " << int(c.Fault);
    } catch (const EException &e) {
      // The message is "Cannot create file", the quoted name, then the reason, whichever step
      // failed.
      EXPECT_EQ(e.Message(), QStringLiteral("Cannot create file \"%1\". %2").arg(name, QString::fromUtf8(c.Reason)));
    }
    EXPECT_EQ(ReadFileBytes(name), old) << int(c.Fault);
    // Only the target remains, so the temporary file was removed after the failure.
    EXPECT_EQ(FolderEntries(dir.path()), QStringList{QStringLiteral("data.qnt")}) << int(c.Fault);
  }
}

TEST(AtomicWrite, AFileMadeReadOnlyIsNotReplacedEvenWhereTheFolderWouldAllowIt) {
  QTemporaryDir dir;
  const QString name = dir.filePath(QStringLiteral("data.qnt"));
  WriteFileBytes(name, "kept");
  // Mode 0444 takes write permission from the file while the folder stays writable, so a rename
  // over it would still succeed; the write must refuse anyway.
  ASSERT_EQ(::chmod(QFile::encodeName(name).constData(), 0444), 0);
  try {
    AtomicWriteFile(name, "new");
    ADD_FAILURE() << "a read-only file was replaced";
  } catch (const EException &e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Cannot create file \"%1\". Permission denied").arg(name));
  }
  EXPECT_EQ(ReadFileBytes(name), QByteArray("kept"));
  EXPECT_EQ(FolderEntries(dir.path()), QStringList{QStringLiteral("data.qnt")});
  // Given back its write permission, it is replaced as before and keeps its mode.
  ASSERT_EQ(::chmod(QFile::encodeName(name).constData(), 0644), 0);
  // With mode 0644 restored, the same call now succeeds, so the earlier refusal came from the
  // file's own mode.
  AtomicWriteFile(name, "new");
  EXPECT_EQ(ReadFileBytes(name), QByteArray("new"));
}

TEST(AtomicWrite, KnotSaveFailureRaisesAndKeepsTheFile) {
  QTemporaryDir dir;
  const QString name = dir.filePath(QStringLiteral("x.settings"));
  WriteFileBytes(name, "<x/>\r\n");
  TFaultyFileSystem faulty(TFault::FullDisk);
  auto k = MakeNode<TKnot>(QStringLiteral("changed"));
  EXPECT_THROW(k->SaveToFile(name), EException);
  EXPECT_EQ(ReadFileBytes(name), QByteArray("<x/>\r\n"));
}

TEST(AtomicWrite, KeepsPermissionBitsAndWritesThroughSymbolicLinks) {
  QTemporaryDir dir;
  const QString real = dir.filePath(QStringLiteral("real.session"));
  const QString link = dir.filePath(QStringLiteral("link.session"));
  WriteFileBytes(real, "old");
  ASSERT_EQ(::chmod(QFile::encodeName(real).constData(), 0640), 0);
  // link.session points to real.session; writing through the link must change real and leave link
  // a symbolic link.
  ASSERT_TRUE(QFile::link(real, link));

  AtomicWriteFile(link, "new");
  EXPECT_EQ(ReadFileBytes(real), QByteArray("new"));
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  struct stat st;
  ASSERT_EQ(::stat(QFile::encodeName(real).constData(), &st), 0);
  // Only the permission bits are compared; the 0640 set above survives the replacement.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(FolderEntries(dir.path()), (QStringList{QStringLiteral("link.session"), QStringLiteral("real.session")}));

  // A new file gets the default bits less the umask.
  const QString fresh = dir.filePath(QStringLiteral("fresh"));
  AtomicWriteFile(fresh, "x");
  // umask can only be read by setting it, so the next call puts back the value this one returned.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ASSERT_EQ(::stat(QFile::encodeName(fresh).constData(), &st), 0);
  // With a umask of 022, for example, the new file gets 0644.
  EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask);
}

TEST(AtomicWrite, CallerNamedTemporaryFilesSkipNamesThatExist) {
  QTemporaryDir dir;
  const QString name = dir.filePath(QStringLiteral("doc.qnt"));
  const QString rplc1 = dir.filePath(QStringLiteral("Rplc1.tmp"));
  WriteFileBytes(rplc1, "someone else's");
  QStringList tried;
  // The callback ignores its second argument and builds Rplc plus the 1-based attempt number; the
  // writer asks again while the returned name already exists.
  auto rplc = [&](const QString &folder, const QString &, int attempt) {
    tried << QStringLiteral("Rplc%1.tmp").arg(attempt);
    return folder + QStringLiteral("/Rplc%1.tmp").arg(attempt);
  };
  AtomicWriteFile(name, "doc", rplc);
  // Rplc1.tmp already existed, so the writer moved on to attempt 2, and after the rename no
  // Rplc2.tmp is left.
  EXPECT_EQ(tried, (QStringList{QStringLiteral("Rplc1.tmp"), QStringLiteral("Rplc2.tmp")}));
  EXPECT_EQ(ReadFileBytes(rplc1), QByteArray("someone else's"));
  EXPECT_EQ(ReadFileBytes(name), QByteArray("doc"));
  EXPECT_EQ(FolderEntries(dir.path()), (QStringList{QStringLiteral("Rplc1.tmp"), QStringLiteral("doc.qnt")}));
}

}  // namespace
