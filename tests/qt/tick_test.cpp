// The Qt timer that follows the tick schedule: it stops, restarts afresh and outlives its handler's
// changes to it.
#include "qt/tick_timer.h"
#include "qt_support.h"

namespace qttest {
namespace {

using platform::qt::TickTimer;

TEST(TickTimer, TicksWhileRunningAndNotOnceStopped) {
  int ticks = 0;
  TickTimer timer([&] { ++ticks; });
  timer.SetRunning(true, 10);
  EXPECT_TRUE(WaitFor([&] { return ticks >= 3; }));
  timer.SetRunning(false, 10);
  // The count is copied after the stop, then the event loop runs for ten more periods, so a
  // timeout still pending at the stop would show up as an extra tick.
  const int stoppedAt = ticks;
  QTest::qWait(100);
  EXPECT_EQ(ticks, stoppedAt);
  EXPECT_FALSE(timer.running());
}

TEST(TickTimer, AHandlerThatStopsTheTimerGetsNoFurtherTick) {
  int ticks = 0;
  // The handler reaches the timer through this pointer, so it has to be set before SetRunning
  // starts the ticks.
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
    // Both calls happen inside the tick being delivered, so the timer must accept a new run before
    // its handler has returned.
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
  // Called by hand about 60 s early: the timer has to check the schedule itself, since a delivery
  // alone does not make a tick due.
  timer.OnTimeout();
  EXPECT_EQ(ticks, 0);
  EXPECT_TRUE(timer.running());
}

}  // namespace
}  // namespace qttest
