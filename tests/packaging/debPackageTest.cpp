// Builds the Debian package from this build tree with CPack (once for all tests of the suite, which CTest
// runs as one test) and checks it as Debian's tools and the desktop see it: the files it installs, its
// control fields, the desktop entry, the AppStream metadata, the icons, the manual pages and lintian's
// verdict. Skipped where dpkg-deb is missing; a check whose tool is missing is skipped on its own.
#include "testSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Both values come from compile definitions. The id names the desktop entry, metainfo file and
// icons. The version is checked in the package file name, the control fields, the AppStream
// release and the manual pages.
const QString kId = QStringLiteral(QN_APP_ID);
const QString kVersion = QStringLiteral(QN_VERSION);

// The result of one tool run. Finished is false when the program did not start within 10 s or did
// not end within 120 s. Status is -1 when the program did not exit normally, and otherwise holds
// its exit code.
struct TOutput {
  bool Finished = false;
  int Status = -1;
  QByteArray Out, Err;
};

// Runs `program` and blocks until it ends. Both streams are read only afterwards, so the tests see
// everything the tool wrote.
TOutput RunTool(const QString &program, const QStringList &arguments,
                const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment()) {
  QProcess process;
  process.setProcessEnvironment(environment);
  process.start(program, arguments);
  TOutput output;
  // Thanks to &&, a program that fails to start is not waited on.
  output.Finished = process.waitForStarted(10000) && process.waitForFinished(120000);
  output.Status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  output.Out = process.readAllStandardOutput();
  output.Err = process.readAllStandardError();
  return output;
}

// Searches the directories of PATH, so a tool found there is the one RunTool starts by bare name.
bool HasTool(const char *tool) { return !QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(); }

class DebPackage : public ::testing::Test {
protected:
  // Runs once before the first test. It builds with cpack into Work/out, requires exactly one .deb
  // there, and unpacks it into Work/root. Each way of failing leaves Deb empty, and SetUp then
  // fails every test with Log.
  static void SetUpTestSuite() {
    if (!HasTool("dpkg-deb"))
      return;
    // The temporary directory holds both the cpack output and the unpacked tree. It lives until
    // TearDownTestSuite removes it with all its contents.
    Work = std::make_unique<QTemporaryDir>();
    const TOutput cpack = RunTool(QStringLiteral(QN_CPACK_COMMAND),
                                  {QStringLiteral("--config"), QStringLiteral(QN_CPACK_CONFIG), QStringLiteral("-B"),
                                   Work->filePath(QStringLiteral("out"))});
    // Both streams are kept so that SetUp can show why no package came out.
    Log = cpack.Out + cpack.Err;
    const QStringList debs = QDir(Work->filePath(QStringLiteral("out"))).entryList({QStringLiteral("*.deb")}, QDir::Files);
    // No .deb, or more than one, also counts as failure, since the tests could not tell which
    // package to check.
    if (cpack.Status != 0 || debs.size() != 1)
      return;
    Deb = Work->filePath(QStringLiteral("out/") + debs[0]);
    Root = Work->filePath(QStringLiteral("root"));
    // If unpacking fails, Deb is cleared so that no test checks a missing tree.
    if (RunTool(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), Deb, Root}).Status != 0)
      Deb.clear();
  }
  static void TearDownTestSuite() { Work.reset(); }

  // The skip matches the early return in SetUpTestSuite, which leaves Deb empty when dpkg-deb is
  // missing. With the tool present, an empty Deb means the build or unpack failed.
  void SetUp() override {
    if (!HasTool("dpkg-deb"))
      GTEST_SKIP() << "dpkg-deb is not installed";
    ASSERT_FALSE(Deb.isEmpty()) << "no package was made:\n" << Log.toStdString();
  }

  // A file of the unpacked package, by its installed path.
  static QString InRoot(const QString &path) { return Root + path; }

  // Static, so one build and one unpacked tree serve every test of the suite. For example,
  // InRoot("/usr/bin/quillnote") gives Root + "/usr/bin/quillnote".
  static std::unique_ptr<QTemporaryDir> Work;
  static QByteArray Log;
  static QString Deb, Root;
};

std::unique_ptr<QTemporaryDir> DebPackage::Work;
QByteArray DebPackage::Log;
QString DebPackage::Deb, DebPackage::Root;

// The name must start with "quillnote_<version>_"; the rest of the name is not checked.
TEST_F(DebPackage, IsNamedAfterTheProjectVersion) {
  EXPECT_TRUE(QFileInfo(Deb).fileName().startsWith(QStringLiteral("quillnote_%1_").arg(kVersion))) << Deb.toStdString();
  // With no field names, dpkg-deb --field prints the whole control file.
  const TOutput fields = RunTool(QStringLiteral("dpkg-deb"), {QStringLiteral("--field"), Deb});
  ASSERT_EQ(fields.Status, 0) << fields.Err.toStdString();
  const QString control = QString::fromUtf8(fields.Out);
  // Each field must be a whole line: (?m) lets ^ and $ match at line ends, and escape makes the
  // version's dots literal. For example, version 1.2.3 gives ^Version: 1\.2\.3$.
  for (const QString &field : {QStringLiteral("Package: quillnote"), QStringLiteral("Version: ") + kVersion,
                               QStringLiteral("Section: editors"), QStringLiteral("Priority: optional")})
    EXPECT_TRUE(control.contains(QRegularExpression(QStringLiteral("(?m)^") + QRegularExpression::escape(field) + '$')))
        << field.toStdString() << "\n" << control.toStdString();
  // Requires a name, then an address in angle brackets with a single @ and no spaces.
  EXPECT_TRUE(control.contains(QRegularExpression(QStringLiteral("(?m)^Maintainer: .+ <[^@ ]+@[^@ ]+>$")))) << control.toStdString();
  // Requires a non-blank synopsis on the Description line, followed by at least one continuation
  // line that starts with a space.
  EXPECT_TRUE(control.contains(QRegularExpression(QStringLiteral("(?m)^Description: \\S.*\\n \\S")))) << control.toStdString();
  // Computed from the shared libraries the binaries link, plus the plugin Qt loads for TIFF.
  for (const char *dependency : {"libqt6core6", "libqt6widgets6", "libc6", "qt6-image-formats-plugins"})
    EXPECT_TRUE(control.contains(QRegularExpression(QStringLiteral("(?m)^Depends: .*\\b%1\\b").arg(dependency))))
        << dependency << "\n" << control.toStdString();
}

TEST_F(DebPackage, InstallsTheFilesTheDesktopExpects) {
  // Prints one tar-style line per entry: mode, owner/group, size, date, time and path.
  const TOutput listing = RunTool(QStringLiteral("dpkg-deb"), {QStringLiteral("--contents"), Deb});
  ASSERT_EQ(listing.Status, 0) << listing.Err.toStdString();
  QMap<QString, QString> files;  // path -> mode and owner, for the files (not the folders)
  for (const QByteArray &line : listing.Out.split('\n')) {
    // fields[0] is the mode and fields[1] the owner. The last field is the path, which starts with
    // "./"; mid(1) drops the dot to leave "/usr/...". The trailing empty line has too few fields,
    // and directories start with 'd'.
    const QStringList fields = QString::fromUtf8(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (fields.size() >= 6 && !fields[0].startsWith(QLatin1Char('d')))
      files.insert(fields.last().mid(1), fields[0] + QLatin1Char(' ') + fields[1]);
  }
  QStringList expected = {QStringLiteral("/usr/bin/quillnote"),
                          QStringLiteral("/usr/bin/quillnote-cli"),
                          QStringLiteral("/usr/share/applications/%1.desktop").arg(kId),
                          QStringLiteral("/usr/share/metainfo/%1.metainfo.xml").arg(kId),
                          QStringLiteral("/usr/share/icons/hicolor/scalable/apps/%1.svg").arg(kId),
                          QStringLiteral("/usr/share/man/man1/quillnote.1.gz"),
                          QStringLiteral("/usr/share/man/man1/quillnote-cli.1.gz"),
                          QStringLiteral("/usr/share/doc/quillnote/copyright"),
                          QStringLiteral("/usr/share/doc/quillnote/changelog.gz"),
                          QStringLiteral("/usr/share/quillnote/Themes/Dark.txt"),
                          QStringLiteral("/usr/share/quillnote/Themes/Dark.png"),
                          QStringLiteral("/usr/share/quillnote/Themes/Dark@2x.png")};
  // Adds seven PNG sizes; for example, 48 gives /usr/share/icons/hicolor/48x48/apps/<id>.png.
  for (int size : {16, 24, 32, 48, 64, 128, 256})
    expected << QStringLiteral("/usr/share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(kId);
  for (const QString &path : expected)
    EXPECT_TRUE(files.contains(path)) << path.toStdString();
  // Equal size together with the contains checks means the package holds no extra file. On
  // failure, every packed path is listed.
  EXPECT_EQ(files.size(), expected.size()) << QStringList(files.keys()).join(QLatin1Char('\n')).toStdString();
  // Every file must belong to root. Those under /usr/bin must be rwxr-xr-x and all others
  // rw-r--r--.
  for (auto it = files.begin(); it != files.end(); ++it) {
    const bool program = it.key().startsWith(QLatin1String("/usr/bin/"));
    EXPECT_EQ(it.value(), program ? QStringLiteral("-rwxr-xr-x root/root") : QStringLiteral("-rw-r--r-- root/root"))
        << it.key().toStdString();
  }
}

TEST_F(DebPackage, DesktopEntryStartsTheProgramUnderItsId) {
  const QString entry = InRoot(QStringLiteral("/usr/share/applications/%1.desktop").arg(kId));
  // The validator is optional. When present, it must exit 0 and print nothing, so even a hint
  // fails the test.
  if (HasTool("desktop-file-validate")) {
    const TOutput validation = RunTool(QStringLiteral("desktop-file-validate"), {entry});
    EXPECT_EQ(validation.Status, 0) << validation.Out.toStdString() << validation.Err.toStdString();
    EXPECT_EQ(validation.Out + validation.Err, QByteArray());
  }
  // The keys of the main group, as written (QSettings would take the ';' lists and ',' apart).
  QMap<QString, QString> keys;
  bool main = false;
  // `main` is true only between "[Desktop Entry]" and the next group header, so keys of other
  // groups are ignored. Lines split at the first '=', so a value that contains '=' stays whole.
  for (const QByteArray &line : ReadFileBytes(entry).split('\n')) {
    if (line.startsWith('['))
      main = line == "[Desktop Entry]";
    else if (main && line.contains('='))
      keys.insert(QString::fromUtf8(line.left(line.indexOf('='))), QString::fromUtf8(line.mid(line.indexOf('=') + 1)));
  }
  EXPECT_EQ(keys.value(QStringLiteral("Type")), QStringLiteral("Application"));
  EXPECT_EQ(keys.value(QStringLiteral("Name")), QStringLiteral("Quillnote"));
  EXPECT_FALSE(keys.value(QStringLiteral("GenericName")).isEmpty());
  EXPECT_FALSE(keys.value(QStringLiteral("Comment")).isEmpty());
  // Exec must be exactly the program name, with no arguments or field codes.
  EXPECT_EQ(keys.value(QStringLiteral("Exec")), QStringLiteral("quillnote"));
  EXPECT_EQ(keys.value(QStringLiteral("Icon")), kId);
  // The class the program gives its window, so that the desktop matches the running window to the entry.
  EXPECT_EQ(keys.value(QStringLiteral("StartupWMClass")), kId);
  EXPECT_EQ(keys.value(QStringLiteral("Terminal")), QStringLiteral("false"));
  // Compared as the exact string, the trailing ';' included.
  EXPECT_EQ(keys.value(QStringLiteral("Categories")), QStringLiteral("Utility;TextEditor;"));
}

TEST_F(DebPackage, AppStreamMetadataIsValidAndNamesThisRelease) {
  const QString metainfo = InRoot(QStringLiteral("/usr/share/metainfo/%1.metainfo.xml").arg(kId));
  if (HasTool("appstreamcli")) {
    // --no-net keeps the validator from going online, for example to fetch the screenshot address.
    // A nonzero status fails the test.
    const TOutput validation = RunTool(QStringLiteral("appstreamcli"), {QStringLiteral("validate"), QStringLiteral("--no-net"), metainfo});
    EXPECT_EQ(validation.Status, 0) << validation.Out.toStdString() << validation.Err.toStdString();
  }
  const QString xml = QString::fromUtf8(ReadFileBytes(metainfo));
  // These are plain substring checks, so the text inside these elements must match exactly,
  // whitespace included.
  EXPECT_TRUE(xml.contains(QStringLiteral("<id>%1</id>").arg(kId)));
  EXPECT_TRUE(xml.contains(QStringLiteral("<launchable type=\"desktop-id\">%1.desktop</launchable>").arg(kId)));
  // A release entry must name this version, escaped so its dots are literal, with a date in
  // YYYY-MM-DD form.
  EXPECT_TRUE(xml.contains(QRegularExpression(QStringLiteral("<release version=\"%1\" date=\"\\d{4}-\\d\\d-\\d\\d\"")
                                                  .arg(QRegularExpression::escape(kVersion)))))
      << xml.toStdString();
  // The default screenshot must have a caption followed by an image whose address is https and
  // ends in .png, with only whitespace between them.
  EXPECT_TRUE(xml.contains(QRegularExpression(QStringLiteral("<screenshot type=\"default\">\\s*<caption>[^<]+</caption>"
                                                             "\\s*<image[^>]*>https://[^<]+\\.png</image>"))))
      << xml.toStdString();
}

TEST_F(DebPackage, EveryIconHasTheSizeOfItsFolder) {
  int found = 0;
  // Walks every subfolder for files named "<id>.png"; the loop's ++found counts each one.
  for (QDirIterator it(InRoot(QStringLiteral("/usr/share/icons/hicolor")), {kId + QStringLiteral(".png")}, QDir::Files,
                       QDirIterator::Subdirectories);
       it.hasNext(); ++found) {
    const QString file = it.next();
    // The file's folder is "apps", and the folder above it names the size. For example,
    // .../48x48/apps/<id>.png gives "48x48".
    const QString folder = QFileInfo(QFileInfo(file).absolutePath()).dir().dirName();  // "<n>x<n>"
    const QImage image(file);
    ASSERT_FALSE(image.isNull()) << file.toStdString();
    // For example, a 48 by 48 image gives "48x48", which must equal the folder name.
    EXPECT_EQ(QStringLiteral("%1x%2").arg(image.width()).arg(image.height()), folder);
    EXPECT_TRUE(image.hasAlphaChannel()) << file.toStdString();
    // Transparent corners: an icon, not a square tile.
    EXPECT_EQ(qAlpha(image.pixel(0, image.height() - 1)), 0) << file.toStdString();
  }
  // Seven, one for each size in the install list; the scalable folder holds only the SVG, which
  // the name filter skips.
  EXPECT_EQ(found, 7);
  EXPECT_TRUE(ReadFileBytes(InRoot(QStringLiteral("/usr/share/icons/hicolor/scalable/apps/%1.svg").arg(kId)))
                  .contains("<svg"));
}

// The manual page of the command line names every command the program's own help lists, and man formats
// both pages without a warning.
TEST_F(DebPackage, ManualPagesCoverTheCommandsAndFormatCleanly) {
  // The help of the command line program from the build tree, not from the package.
  const TOutput help = RunTool(QStringLiteral(QN_CLI_PATH), {QStringLiteral("--help")});
  ASSERT_EQ(help.Status, 0);
  QStringList commands;
  // A command line is indented by exactly two spaces, and deeper lines continue a description. The
  // first word is taken, so "  export FILE ..." gives "export".
  for (const QByteArray &line : help.Out.split('\n'))
    if (line.startsWith("  ") && !line.startsWith("   "))
      commands << QString::fromUtf8(line.trimmed()).section(QLatin1Char(' '), 0, 0);
  // At least five commands, so a change in the help's layout cannot leave the list empty and pass
  // unnoticed.
  ASSERT_GE(commands.size(), 5) << help.Out.toStdString();

  for (const QString &page : {QStringLiteral("quillnote"), QStringLiteral("quillnote-cli")}) {
    const QString file = InRoot(QStringLiteral("/usr/share/man/man1/%1.1.gz").arg(page));
    // gzip -dc writes the decompressed roff source to standard output.
    const TOutput source = RunTool(QStringLiteral("gzip"), {QStringLiteral("-dc"), file});
    ASSERT_EQ(source.Status, 0) << page.toStdString();
    EXPECT_TRUE(source.Out.contains(QStringLiteral("Quillnote %1").arg(kVersion).toUtf8())) << page.toStdString();
    EXPECT_TRUE(source.Out.contains(".SH EXIT STATUS")) << page.toStdString();
    if (page == QLatin1String("quillnote-cli"))
      for (const QString &command : commands) {
        // Each command is a tagged paragraph whose tag starts with its name in bold.
        QString name = command;
        // The roff source writes a hyphen as \-, so a command "a-b" is searched for as "a\-b".
        name.replace(QLatin1Char('-'), QLatin1String("\\-"));
        // The tag line after .TP starts with .B, .BI or an inline \fB, then the name, then a
        // backslash, space or line end, so "export" does not match "exports". escape makes the
        // backslashes added above literal.
        const QRegularExpression tag(QStringLiteral("\\.TP\\n(\\.BI? |\\\\fB)%1[\\\\ \\n]").arg(QRegularExpression::escape(name)));
        EXPECT_TRUE(QString::fromUtf8(source.Out).contains(tag)) << command.toStdString() << " is not in the manual page";
      }
    if (HasTool("man")) {
      QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
      // A fixed width and locale keep the output and warnings independent of the terminal and the
      // user's language.
      environment.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
      environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
      // --warnings makes the formatter report problems on standard error, and -l formats this file
      // instead of searching the manual path.
      const TOutput formatted = RunTool(QStringLiteral("man"), {QStringLiteral("--warnings"), QStringLiteral("-l"), file}, environment);
      EXPECT_EQ(formatted.Status, 0) << page.toStdString();
      // Any output on standard error counts as a warning.
      EXPECT_EQ(formatted.Err, QByteArray()) << page.toStdString();
      EXPECT_TRUE(formatted.Out.contains("NAME")) << page.toStdString();
    }
  }
}

TEST_F(DebPackage, LintianFindsNoErrorOrWarning) {
  if (!HasTool("lintian"))
    GTEST_SKIP() << "lintian is not installed";
  // --fail-on error,warning makes lintian exit nonzero on findings of either kind. Finished is
  // asserted because a run past the 120 s limit gives no usable verdict.
  const TOutput lintian = RunTool(QStringLiteral("lintian"), {QStringLiteral("--fail-on"), QStringLiteral("error,warning"), Deb});
  ASSERT_TRUE(lintian.Finished);
  QStringList findings;
  // The E: and W: lines are collected so that a failure lists them. The status is still checked,
  // with the full output shown.
  for (const QByteArray &line : lintian.Out.split('\n'))
    if (line.startsWith("E: ") || line.startsWith("W: "))
      findings << QString::fromUtf8(line);
  EXPECT_TRUE(findings.isEmpty()) << findings.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(lintian.Status, 0) << lintian.Out.toStdString() << lintian.Err.toStdString();
}

}  // namespace
