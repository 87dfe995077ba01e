// The Qt clock's timers run from the event loop, never inside Start, and a stopped timer stays quiet.
#include "pfClock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

namespace {

// Runs the event loop until `done` holds, for at most five seconds.
bool ProcessEventsUntil(const std::function<bool()> &done) {
  // The deadline is 5000 ms. Each pass handles events for up to 10 ms, and `done` is asked once
  // more after the loop, so a condition met on the last pass still counts.
  QDeadlineTimer deadline(5000);
  while (!done() && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

}  // namespace

TEST(QtClock, SingleShotFiresOnceFromTheEventLoop) {
  TQtClock clock;
  int fired = 0;
  auto timer = clock.CreateTimer(TTimerMode::SingleShot, [&] { ++fired; });
  const qint64 started = clock.NowMs();
  timer->Start(20);
  // Checked right after Start: the callback must not run inside Start, only later from the event
  // loop.
  EXPECT_EQ(fired, 0);
  EXPECT_TRUE(timer->IsActive());
  ASSERT_TRUE(ProcessEventsUntil([&] { return fired > 0; }));
  // Measured on the clock's own milliseconds, so at least the 20 ms asked for must have passed.
  EXPECT_GE(clock.NowMs() - started, 20);
  EXPECT_FALSE(timer->IsActive());
}

TEST(QtClock, RepeatingUntilStoppedAndStoppedStaysQuiet) {
  TQtClock clock;
  int fired = 0;
  std::unique_ptr<TTimer> timer;
  // `timer` is declared before it is assigned so that the lambda captures the pointer by reference
  // and can stop its own timer on the third shot.
  timer = clock.CreateTimer(TTimerMode::Repeating, [&] {
    if (++fired == 3)
      timer->Stop();
  });
  timer->Start(0);
  ASSERT_TRUE(ProcessEventsUntil([&] { return fired == 3; }));
  EXPECT_FALSE(timer->IsActive());

  bool quietFired = false;
  auto quiet = clock.CreateTimer(TTimerMode::SingleShot, [&] { quietFired = true; });
  quiet->Start(0);
  // Stopped before any event is processed, so the zero-delay shot must never be delivered.
  quiet->Stop();
  for (int i = 0; i < 5; ++i)
    QCoreApplication::processEvents();
  EXPECT_FALSE(quietFired);
}

TEST(QtClock, TheCalendarIsTheSystemsLocalTime) {
  TQtClock clock;
  const QDateTime before = QDateTime::currentDateTime();
  const QDateTime now = clock.WallNow();
  EXPECT_EQ(now.timeSpec(), Qt::LocalTime);
  EXPECT_GE(now, before);
  EXPECT_LE(now, QDateTime::currentDateTime());
}
