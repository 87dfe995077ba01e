// The desktop services of the notification-area program that work without a display: the autostart
// entry and the reading of hotkey texts. The grab itself and the tray icon are tested with the real
// program on an X server (tests/program).
#include "pfAutoStart.h"
#include "pfDesktopEntry.h"
#include "pfHotKey.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class AutoStartEntry : public ::testing::Test {
protected:
  void SetUp() override {
    FSaved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", FConfig.path().toUtf8());
  }
  void TearDown() override { qputenv("XDG_CONFIG_HOME", FSaved); }
  QTemporaryDir FConfig;
  QByteArray FSaved;
};

TEST_F(AutoStartEntry, IsAnXdgEntryWhoseExecGivesTheProgramPathBackWhateverItHolds) {
  TXdgAutoStart autoStart;
  const QString entry = FConfig.path() + QLatin1String("/autostart/QuillnotePortable.desktop");
  EXPECT_EQ(TXdgAutoStart::EntryFileName(QStringLiteral("QuillnotePortable")), entry);
  EXPECT_FALSE(autoStart.Exists(QStringLiteral("QuillnotePortable")));
  const QStringList paths = {QStringLiteral("/opt/Quillnote/QuillnotePortable"),
                             QStringLiteral("/home/ann/My Notes/100% \"sure\" $HOME `x` back\\slash/QuillnotePortable")};
  for (const QString &path : paths) {
    autoStart.Create(QStringLiteral("QuillnotePortable"), path);
    ASSERT_TRUE(autoStart.Exists(QStringLiteral("QuillnotePortable")));
    const std::optional<TDesktopEntry> read = TDesktopEntry::Load(entry);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Value(QStringLiteral("Type")), QStringLiteral("Application"));
    EXPECT_EQ(ExpandCommandLine(read->Value(QStringLiteral("Exec")), {}), std::optional<QStringList>(QStringList{path}))
        << read->Value(QStringLiteral("Exec")).toStdString();
  }
  autoStart.Remove(QStringLiteral("QuillnotePortable"));
  EXPECT_FALSE(autoStart.Exists(QStringLiteral("QuillnotePortable")));
  EXPECT_FALSE(QFile::exists(entry));
}

TEST(HotKeyText, ShortcutTextsBecomeKeySymsAndModifierMasks) {
  struct TCase {
    const char *Text;
    std::optional<TX11Shortcut> Shortcut;
  };
  const TCase cases[] = {
      {"Ctrl+Shift+E", TX11Shortcut{0x65, 0x01 | 0x04}},
      {"Alt+F12", TX11Shortcut{0xffc9, 0x08}},
      {"Shift+Ctrl+Alt+5", TX11Shortcut{0x35, 0x01 | 0x04 | 0x08}},
      {"Meta+Space", TX11Shortcut{0x20, 0x40}},
      {"F1", TX11Shortcut{0xffbe, 0}},
      {"", std::nullopt},
      {"Ctrl+", std::nullopt},
      {"Ctrl+E, Ctrl+F", std::nullopt},  // a sequence of two is no hotkey
      {"Gadget+E", std::nullopt},
  };
  for (const TCase &c : cases)
    EXPECT_EQ(ParseX11Shortcut(QString::fromUtf8(c.Text)), c.Shortcut) << c.Text;
}

TEST(HotKeyText, WithoutAnXServerNothingIsRegistered) {
  TX11GlobalHotKey hotKey;  // the tests run on the offscreen platform
  EXPECT_FALSE(hotKey.Register(QStringLiteral("Ctrl+Shift+E")));
  EXPECT_EQ(hotKey.Probe(QStringLiteral("Ctrl+Shift+E")), THotKeyAvailability::Unsupported);
}

}  // namespace
