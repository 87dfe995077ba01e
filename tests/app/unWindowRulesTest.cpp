/*
 * Checks the window rules against tables of cases: the answer a close, minimize or Esc request
 * gets under the hiding options, when a click on the tray icon hides the window, what the tray tip
 * and caption add while saving fails, where a stored or first-run window is placed, and how the
 * global hotkey is registered on a fake desktop. Most tests are pure input-to-answer checks that
 * print their inputs on failure. The hotkey test keeps state in one registration object, so its
 * calls depend on their order.
 */
#include "unWindowRules.h"

#include "testFakes.h"

#include <gtest/gtest.h>

namespace {

// Each request has a defaults row; the other rows change one or two options by designated
// initializers. When TrayAvailable is false, a close or Esc request that would hide answers
// Minimize instead, while the minimize button falls back to Default.
TEST(WindowRules, HidingRequestsFollowTheSettingsAndNeverHideWithoutANotificationArea) {
  using enum THideRequest;
  using enum THideAnswer;
  struct TCase {
    THideRequest Request;
    THideOptions Options;
    THideAnswer Answer;
  };
  // Value-initialized options, so these rows follow whatever defaults THideOptions declares; by
  // the rows, those defaults hide on the close button and on Esc but not on the minimize button.
  const THideOptions defaults;
  const TCase cases[] = {
      {CloseButton, defaults, Hide},
      {CloseButton, {.ShowInTray = false}, Default},  // the close button ends the program
      {CloseButton, {.TrayAvailable = false}, Minimize},
      {MinimizeButton, defaults, Default},
      {MinimizeButton, {.HideToTrayByMinimizeButton = true}, Hide},
      {MinimizeButton, {.HideToTrayByMinimizeButton = true, .TrayAvailable = false}, Default},
      {MinimizeButton, {.ShowInTray = false, .HideToTrayByMinimizeButton = true}, Default},
      {Esc, defaults, Hide},
      {Esc, {.HideByEsc = false}, Default},
      {Esc, {.ShowInTray = false}, Default},
      {Esc, {.TrayAvailable = false}, Minimize},
  };
  for (const TCase &c : cases)
    EXPECT_EQ(AnswerHideRequest(c.Request, c.Options), c.Answer) << int(c.Request) << " " << c.Options.ShowInTray
                                                                 << c.Options.HideByEsc << c.Options.TrayAvailable;
}

// The rows put the boundary between 499 and 500 ms after losing focus. Being minimized, hidden or
// under an open modal dialog keeps the click from hiding even when the window is active.
TEST(WindowRules, ATrayClickHidesOnlyAWindowThatHadTheFocusJustNow) {
  const TTrayClickState shown{.Visible = true};
  struct TCase {
    TTrayClickState State;
    bool Hides;
  };
  // The `shown` row expects no hiding, so the default MsSinceDeactivated must not count as recent.
  const TCase cases[] = {
      {{.Visible = true, .Active = true}, true},
      {{.Visible = true, .MsSinceDeactivated = 0}, true},
      {{.Visible = true, .MsSinceDeactivated = 499}, true},
      {{.Visible = true, .MsSinceDeactivated = 500}, false},
      {shown, false},  // never active
      {{.Visible = false, .Active = true}, false},
      {{.Visible = true, .Minimized = true, .Active = true}, false},
      {{.Visible = true, .ModalOpen = true, .Active = true}, false},
  };
  for (const TCase &c : cases)
    EXPECT_EQ(TrayClickHides(c.State), c.Hides) << c.State.Visible << c.State.Active << c.State.MsSinceDeactivated;
}

// The hotkey goes in parentheses after the name and is left out when empty; Failing adds " -
// changes are not saved" to both the tip and the caption, Saving adds nothing.
TEST(WindowRules, TipAndCaption) {
  EXPECT_EQ(TrayTip(QStringLiteral("Quillnote"), QStringLiteral("Ctrl+Shift+E"), TSaveHealth::Saving),
            QStringLiteral("Quillnote (Ctrl+Shift+E)"));
  EXPECT_EQ(TrayTip(QStringLiteral("Quillnote"), QString(), TSaveHealth::Saving), QStringLiteral("Quillnote"));
  EXPECT_EQ(TrayTip(QStringLiteral("Quillnote"), QStringLiteral("Alt+F12"), TSaveHealth::Failing),
            QStringLiteral("Quillnote (Alt+F12) - changes are not saved"));
  EXPECT_EQ(WindowCaption(QStringLiteral("Quillnote"), TSaveHealth::Saving), QStringLiteral("Quillnote"));
  EXPECT_EQ(WindowCaption(QStringLiteral("Quillnote"), TSaveHealth::Failing),
            QStringLiteral("Quillnote - changes are not saved"));
}

TEST(WindowRules, PlacementsLandWholeOnAnAttachedScreen) {
  const QRect primary(0, 0, 1280, 770);         // a panel takes the bottom 30 pixels of 800
  const QRect left(-1920, -200, 1920, 1080);    // a screen left of and above the primary one
  const QList<QRect> both{primary, left};
  const QList<QSize> sizes{QSize(1280, 800), QSize(1920, 1080)};
  // The first-run size is half the screen size, rounded down, set in the bottom-right corner of
  // the available area: 1281x801 gives 640x400 at 1281-640=641, 801-400=401.
  EXPECT_EQ(FirstRunPlacement(primary, QSize(1280, 800)), QRect(640, 370, 640, 400));
  EXPECT_EQ(FirstRunPlacement(QRect(0, 0, 1281, 801), QSize(1281, 801)), QRect(641, 401, 640, 400));
  struct TCase {
    QRect Stored;
    QRect Placed;
  };
  // Partly off: (1000,600,600,400) keeps its size and is moved to 1280-600=680, 770-400=370. Rows
  // with no size or a negative size get the primary screen's first-run placement.
  const TCase cases[] = {
      {QRect(100, 100, 600, 400), QRect(100, 100, 600, 400)},           // whole on the primary screen
      {QRect(-1800, -100, 800, 600), QRect(-1800, -100, 800, 600)},     // whole on the left screen
      {QRect(5000, 3000, 600, 400), QRect(5000, 3000, 600, 400)},       // see below: no overlap
      {QRect(1000, 600, 600, 400), QRect(680, 370, 600, 400)},          // partly off: moved in
      {QRect(0, 0, 1280, 800), QRect(0, 0, 1280, 770)},                 // the desktop's width: limited
      {QRect(200, 200, 0, 0), QRect(640, 370, 640, 400)},               // no size: the first-run place
      {QRect(200, 200, -50, 300), QRect(640, 370, 640, 400)},
  };
  for (const TCase &c : cases) {
    // The available areas and the screen sizes are paired by position; the first pair serves as
    // the primary screen.
    const QRect placed = VisiblePlacement(c.Stored, both, sizes);
    // For this row only the result's containment in the primary area and its size are checked, not
    // its exact position.
    if (c.Stored.x() == 5000) {
      // A monitor that is gone: the window comes to the first screen, whole.
      EXPECT_TRUE(primary.contains(placed)) << placed.x() << "," << placed.y();
      EXPECT_EQ(placed.size(), QSize(600, 400));
    } else {
      EXPECT_EQ(placed, c.Placed) << c.Stored.x() << "," << c.Stored.y() << " " << placed.x() << "," << placed.y()
                                  << " " << placed.width() << "x" << placed.height();
    }
  }
}

// Register answers whether the registration changed, not whether it succeeded.
TEST(WindowRules, TheHotKeyIsRegisteredOnceAndATakenOneLeavesNone) {
  TFakeDesktop desktop;
  THotKeyRegistration hotKey;
  EXPECT_TRUE(hotKey.Register(QStringLiteral("Ctrl+Shift+E"), THotKeyRegistration::TUse::On));
  EXPECT_EQ(hotKey.Registered(), QStringLiteral("Ctrl+Shift+E"));
  EXPECT_FALSE(hotKey.Register(QStringLiteral("Ctrl+Shift+E"), THotKeyRegistration::TUse::On));  // unchanged: not asked again
  // The fake desktop refuses the keys listed in Taken.
  desktop.HotKey.Taken = QStringList{"Alt+F12"};
  EXPECT_TRUE(hotKey.Register(QStringLiteral("Alt+F12"), THotKeyRegistration::TUse::On));  // changed: the old one went
  EXPECT_EQ(hotKey.Registered(), QString());
  EXPECT_EQ(desktop.HotKey.Registered, QString());
  EXPECT_FALSE(hotKey.Register(QStringLiteral("Alt+F12"), THotKeyRegistration::TUse::On));  // still taken, still none: no change
  EXPECT_TRUE(hotKey.Register(QStringLiteral("Ctrl+Alt+N"), THotKeyRegistration::TUse::On));
  // TUse::Off with the same key unregisters it, a change, so true.
  EXPECT_TRUE(hotKey.Register(QStringLiteral("Ctrl+Alt+N"), THotKeyRegistration::TUse::Off));  // ShowByHotKey off
  EXPECT_EQ(desktop.HotKey.Registered, QString());
  // An empty key while nothing is registered changes nothing.
  EXPECT_FALSE(hotKey.Register(QString(), THotKeyRegistration::TUse::On));
}

}  // namespace
