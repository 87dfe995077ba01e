/*
 * Tests DecideFileLayout. From the program's path it decides whether the settings, session and
 * data files lie next to the program or under the XDG config and data homes. It also tests the
 * path helpers built on that decision, which resolve data paths, make canonical paths and instance
 * keys, and point the toolkit's own settings at the settings folder. A program folder that takes a
 * new file means the portable layout, but a program under /usr always gets XDG. The probe file
 * must not be left behind. TEnvironment restores every variable it changed, so no test leaks its
 * environment into the next.
 */
#include "unFileLayout.h"

#include "testSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Sets environment variables for the lifetime of the object.
class TEnvironment {
public:
  // A null QByteArray unsets the variable, while an empty non-null one would set it to an empty
  // value. The earlier state is recorded before each change, including a second change of the same
  // name.
  void Set(const char *name, const QByteArray &value) {
    FSaved.append({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
    if (value.isNull())
      qunsetenv(name);
    else
      qputenv(name, value);
  }
  // Restoring in reverse means that a name set twice ends with the state recorded first, which is
  // the original one.
  ~TEnvironment() {
    for (auto it = FSaved.crbegin(); it != FSaved.crend(); ++it)
      if (it->WasSet)
        qputenv(it->Name, it->Value);
      else
        qunsetenv(it->Name);
  }

private:
  struct TSaved {
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char *Name;
    bool WasSet;
    QByteArray Value;
  };
  QList<TSaved> FSaved;
};

// A temporary folder takes files, so the layout is portable and every file is named from the
// program's base name. For example, the backup is the base name followed by Backup.qnt, and the
// data folder is the program folder.
TEST(FileLayout, PortableNextToTheProgram) {
  QTemporaryDir dir;
  const QString folder = dir.path() + QLatin1Char('/');
  const TFileLayout layout = DecideFileLayout(folder + QLatin1String("QuillnotePortable"));
  EXPECT_TRUE(layout.Portable);
  EXPECT_EQ(layout.ProgramFolder, folder);
  EXPECT_EQ(layout.BaseName, QLatin1String("QuillnotePortable"));
  EXPECT_EQ(layout.SettingsFileName, folder + QLatin1String("QuillnotePortable.settings"));
  EXPECT_EQ(layout.SessionFileName, folder + QLatin1String("QuillnotePortable.session"));
  EXPECT_EQ(layout.DefaultDataFileName, folder + QLatin1String("QuillnotePortable.qnt"));
  EXPECT_EQ(layout.DefaultBackupFileName, folder + QLatin1String("QuillnotePortableBackup.qnt"));
  EXPECT_EQ(layout.DataFolder(), folder);
  // The probe leaves nothing behind.
  EXPECT_TRUE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

// Each file goes into a quillnote folder under the config or data home given by the variables. The
// recovery folder is the same data folder, with a trailing slash.
TEST(FileLayout, XdgWhenTheProgramFolderTakesNoFile) {
  QTemporaryDir home;
  TEnvironment environment;
  environment.Set("XDG_CONFIG_HOME", (home.path() + QLatin1String("/config")).toUtf8());
  environment.Set("XDG_DATA_HOME", (home.path() + QLatin1String("/data")).toUtf8());
  // Not even root creates files in /proc, so this holds for every user.
  const TFileLayout layout = DecideFileLayout(QStringLiteral("/proc/Notes.bin"));
  EXPECT_FALSE(layout.Portable);
  EXPECT_EQ(layout.SettingsFileName, home.path() + QLatin1String("/config/quillnote/Notes.settings"));
  EXPECT_EQ(layout.SessionFileName, home.path() + QLatin1String("/config/quillnote/Notes.session"));
  EXPECT_EQ(layout.DefaultDataFileName, home.path() + QLatin1String("/data/quillnote/Notes.qnt"));
  EXPECT_EQ(layout.DefaultBackupFileName, home.path() + QLatin1String("/data/quillnote/NotesBackup.qnt"));
  EXPECT_EQ(RecoveryFolder(), home.path() + QLatin1String("/data/quillnote/"));

  // Unset or relative variables mean the defaults.
  environment.Set("XDG_CONFIG_HOME", "relative/config");
  // The null array unsets the variable. Together with the relative config value, this checks that
  // both kinds fall back to folders under the home directory.
  environment.Set("XDG_DATA_HOME", QByteArray());
  EXPECT_EQ(ConfigHome(), QDir::homePath() + QLatin1String("/.config"));
  EXPECT_EQ(DataHome(), QDir::homePath() + QLatin1String("/.local/share"));
}

// Even when /usr/bin would take a file, a program installed there gets the XDG layout, and its
// base name is the program file's name.
TEST(FileLayout, XdgForAProgramInstalledUnderUsrEvenForRoot) {
  QTemporaryDir home;
  TEnvironment environment;
  environment.Set("XDG_CONFIG_HOME", (home.path() + QLatin1String("/config")).toUtf8());
  environment.Set("XDG_DATA_HOME", (home.path() + QLatin1String("/data")).toUtf8());
  // The tests may run as root, to whom /usr/bin takes new files; the layout is XDG all the same.
  for (const char *program : {"/usr/bin/quillnote", "/usr/local/bin/quillnote"}) {
    const TFileLayout layout = DecideFileLayout(QString::fromLatin1(program));
    EXPECT_FALSE(layout.Portable) << program;
    EXPECT_EQ(layout.BaseName, QLatin1String("quillnote"));
    EXPECT_EQ(layout.SettingsFileName, home.path() + QLatin1String("/config/quillnote/quillnote.settings"));
    EXPECT_EQ(layout.DefaultDataFileName, home.path() + QLatin1String("/data/quillnote/quillnote.qnt"));
  }
  // No hidden probe file with the probe's name pattern may be left in /usr/bin.
  EXPECT_TRUE(QDir(QStringLiteral("/usr/bin")).entryList({QStringLiteral(".quillnote-probe-*")}, QDir::Hidden | QDir::Files).isEmpty());
}

// A relative name is resolved against the folder of the default data file, and .. segments are
// removed. An absolute name is kept as it is, and an empty name stays empty.
TEST(FileLayout, RelativeDataFileNamesLiveInTheDataFolder) {
  TFileLayout layout;
  layout.DefaultDataFileName = QStringLiteral("/home/u/.local/share/quillnote/QuillnotePortable.qnt");
  EXPECT_EQ(layout.ResolveDataPath(QStringLiteral("Notes.qnt")), QLatin1String("/home/u/.local/share/quillnote/Notes.qnt"));
  EXPECT_EQ(layout.ResolveDataPath(QStringLiteral("old/../keep/Notes.qnt")),
            QLatin1String("/home/u/.local/share/quillnote/keep/Notes.qnt"));
  EXPECT_EQ(layout.ResolveDataPath(QStringLiteral("/srv/Notes.qnt")), QLatin1String("/srv/Notes.qnt"));
  EXPECT_EQ(layout.ResolveDataPath(QString()), QString());
}

// The key is the hex SHA-1 of the UTF-8 canonical settings path, which gives 40 characters. A path
// through a symlink resolves to the same key. Another base name gives another settings path and
// therefore another key.
TEST(FileLayout, TheInstanceKeyIsTheHashOfTheCanonicalSettingsPath) {
  QTemporaryDir dir;
  const QString real = dir.path() + QLatin1String("/real");
  QDir().mkdir(real);
  ASSERT_TRUE(QFile::link(real, dir.path() + QLatin1String("/link")));
  const TFileLayout direct = DecideFileLayout(real + QLatin1String("/QuillnotePortable"));
  const TFileLayout linked = DecideFileLayout(dir.path() + QLatin1String("/link/QuillnotePortable"));
  const TFileLayout renamed = DecideFileLayout(real + QLatin1String("/Other"));
  const QString canonical = QDir(real).canonicalPath() + QLatin1String("/QuillnotePortable.settings");
  EXPECT_EQ(direct.InstanceKey(),
            QString::fromLatin1(QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha1).toHex()));
  EXPECT_EQ(direct.InstanceKey().size(), 40);
  EXPECT_EQ(linked.InstanceKey(), direct.InstanceKey());
  EXPECT_NE(renamed.InstanceKey(), direct.InstanceKey());

  // A settings folder that does not exist yet keeps the part that does canonical.
  EXPECT_EQ(CanonicalPath(dir.path() + QLatin1String("/link/new/./x.settings")),
            QDir(real).canonicalPath() + QLatin1String("/new/x.settings"));
}

}  // namespace

// KeepToolkitSettingsWith moves the toolkit's user-scope settings, in both native and INI format,
// into the folder of the layout's settings file. The loop puts back the earlier path, read from
// the native format, so later tests see the usual location.
TEST(FileLayout, TheToolkitsOwnSettingsLiveInTheSettingsFolder) {
  const auto toolkitFile = [] {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("QtProject")).fileName();
  };
  const QString before = QFileInfo(toolkitFile()).absolutePath();
  QTemporaryDir dir;
  TFileLayout layout;
  layout.SettingsFileName = dir.filePath(QStringLiteral("QuillnotePortable.settings"));
  KeepToolkitSettingsWith(layout);
  EXPECT_EQ(toolkitFile(), dir.filePath(QStringLiteral("QtProject.conf")));
  EXPECT_EQ(QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("QtProject")).fileName(),
            dir.filePath(QStringLiteral("QtProject.ini")));
  for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
    QSettings::setPath(format, QSettings::UserScope, before);
}
