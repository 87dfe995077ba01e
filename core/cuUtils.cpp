/*
 * Implements the file, launching, message, wait-cursor and beep helpers on top of Qt, POSIX calls
 * and the desktop objects returned by Shell() and UserInterface(). Launching funnels through
 * ShellOpen, OpenInBrowser and OpenLink, each checking its input before asking Shell() to act;
 * OpenLink adds the link parsing of SplitLink and FileLinkPath and the gate IsOpenableDocument.
 * The only shared state is the wait-cursor bookkeeping: an atomic nesting count, a count of
 * cursorless scopes and a flag that the outermost wait showed the cursor.
 */
#include "cuUtils.h"

#include "cuClasses.h"
#include "cuLocalization.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QMimeType>
#include <QUrl>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// ---------------------------------------------------------------------------------------------------------
// File names and folders

QString ProgramFileName() {
  // Before a QCoreApplication exists, the path comes from the Linux link of the running process
  // instead.
  if (QCoreApplication::instance())
    return QCoreApplication::applicationFilePath();
  return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QString ProgramFolder() { return QFileInfo(ProgramFileName()).absolutePath() + QLatin1Char('/'); }

QString ProgramBaseName() { return BaseName(ProgramFileName()); }

QString BaseName(const QString &path) { return QFileInfo(path).completeBaseName(); }

QString ExtensionOf(const QString &path) { return QFileInfo(path).suffix(); }

QString TempFolder() {
  QString folder = QDir::tempPath();
  if (!folder.endsWith(QLatin1Char('/')))
    folder += QLatin1Char('/');
  return folder;
}

TUniqueFile CreateUniqueFile(const QString &pattern, const QString &extension, const QString &folder) {
  // Only the first "%d" is replaced; its position is found once and reused for every candidate.
  const qsizetype placeholder = pattern.indexOf(QLatin1String("%d"));
  if (placeholder < 0)
    throw EException(QStringLiteral("The unique file pattern \"%1\" has no %d").arg(pattern));
  QString dir = folder.isEmpty() ? TempFolder() : folder;
  if (!dir.endsWith(QLatin1Char('/')))
    dir += QLatin1Char('/');
  for (qint64 n = 1;; ++n) {
    // A copy of the pattern is edited each time, so for pattern "qnt%d", extension "tmp" and n = 3
    // the candidate is dir + "qnt3.tmp".
    QString path = dir + QString(pattern).replace(placeholder, 2, QString::number(n));
    if (!extension.isEmpty())
      path += QLatin1Char('.') + extension;
    // O_EXCL also refuses an existing symbolic link, so the file opened is always the one created here.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      const int error = errno;
      // A name already taken just moves on to the next n; the loop ends only by returning or
      // raising.
      if (error == EEXIST)
        continue;
      // A missing folder, or a path component that is not a folder, is reported against the folder
      // rather than the candidate file.
      if (error == ENOENT || error == ENOTDIR)
        throw EException(FormatString(sidPathNotFound, {dir}));
      throw EException(QStringLiteral("Cannot create the file \"%1\": %2").arg(path, QString::fromLocal8Bit(std::strerror(error))));
    }
    auto file = std::make_unique<QFile>(path);
    // On success the QFile owns the descriptor and closes it itself; only on failure is it closed
    // here.
    if (!file->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
      ::close(fd);
      throw EException(QStringLiteral("Cannot create the file \"%1\": %2").arg(path, file->errorString()));
    }
    return {path, std::move(file)};
  }
}

void ListFiles(const QString &folder, const QString &mask, QStringList &list, TListFilesFlags how) {
  // Without QDir::CaseSensitive the name filter ignores letter case.
  const QStringList names = QDir(folder).entryList({mask}, QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
  for (const QString &name : names) {
    // completeBaseName drops only the last extension, so "a.b.txt" is listed as "a.b".
    QString entry = how.testFlag(TListFilesFlag::KeepExtension) ? name : QFileInfo(name).completeBaseName();
    // The folder is prepended exactly as passed, with no separator added.
    list.append(how.testFlag(TListFilesFlag::WithFolder) ? folder + entry : entry);
  }
}

QDateTime FileDate(const QString &path) {
  const QFileInfo info(path);
  return info.exists() ? info.lastModified() : QDateTime();
}

// ---------------------------------------------------------------------------------------------------------
// Launching

namespace {

// The status a missing `file` reports: its folder missing (or a folder path asked for) is a missing path.
TLaunchResult MissingFile(const QString &file) {
  const QFileInfo info(file);
  if (file.endsWith(QLatin1Char('/')) || !info.absoluteDir().exists())
    return {TLaunchStatus::PathNotFound, {}};
  return {TLaunchStatus::FileNotFound, {}};
}

[[noreturn]] void RaiseLaunchError(const QString &file, const TLaunchResult &result) {
  switch (result.Status) {
  case TLaunchStatus::PathNotFound:
    throw EException(FormatString(sidPathNotFound, {file}));
  case TLaunchStatus::FileNotFound:
    throw EException(FormatString(file.endsWith(QLatin1Char('/')) ? sidPathNotFound : sidFileNotFound, {file}));
  default:
    throw EException(QStringLiteral("Desktop launch error (%1) to launch \"%2\"").arg(result.Reason, file));
  }
}

}  // namespace

bool ShellOpen(const QString &file, const QStringList &parameters, TShellErrors errors) {
  TWaitCursor wait;
  TLaunchResult result;
  if (!parameters.isEmpty()) {
    // With parameters the file is never checked here; the program start alone decides the result.
    result = Shell().StartProgram(file, parameters);
  } else if (file.isEmpty() || !QFileInfo::exists(file)) {
    // An empty or missing file is reported without asking the desktop at all.
    result = MissingFile(file);
  } else {
    result = Shell().OpenDocument(file);
    if (result.Status == TLaunchStatus::NoAssociation) {
      const TLaunchResult chosen = Shell().ChooseApplication(file);
      // Without a chooser the missing association is the better explanation.
      if (chosen.Status != TLaunchStatus::NoChooser)
        result = chosen;
    }
  }
  if (result.Ok())
    return true;
  if (errors == TShellErrors::Raise)
    RaiseLaunchError(file, result);
  return false;
}

bool OpenWithDialog(const QString &file) {
  TWaitCursor wait;
  return Shell().ChooseApplication(file).Ok();
}

bool OpenInBrowser(const QString &address) {
  const QUrl url(address, QUrl::StrictMode);
  // Strict parsing plus a required host turns away relative or host-less text such as "http:foo".
  if (!url.isValid() || url.host().isEmpty())
    return false;
  const QString scheme = url.scheme().toLower();
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("ftp"))
    return false;
  TWaitCursor wait;
  return Shell().OpenAddress(url);
}

namespace {

// Types the desktop would run rather than show. A type counts when it is one of these, inherits one, or
// its name says it is a program of some kind.
const char *const kLaunchableTypes[] = {
    "application/x-desktop", "application/x-executable", "application/x-pie-executable",
    "application/x-sharedlib", "application/x-elf", "application/x-object", "application/x-core",
    "application/x-shellscript", "application/x-sh", "application/x-csh", "application/x-perl",
    "application/x-ruby", "application/x-python", "text/x-python", "text/x-python3", "application/x-php",
    "application/x-tcl", "text/x-tcl", "application/x-awk", "application/x-lua", "text/x-lua",
    "application/javascript", "text/javascript", "application/x-java-archive", "application/java-archive",
    "application/x-java", "application/x-java-jnlp-file", "application/vnd.appimage",
    "application/x-iso9660-appimage", "application/x-ms-dos-executable", "application/x-msdownload",
    "application/x-msdos-program", "application/x-ms-ne-executable", "application/x-ms-shortcut",
    "application/x-msi", "application/x-ole-storage", "application/vnd.microsoft.portable-executable",
    "application/x-bat", "application/x-dosexec", "application/x-ms-wim", "application/x-cd-image",
    "application/vnd.debian.binary-package", "application/x-deb", "application/x-rpm",
    "application/x-redhat-package-manager", "application/vnd.snap", "application/vnd.flatpak",
    "application/vnd.flatpak.ref", "application/vnd.flatpak.repo", "application/x-flatpak",
    "application/x-flatpakref", "application/x-executable-script", "application/x-mswinurl",
    "application/x-mimearchive", "text/x-makefile", "application/x-trash",
};
// Matched as substrings of the part after "/", so for example "vnd.flatpak.ref" or any subtype
// containing "installer" counts.
const char *const kLaunchableWords[] = {"executable", "script", "sharedlib", "appimage", "java-archive",
                                        "desktop", "msdownload", "ms-dos", "msdos", "ms-shortcut",
                                        "portable-executable", "package", "installer", "flatpak", "snap", "powershell"};

bool IsLaunchableType(const QMimeType &type) {
  if (!type.isValid())
    return false;
  // The type itself, everything it inherits and its aliases are all tested, so a script type known
  // only through an ancestor such as "application/x-shellscript" is still caught.
  QStringList names = type.allAncestors();
  names.prepend(type.name());
  names += type.aliases();
  for (const QString &name : std::as_const(names)) {
    for (const char *t : kLaunchableTypes)
      if (name == QLatin1String(t))
        return true;
    const QString subtype = name.section(QLatin1Char('/'), 1).toLower();
    for (const char *w : kLaunchableWords)
      if (subtype.contains(QLatin1String(w)))
        return true;
  }
  return false;
}

// The scheme of a link and the text after its separator ("://" or ":\\"); false without both.
bool SplitLink(const QString &target, QString &scheme, QString &rest) {
  // Text starting with ":" has no scheme and is refused along with text without any colon.
  const qsizetype colon = target.indexOf(QLatin1Char(':'));
  if (colon <= 0)
    return false;
  const QStringView after = QStringView(target).mid(colon);
  // The second literal is a colon followed by two backslashes; both separators are three
  // characters long, which the mid(colon + 3) below relies on.
  if (!after.startsWith(u"://") && !after.startsWith(u":\\\\"))
    return false;
  scheme = target.left(colon).toLower();
  rest = target.mid(colon + 3);
  return true;
}

}  // namespace

QString FileLinkPath(const QString &target) {
  QString scheme, rest;
  if (!SplitLink(target, scheme, rest) || scheme != QLatin1String("file") || rest.isEmpty())
    return {};
  // The character right after the colon tells the URL form ("/") from the backslash form.
  if (target.at(scheme.size() + 1) == QLatin1Char('/')) {
    QUrl url(target, QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile())
      return {};
    const QString host = url.host();
    if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
      return {};
    url.setHost(QString());  // else the path would come back as a share on that host
    return url.toLocalFile();
  }
  // The backslash form: a path with either separator; a share ("\\\\server") is no local file.
  QString path = rest;
  // For "file:" plus two backslashes and "home\a.txt", rest is "home\a.txt", which becomes
  // "home/a.txt" and then "/home/a.txt".
  path.replace(QLatin1Char('\\'), QLatin1Char('/'));
  // Four backslashes after "file:" leave two in rest, which become "//" here and mark a share.
  if (path.startsWith(QLatin1String("//")))
    return {};
  if (!path.startsWith(QLatin1Char('/')))
    path.prepend(QLatin1Char('/'));
  return path;
}

bool IsOpenableDocument(const QString &path) {
  if (path.isEmpty())
    return false;
  // canonicalFilePath resolves symbolic links and is empty for a path that does not exist.
  const QString resolved = QFileInfo(path).canonicalFilePath();
  if (resolved.isEmpty())
    return false;
  struct stat status;
  if (::stat(QFile::encodeName(resolved).constData(), &status) != 0 || !S_ISREG(status.st_mode))
    return false;
  // Any execute bit, for owner, group or others, refuses the file.
  if (status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH))
    return false;
  const QMimeDatabase types;
  // Content and extension are both judged, and the extension also by the path as given, since a
  // link's own name can carry a different extension from its target.
  return !IsLaunchableType(types.mimeTypeForFile(resolved, QMimeDatabase::MatchContent)) &&
         !IsLaunchableType(types.mimeTypeForFile(resolved, QMimeDatabase::MatchExtension)) &&
         !IsLaunchableType(types.mimeTypeForFile(path, QMimeDatabase::MatchExtension));
}

bool OpenLink(const QString &target) {
  bool opened = false;
  QString scheme, rest;
  if (SplitLink(target, scheme, rest)) {
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("ftp")) {
      // The address is rebuilt with "://", so the backslash form reaches the browser in URL form.
      opened = OpenInBrowser(scheme + QStringLiteral("://") + rest);
    } else if (scheme == QLatin1String("file")) {
      const QString path = FileLinkPath(target);
      if (IsOpenableDocument(path)) {
        TWaitCursor wait;
        // The canonical path is what is opened, so the file opened is the one IsOpenableDocument
        // examined.
        opened = Shell().OpenDocument(QFileInfo(path).canonicalFilePath()).Ok();
      }
    }
  }
  if (!opened)
    Beep();
  return opened;
}

int FindEditors(const QString &extension, QStringList &names, QStringList &commands) {
  const TApplicationList found = Shell().ApplicationsFor(extension);
  const int offset = int(names.size());
  names += found.Names;
  commands += found.Commands;
  // The default is translated to an index in the caller's lists: with 2 names already present and
  // a default of 1 among those found, the answer is 3.
  return found.Default < 0 ? -1 : offset + found.Default;
}

// ---------------------------------------------------------------------------------------------------------
// Messages, the wait cursor and the beep

namespace {

// Japanese and Chinese end a sentence with the ideographic full stop, and their own question and
// exclamation marks end one as well; a text in those scripts would otherwise get a Latin period after
// its last character.
bool IsEastAsianCharacter(char16_t c) {
  return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF01 && c <= 0xFF60) || (c >= 0x3000 && c <= 0x303F);
}

}  // namespace

TMessageAnswer ShowMessageBox(const QString &text, const QString &caption, const TMessageBoxStyle &style) {
  QString shown = text;
  if (!shown.isEmpty()) {
    const char16_t last = shown.back().unicode();
    // Anything below the double quote covers space, "!" and control characters; the CJK full stop,
    // full-width question and exclamation marks and the ellipsis also count as endings.
    const bool ended = last == u'.' || last == u'?' || last < u'"' || last == u'\u3002' || last == u'\uFF1F' ||
                       last == u'\uFF01' || last == u'\u2026';
    if (!ended)
      shown += IsEastAsianCharacter(last) ? QChar(u'\u3002') : QChar(u'.');
  }
  return UserInterface().MessageBox(shown, caption.isEmpty() ? LoadString(sidAppTitle) : caption, style);
}

namespace {
// The nesting depth of BeginWait calls not yet matched by EndWait.
std::atomic<int> WaitLevel{0};
// The number of live TCursorlessWait objects; while above zero a first wait does not touch the
// cursor.
int CursorlessLevel = 0;
bool WaitCursorShown = false;  // the outermost wait showed the cursor, so its end restores it
}  // namespace

TCursorlessWait::TCursorlessWait() { ++CursorlessLevel; }
TCursorlessWait::~TCursorlessWait() { --CursorlessLevel; }

void BeginWait() {
  TUserInterface &ui = UserInterface();  // raises before anything is counted
  // fetch_add answers the previous count, so only the wait that finds 0 may show the cursor.
  if (WaitLevel.fetch_add(1) == 0 && CursorlessLevel == 0) {
    ui.SetWaitCursor(true);
    WaitCursorShown = true;
  }
}

void EndWait() {
  int level = WaitLevel.load();
  // Decrements only while the count is positive; on exit `level` holds the count before this call,
  // 0 when nothing was decremented.
  while (level > 0 && !WaitLevel.compare_exchange_weak(level, level - 1)) {
  }
  // A wait that began under a TCursorlessWait never set the flag, so its end leaves the cursor
  // alone.
  if (level == 1 && WaitCursorShown) {
    WaitCursorShown = false;
    UserInterface().SetWaitCursor(false);
  }
}

TWaitCursor::~TWaitCursor() {
  try {
    EndWait();
  } catch (const EException &) {
    // The user interface was uninstalled while waiting: nothing is left to restore.
  }
}

void Beep() { UserInterface().Beep(); }
