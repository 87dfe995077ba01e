// Standard error of quillnote-cli carries its own messages only: the toolkit's notices about the runtime
// folder, which Qt prints when a script runs the command under cron, as root or with a careless
// environment, stay out of it.
#include "cliRun.h"
#include "testSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

namespace {

TEST(CliStandardError, ToolkitNoticesAboutTheRuntimeFolderStayOut) {
  QTemporaryDir area;
  const QString open = area.filePath(QStringLiteral("open"));  // writable by all: Qt complains of it
  ASSERT_TRUE(QDir().mkpath(open));
  ASSERT_EQ(::chmod(open.toUtf8().constData(), 0777), 0);
  const struct {
    const char *Name;
    std::function<void(QProcessEnvironment &)> Adjust;
  } cases[] = {
      {"unset", [](QProcessEnvironment &e) { e.remove(QStringLiteral("XDG_RUNTIME_DIR")); }},
      {"not there", [&](QProcessEnvironment &e) { e.insert(QStringLiteral("XDG_RUNTIME_DIR"), area.filePath("none")); }},
      {"open to all", [&](QProcessEnvironment &e) { e.insert(QStringLiteral("XDG_RUNTIME_DIR"), open); }},
  };
  for (const auto &c : cases) {
    // Text output and a picture: both start the toolkit's font and image machinery.
    const TRun text = RunCli({QStringLiteral("text"), QN_FIXTURE("notes.qnt")}, c.Adjust);
    EXPECT_EQ(text.Status, 0) << c.Name;
    EXPECT_FALSE(text.Out.isEmpty()) << c.Name;
    EXPECT_EQ(text.Err, QByteArray()) << c.Name;
    const TRun picture =
        RunCli({QStringLiteral("render"), QN_FIXTURE("notes.qnt"), area.filePath(QStringLiteral("notes.png"))}, c.Adjust);
    EXPECT_EQ(picture.Status, 0) << c.Name;
    EXPECT_EQ(picture.Err, QByteArray()) << c.Name;
  }
}

TEST(CliStandardError, TheCommandsOwnMessagesStillComeOut) {
  const TRun missing =
      RunCli({QStringLiteral("text"), QStringLiteral("/nonexistent/notes.qnt")},
          [](QProcessEnvironment &e) { e.remove(QStringLiteral("XDG_RUNTIME_DIR")); });
  EXPECT_EQ(missing.Status, 1);
  EXPECT_TRUE(missing.Err.contains("/nonexistent/notes.qnt")) << missing.Err.toStdString();
  EXPECT_FALSE(missing.Err.contains("QStandardPaths")) << missing.Err.toStdString();
}

}  // namespace
