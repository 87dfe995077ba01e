/*
 * Tests TXdgShell against an XDG fixture whose program qn-record records the arguments it was
 * started with, which the fixture reads back through Recorded(). Each test makes a fresh fixture
 * and shell, so every recorded list comes from that test's own start. Comparing whole argument
 * lists shows whether a path was split, quoted or rewritten on its way.
 */
#include "pfShell.h"
#include "xdgFixture.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

TEST(XdgShell, StartsProgramsWithEachArgumentIntact) {
  TXdgFixture xdg;
  TXdgShell shell;
  // The path holds spaces, a semicolon, command substitution, backticks, both quotes and a
  // backslash; the expected list keeps it as one unchanged argument after the command's own words.
  const QString nasty = QStringLiteral("/tmp/a b;$(touch x)`id`'\"\\.png");
  ASSERT_TRUE(shell.StartProgram(QStringLiteral("qn-record --paint %f"), {nasty}).Ok());
  EXPECT_EQ(xdg.Recorded(), (QStringList{"qn-record", "--paint", nasty}));

  // An existing path is the program itself, even with a space in it; its arguments follow unchanged.
  const QString spaced = xdg.Scratch() + QLatin1String("/My Editor");
  // Once the copy exists, the whole path with its space names the program, and the recorded name
  // is "My Editor", not a split at the space.
  ASSERT_TRUE(QFile::copy(QN_FIXTURE("xdg/bin/qn-record"), spaced));
  ASSERT_TRUE(shell.StartProgram(spaced, {QStringLiteral("%f"), QStringLiteral("two words")}).Ok());
  // Beside a program path, "%f" arrives literally, as given.
  EXPECT_EQ(xdg.Recorded(), (QStringList{"My Editor", "%f", "two words"}));

  // With no "%f" in the command, the argument is still passed after it.
  ASSERT_TRUE(shell.StartProgram(QStringLiteral("qn-record"), {QStringLiteral("/x")}).Ok());
  EXPECT_EQ(xdg.Recorded(), (QStringList{"qn-record", "/x"}));
}

TEST(XdgShell, ProgramsThatCannotStart) {
  TXdgFixture xdg;
  TXdgShell shell;
  const QString notExecutable = xdg.Scratch() + QLatin1String("/plain");
  WriteFileBytes(notExecutable, "data");
  struct Case {
    QString Program;
    TLaunchStatus Status;
  } cases[] = {
      {QStringLiteral("qn-missing-program %f"), TLaunchStatus::FileNotFound},
      {QStringLiteral("/nonexistent/My Editor"), TLaunchStatus::FileNotFound},
      {QStringLiteral("qn-record \"open quote"), TLaunchStatus::FileNotFound},
      {QString(), TLaunchStatus::FileNotFound},
      {notExecutable, TLaunchStatus::Failed},
  };
  // Each case must fail with its status: unknown program, missing path, unbalanced quote, empty
  // command, or a file that is not executable.
  for (const Case &c : cases)
    EXPECT_EQ(shell.StartProgram(c.Program, {QStringLiteral("/x")}).Status, c.Status) << c.Program.toStdString();
  // No record file shows that none of the cases started qn-record.
  EXPECT_FALSE(QFile::exists(xdg.RecordFile()));
}

TEST(XdgShell, OpensDocumentsWithTheDefaultApplication) {
  TXdgFixture xdg;
  TXdgShell shell;
  const QString picture = xdg.Scratch() + QLatin1String("/my picture.png");
  QFile::copy(QStringLiteral(QN_SOURCE_DIR "/tests/core/data/images/image.png"), picture);
  ASSERT_TRUE(shell.OpenDocument(picture).Ok());
  EXPECT_EQ(xdg.Recorded(), (QStringList{"qn-record", "--paint", picture}));

  const QString unknown = xdg.Scratch() + QLatin1String("/data.qn-unknown");
  // Contents that match no known type give NoAssociation rather than a start.
  WriteFileBytes(unknown, QByteArray("\x00\x01\x02\x03", 4));
  EXPECT_EQ(shell.OpenDocument(unknown).Status, TLaunchStatus::NoAssociation);
}

TEST(XdgShell, AddressesGoToTheBrowserOfTheirScheme) {
  TXdgFixture xdg;
  TXdgShell shell;
  ASSERT_TRUE(shell.OpenAddress(QUrl(QStringLiteral("https://example.org/a b?x=1&y=$(id)"))));
  // The space is percent-encoded while "$(id)" reaches the browser as one argument.
  EXPECT_EQ(xdg.Recorded(), (QStringList{"qn-record", "--browser", "https://example.org/a%20b?x=1&y=$(id)"}));
  // No handler of its own: the browser of web pages.
  ASSERT_TRUE(shell.OpenAddress(QUrl(QStringLiteral("ftp://files.example.org/f"))));
  EXPECT_EQ(xdg.Recorded(), (QStringList{"qn-record", "--browser", "ftp://files.example.org/f"}));
}

TEST(XdgShell, NoChooserWithoutASessionBus) {
  TXdgFixture xdg;
  // The bus address names a socket that does not exist, so ChooseApplication finds no chooser,
  // while ApplicationsFor still answers from the XDG files.
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/qn-bus");
  TXdgShell shell;
  EXPECT_EQ(shell.ChooseApplication(QN_FIXTURE("xdg/bin/qn-record")).Status, TLaunchStatus::NoChooser);
  EXPECT_EQ(shell.ApplicationsFor(QStringLiteral("gif")).Names, (QStringList{"Nested", "Viewer"}));
}

}  // namespace
