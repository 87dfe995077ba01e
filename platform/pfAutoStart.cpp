#include "pfAutoStart.h"

#include "cuClasses.h"
#include "cuFileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString ConfigFolder() {
  const QString value = qEnvironmentVariable("XDG_CONFIG_HOME");
  return QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : QDir::homePath() + QLatin1String("/.config");
}

}  // namespace

QString TXdgAutoStart::EntryFileName(const QString &baseName) {
  return ConfigFolder() + QLatin1String("/autostart/") + baseName + QLatin1String(".desktop");
}

QString TXdgAutoStart::ExecArgument(const QString &argument) {
  // Inside double quotes a backslash goes before ", `, $ and \ itself; a percent sign doubles (it would
  // start a field code). Then the string escape doubles every backslash of the whole.
  QString quoted;
  for (const QChar c : argument) {
    if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
      quoted += u'\\';
    else if (c == u'%')
      quoted += u'%';
    quoted += c;
  }
  quoted = u'"' + quoted + u'"';
  return quoted.replace(u'\\', QLatin1String("\\\\"));
}

QByteArray TXdgAutoStart::EntryText(const QString &programFileName) {
  QString name = QFileInfo(programFileName).completeBaseName();
  name.replace(u'\n', u' ');
  QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\nTerminal=false\n")
                     .arg(name, ExecArgument(QFileInfo(programFileName).absoluteFilePath()));
  return text.toUtf8();
}

bool TXdgAutoStart::Exists(const QString &baseName) const { return QFileInfo::exists(EntryFileName(baseName)); }

void TXdgAutoStart::Create(const QString &baseName, const QString &programFileName) {
  const QString fileName = EntryFileName(baseName);
  QDir().mkpath(QFileInfo(fileName).absolutePath());
  try {
    AtomicWriteFile(fileName, EntryText(programFileName));
  } catch (const EException &) {
    // Not reported: Exists tells the setting what came of it.
  }
}

void TXdgAutoStart::Remove(const QString &baseName) { QFile::remove(EntryFileName(baseName)); }
