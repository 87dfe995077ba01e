/*
 * Decides where the program keeps its files: beside the program when that folder takes new files
 * and lies outside /usr, otherwise in the program's own folders under the XDG config and data
 * homes. It also resolves relative data file names against the data folder, derives an instance
 * key from the settings path, and points QSettings at the settings folder.
 */
#include "unFileLayout.h"

#include "cuUtils.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryFile>

namespace {

QString XdgHome(const char *variable, const char *fallback) {
  const QString value = qEnvironmentVariable(variable);
  // Only an absolute value counts; unset, empty or relative, as "cfg", gives the home folder plus
  // the fallback.
  return QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : QDir::homePath() + QLatin1String(fallback);
}

// The FHS makes /usr shareable, read-only data: a program installed there (by a package, into /usr/bin or
// /usr/local/bin) keeps its files in the user's folders even when its folder would take them, as it does
// for root. No probe is written there.
bool InsideUsr(const QString &folder) { return folder.startsWith(QLatin1String("/usr/")); }

bool FolderTakesNewFiles(const QString &folder) {
  QTemporaryFile probe(folder + QLatin1String(".quillnote-probe-XXXXXX"));
  // Success of open shows that the folder accepts new files.
  return probe.open();  // removed again when the probe goes
}

}  // namespace

QString ConfigHome() { return XdgHome("XDG_CONFIG_HOME", "/.config"); }
QString DataHome() { return XdgHome("XDG_DATA_HOME", "/.local/share"); }
QString RecoveryFolder() { return DataHome() + QLatin1String("/quillnote/"); }

QString CanonicalPath(const QString &path) {
  QFileInfo info(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
  QString rest;
  // canonicalFilePath is empty for a path that does not exist, so the trailing parts that do not
  // exist yet are set aside and added back to the nearest existing folder. For example, with /a a
  // link to /b and /a/new absent, /a/new/x.txt becomes /b/new/x.txt.
  while (!info.exists() && !info.isRoot()) {
    rest = rest.isEmpty() ? info.fileName() : info.fileName() + QLatin1Char('/') + rest;
    info = QFileInfo(info.absolutePath());
  }
  QString base = info.canonicalFilePath();
  if (rest.isEmpty())
    return base;
  // The root's canonical path already ends with "/", which must not be doubled.
  if (!base.endsWith(QLatin1Char('/')))
    base += QLatin1Char('/');
  return base + rest;
}

QString TFileLayout::DataFolder() const { return QFileInfo(DefaultDataFileName).absolutePath() + QLatin1Char('/'); }

QString TFileLayout::ResolveDataPath(const QString &fileName) const {
  if (fileName.isEmpty() || QDir::isAbsolutePath(fileName))
    return fileName;
  // cleanPath also folds "..", so "../x" lands beside the data folder.
  return QDir::cleanPath(DataFolder() + fileName);
}

QString TFileLayout::InstanceKey() const {
  // Hashing the canonical path gives every path that reaches the same settings file through links
  // the same key of 40 hex digits.
  return QString::fromLatin1(
      QCryptographicHash::hash(CanonicalPath(SettingsFileName).toUtf8(), QCryptographicHash::Sha1).toHex());
}

TFileLayout DecideFileLayout(const QString &programFileName) {
  TFileLayout layout;
  const QFileInfo program(programFileName);
  layout.ProgramFolder = program.absolutePath() + QLatin1Char('/');
  layout.BaseName = BaseName(programFileName);
  layout.Portable = !InsideUsr(layout.ProgramFolder) && FolderTakesNewFiles(layout.ProgramFolder);
  const QString configFolder = layout.Portable ? layout.ProgramFolder : ConfigHome() + QLatin1String("/quillnote/");
  const QString dataFolder = layout.Portable ? layout.ProgramFolder : DataHome() + QLatin1String("/quillnote/");
  layout.SettingsFileName = configFolder + layout.BaseName + QLatin1String(".settings");
  layout.SessionFileName = configFolder + layout.BaseName + QLatin1String(".session");
  // The leading dot hides the lock file from ordinary folder listings.
  layout.LockFileName = configFolder + QLatin1Char('.') + layout.BaseName + QLatin1String(".lock");
  layout.DefaultDataFileName = dataFolder + layout.BaseName + QLatin1String(".qnt");
  layout.DefaultBackupFileName = dataFolder + layout.BaseName + QLatin1String("Backup.qnt");
  return layout;
}

QString TFileLayout::SettingsFolder() const { return QFileInfo(SettingsFileName).absolutePath() + u'/'; }

void KeepToolkitSettingsWith(const TFileLayout &layout) {
  // QSettings files of both formats in user scope are then kept beside the program's own settings
  // file.
  for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
    QSettings::setPath(format, QSettings::UserScope, layout.SettingsFolder());
}
