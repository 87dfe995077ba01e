// The portal hotkey against a stand-in portal on a private session bus (dbus-daemon --session), so that the
// real D-Bus calls, their types and the request-response signals are exercised.
#include "pfPortalHotKey.h"

#include "testPortal.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

class PortalHotKey : public ::testing::Test {
protected:
  void SetUp() override {
    if (FBus.Address().isEmpty())
      GTEST_SKIP() << "dbus-daemon is not installed or did not start";
  }

  TPrivateSessionBus FBus;
};

TEST_F(PortalHotKey, BindsTheShortcutInASessionAndRunsTheHandlerWhenTheDesktopReportsIt) {
  std::unique_ptr<TStandInPortal> portal = FBus.StartPortal();
  ASSERT_TRUE(portal);
  TPortalGlobalHotKey hotKey(FBus.Connect(QStringLiteral("client")), 3000);
  int presses = 0;
  hotKey.SetHandler([&] { ++presses; });
  ASSERT_TRUE(hotKey.Register(QStringLiteral("Ctrl+Shift+E"))) << portal->Calls.join(u'|').toStdString();
  EXPECT_EQ(portal->Calls, QStringList({"CreateSession 1", "BindShortcuts 1 show-window CTRL+SHIFT+e"}));
  EXPECT_EQ(hotKey.BoundTrigger(), QStringLiteral("CTRL+SHIFT+e"));  // as the desktop describes it
  portal->Press(1, QStringLiteral("show-window"));
  EXPECT_TRUE(ProcessEventsUntil([&] { return presses == 1; }));
  portal->Press(1, QStringLiteral("something-else"));
  QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
  EXPECT_EQ(presses, 1);
  // Declined in the desktop's dialog: nothing is registered.
  hotKey.Unregister();
  portal->BindAnswer = 1;
  EXPECT_FALSE(hotKey.Register(QStringLiteral("Alt+F12")));
  ProcessEventsUntil([&] { return portal->Calls.size() >= 6; });  // the close is not waited for
  EXPECT_EQ(portal->Calls.mid(2), QStringList({"Close 1", "CreateSession 2", "BindShortcuts 2 show-window ALT+F12",
                                               "Close 2"}));
  EXPECT_EQ(hotKey.BoundTrigger(), QString());
}

TEST_F(PortalHotKey, AChoiceInTheDesktopsDialogIsHeldAsideUntilRegisteredOrDropped) {
  std::unique_ptr<TStandInPortal> portal = FBus.StartPortal();
  ASSERT_TRUE(portal);
  TPortalGlobalHotKey hotKey(FBus.Connect(QStringLiteral("client")), 3000);
  int presses = 0;
  hotKey.SetHandler([&] { ++presses; });
  ASSERT_TRUE(hotKey.Register(QStringLiteral("Ctrl+Shift+E")));
  // The person proposes Ctrl+Alt+K and binds Ctrl+Alt+J in the desktop's dialog: the registered shortcut
  // stays until the choice is registered.
  portal->BoundTrigger = QStringLiteral("Ctrl+Alt+J");
  const THotKeyChoice choice = hotKey.Choose(QStringLiteral("Ctrl+Alt+K"));
  EXPECT_EQ(choice.Outcome, THotKeyChoiceOutcome::Bound);
  EXPECT_EQ(choice.Trigger, QStringLiteral("Ctrl+Alt+J"));
  EXPECT_EQ(portal->Calls.mid(2), QStringList({"CreateSession 2", "BindShortcuts 2 show-window CTRL+ALT+k"}));
  EXPECT_EQ(hotKey.BoundTrigger(), QStringLiteral("CTRL+SHIFT+e"));
  portal->Press(2, QStringLiteral("show-window"));
  portal->Press(1, QStringLiteral("show-window"));
  EXPECT_TRUE(ProcessEventsUntil([&] { return presses == 1; }));
  QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
  EXPECT_EQ(presses, 1);  // only the registered session's press counts
  // Asked again for the same combination, it answers the held binding without a second dialog.
  EXPECT_EQ(hotKey.Choose(QStringLiteral("Ctrl+Alt+K")).Trigger, QStringLiteral("Ctrl+Alt+J"));
  EXPECT_EQ(portal->Calls.size(), 4);
  // Registering it takes the held binding over: no further dialog, the old session is closed.
  EXPECT_TRUE(hotKey.Register(QStringLiteral("Ctrl+Alt+K")));
  ProcessEventsUntil([&] { return portal->Calls.size() >= 5; });
  EXPECT_EQ(portal->Calls.mid(4), QStringList({"Close 1"}));
  EXPECT_EQ(hotKey.BoundTrigger(), QStringLiteral("Ctrl+Alt+J"));
  portal->Press(2, QStringLiteral("show-window"));
  EXPECT_TRUE(ProcessEventsUntil([&] { return presses == 2; }));

  // A choice that is never registered is released; one the person cancels leaves no session open.
  portal->BoundTrigger.clear();
  EXPECT_EQ(hotKey.Choose(QStringLiteral("Alt+F12")).Outcome, THotKeyChoiceOutcome::Bound);
  hotKey.DropChoice();
  portal->BindAnswer = 1;
  EXPECT_EQ(hotKey.Choose(QStringLiteral("Alt+F11")).Outcome, THotKeyChoiceOutcome::Declined);
  ProcessEventsUntil([&] { return portal->Calls.size() >= 11; });
  EXPECT_EQ(portal->Calls.mid(5), QStringList({"CreateSession 3", "BindShortcuts 3 show-window ALT+F12", "Close 3",
                                               "CreateSession 4", "BindShortcuts 4 show-window ALT+F11", "Close 4"}));
  EXPECT_EQ(hotKey.BoundTrigger(), QStringLiteral("Ctrl+Alt+J"));
}

TEST_F(PortalHotKey, WithoutAPortalNothingIsRegisteredAndThereIsNoDialog) {
  TPortalGlobalHotKey hotKey(FBus.Connect(QStringLiteral("client")), 1000);
  EXPECT_FALSE(hotKey.Register(QStringLiteral("Ctrl+Shift+E")));
  EXPECT_EQ(hotKey.Choose(QStringLiteral("Ctrl+Shift+E")).Outcome, THotKeyChoiceOutcome::NoDialog);
  EXPECT_EQ(PortalTrigger(QStringLiteral("Shift+Ctrl+Alt+Meta+PgDown")), QStringLiteral("CTRL+ALT+SHIFT+LOGO+Page_Down"));
  EXPECT_EQ(PortalTrigger(QStringLiteral("Ctrl+")), QString());
}

}  // namespace
