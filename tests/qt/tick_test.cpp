// The timer's schedule: tick n due at start + n x interval, never early, late ticks neither skipped
// nor doubled; and the Qt timer that follows it stops, restarts afresh and survives its handler's
// changes.
#include "platform/qt/tick_timer.h"
#include "qt_support.h"

namespace qttest {
namespace {

using platform::qt::TickSchedule;
using platform::qt::TickTimer;
using std::chrono::microseconds;
using std::chrono::milliseconds;

constexpr milliseconds kInterval{990};

TEST(TickSchedule, TicksFallOnWholeMultiplesOfTheIntervalWhateverTheWakeUps) {
  const TickSchedule::Clock::time_point t0{std::chrono::hours(5)};
  TickSchedule s;
  s.Start(t0, kInterval);
  EXPECT_EQ(s.Due(), t0 + kInterval);
  EXPECT_EQ(s.DelayMs(t0), 990);
  EXPECT_EQ(s.DelayMs(t0 + microseconds(500)), 990) << "rounded up: never early";
  EXPECT_EQ(s.DelayMs(t0 + milliseconds(989) + microseconds(1)), 1);

  EXPECT_FALSE(s.TakeDue(t0 + milliseconds(989))) << "an early wake-up takes nothing";
  EXPECT_TRUE(s.TakeDue(t0 + milliseconds(1003)));  // 13 ms late
  EXPECT_EQ(s.Due(), t0 + 2 * kInterval) << "the lateness does not move the next tick";
  EXPECT_EQ(s.DelayMs(t0 + milliseconds(1003)), 977);

  // 3.5 intervals late: one tick per wake-up, each at once, until it has caught up; none is lost.
  const auto late = t0 + 5 * kInterval + milliseconds(495);
  for (int n = 2; n <= 5; ++n) {
    EXPECT_EQ(s.DelayMs(late), 0) << n;
    EXPECT_TRUE(s.TakeDue(late)) << n;
  }
  EXPECT_FALSE(s.TakeDue(late));
  EXPECT_EQ(s.DelayMs(late), 495);
  EXPECT_EQ(s.ticks(), 5);

  // After 60 hours of ticks the next one is due exactly on its multiple.
  s.Start(t0, kInterval);
  const std::int64_t ticks = 60LL * 3600 * 1000 / 990;
  for (std::int64_t n = 1; n <= ticks; ++n)
    ASSERT_TRUE(s.TakeDue(t0 + n * kInterval + microseconds(n % 7000)));
  EXPECT_EQ(s.Due(), t0 + (ticks + 1) * kInterval);
}

TEST(TickSchedule, AFreshStartForgetsTheOldRun) {
  const TickSchedule::Clock::time_point t0{std::chrono::hours(1)};
  TickSchedule s;
  s.Start(t0, kInterval);
  ASSERT_TRUE(s.TakeDue(t0 + kInterval));
  const auto t1 = t0 + milliseconds(1500);
  s.Start(t1, kInterval);
  EXPECT_EQ(s.ticks(), 0);
  EXPECT_EQ(s.Due(), t1 + kInterval);
}

TEST(TickTimer, TicksWhileRunningAndNotOnceStopped) {
  int ticks = 0;
  TickTimer timer([&] { ++ticks; });
  timer.SetRunning(true, 10);
  EXPECT_TRUE(WaitFor([&] { return ticks >= 3; }));
  timer.SetRunning(false, 10);
  const int stoppedAt = ticks;
  QTest::qWait(100);
  EXPECT_EQ(ticks, stoppedAt);
  EXPECT_FALSE(timer.running());
}

TEST(TickTimer, AHandlerThatStopsTheTimerGetsNoFurtherTick) {
  int ticks = 0;
  TickTimer* self = nullptr;
  TickTimer timer([&] {
    ++ticks;
    self->SetRunning(false, 10);
  });
  self = &timer;
  timer.SetRunning(true, 10);
  EXPECT_TRUE(WaitFor([&] { return ticks == 1; }));
  QTest::qWait(100);
  EXPECT_EQ(ticks, 1);
}

TEST(TickTimer, AHandlerThatStopsAndRestartsItKeepsOneRunGoing) {
  int ticks = 0;
  TickTimer* self = nullptr;
  TickTimer timer([&] {
    ++ticks;
    self->SetRunning(false, 10);
    self->SetRunning(true, 10);
  });
  self = &timer;
  timer.SetRunning(true, 10);
  EXPECT_TRUE(WaitFor([&] { return ticks >= 3; })) << "the restarted run ticks on";
  EXPECT_TRUE(timer.running());
}

TEST(TickTimer, ADeliveryBeforeTheDueTimeTakesNoTick) {
  int ticks = 0;
  TickTimer timer([&] { ++ticks; });
  timer.SetRunning(true, 60000);
  timer.OnTimeout();
  EXPECT_EQ(ticks, 0);
  EXPECT_TRUE(timer.running());
}

}  // namespace
}  // namespace qttest
