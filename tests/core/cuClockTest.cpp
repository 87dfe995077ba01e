// The fake clock is what every timer test stands on: timers must fire at their own due times, in order,
// and survive handlers that change the timers around them.
#include "testFakes.h"

#include <gtest/gtest.h>

namespace {

struct TLogged {
  QStringList Log;
  TFakeClock Clock;
  std::unique_ptr<TTimer> Make(TTimerMode mode, const QString &name) {
    return Clock.CreateTimer(mode, [this, name] { Log.append(QStringLiteral("%1@%2").arg(name).arg(Clock.NowMs())); });
  }
};

}  // namespace

TEST(FakeClock, TimersFireAtTheirDueTimesInOrder) {
  TLogged t;
  auto single = t.Make(TTimerMode::SingleShot, QStringLiteral("single"));
  auto repeating = t.Make(TTimerMode::Repeating, QStringLiteral("rep"));
  auto tie = t.Make(TTimerMode::SingleShot, QStringLiteral("tie"));
  repeating->Start(300);
  single->Start(600);
  tie->Start(600);  // same due time as `single`, started later
  t.Clock.Advance(599);
  EXPECT_EQ(t.Log, QStringList({"rep@300"}));
  t.Clock.Advance(1);
  // The repeating timer was armed again at 300, after the other two were started.
  EXPECT_EQ(t.Log, QStringList({"rep@300", "single@600", "tie@600", "rep@600"}));
  EXPECT_FALSE(single->IsActive());
  EXPECT_TRUE(repeating->IsActive());
  EXPECT_EQ(t.Clock.ActiveTimers(), 1);
  EXPECT_EQ(t.Clock.NowMs(), 600);
}

TEST(FakeClock, RestartStopAndDestroyFromHandlers) {
  TFakeClock clock;
  int fired = 0;
  std::unique_ptr<TTimer> self;
  self = clock.CreateTimer(TTimerMode::Repeating, [&] {
    if (++fired == 2)
      self.reset();  // a handler destroys its own timer
  });
  self->Start(10);
  clock.Advance(100);
  EXPECT_EQ(fired, 2);
  EXPECT_EQ(self, nullptr);

  int restarted = 0;
  auto autosave = clock.CreateTimer(TTimerMode::SingleShot, [&] { ++restarted; });
  autosave->Start(10000);
  clock.Advance(9000);
  autosave->Start(10000);  // a change restarts the countdown
  clock.Advance(9000);
  EXPECT_EQ(restarted, 0);
  clock.Advance(1000);
  EXPECT_EQ(restarted, 1);

  auto stopped = clock.CreateTimer(TTimerMode::SingleShot, [&] { ADD_FAILURE() << "a stopped timer fired"; });
  stopped->Start(5);
  stopped->Stop();
  clock.Advance(10);
}

TEST(FakeClock, ATimerOutlivingItsClockNeverFires) {
  std::unique_ptr<TTimer> timer;
  {
    TFakeClock clock;
    timer = clock.CreateTimer(TTimerMode::SingleShot, [] { ADD_FAILURE(); });
    timer->Start(1);
  }
  timer->Start(1);
  timer.reset();
}

TEST(FakeClock, TheCalendarMovesWithTheClockAlsoInsideAHandler) {
  TFakeClock clock;
  clock.Advance(500);
  clock.SetWallNow(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59, 900)));
  QDate seenInHandler;
  auto timer = clock.CreateTimer(TTimerMode::SingleShot, [&] { seenInHandler = clock.WallNow().date(); });
  timer->Start(100);
  clock.Advance(99);
  EXPECT_EQ(clock.WallNow(), QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59, 999)));
  EXPECT_FALSE(seenInHandler.isValid());
  clock.Advance(1);
  EXPECT_EQ(seenInHandler, QDate(2027, 1, 1));
  EXPECT_EQ(clock.NowMs(), 600);
}
