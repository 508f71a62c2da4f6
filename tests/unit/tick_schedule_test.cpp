// The timer's schedule: tick n due at start + n x interval however late or early the wake-ups, late
// ticks neither skipped nor doubled, and no error built up over a long period.
#include "platform/tick_schedule.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using platform::TickSchedule;
using Micros = TickSchedule::Micros;

constexpr int kIntervalMs = 990;
constexpr Micros kInterval = kIntervalMs * 1000;
constexpr Micros kT0 = 5LL * 3600 * 1000 * 1000;  // any clock reading: the schedule is relative

TEST(TickSchedule, WakeUpsAroundTheFirstDueTime) {
  struct Case {
    Micros wake;       // after the start
    bool takes;        // the wake-up takes the tick
    int delayAfterMs;  // what to arm for next
  } cases[] = {
      {0, false, 990},
      {500, false, 990},                // rounded up: the timer does not come early
      {985'000, false, 5},              //
      {kInterval - 2001, false, 3},     // too early: armed again for the rest
      {kInterval - 2000, true, 992},    // within the tolerance: that is the tick
      {kInterval, true, 990},           //
      {kInterval + 13'000, true, 977},  // late: the next tick does not move
      {kInterval + 989'500, true, 1},   //
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "wake-up at +" << c.wake << " us");
    TickSchedule s;
    s.Start(kT0, kIntervalMs);
    EXPECT_EQ(s.Due(), kT0 + kInterval);
    EXPECT_EQ(s.TakeDue(kT0 + c.wake), c.takes);
    EXPECT_EQ(s.ticks(), c.takes ? 1 : 0);
    EXPECT_EQ(s.Due(), kT0 + (c.takes ? 2 : 1) * kInterval);
    EXPECT_EQ(s.DelayMs(kT0 + c.wake), c.delayAfterMs);
  }
}

TEST(TickSchedule, AStalledProgramCatchesUpOneTickPerWakeUp) {
  // A busy machine or a modal loop held the program for 3.5 intervals past the first tick.
  TickSchedule s;
  s.Start(kT0, kIntervalMs);
  ASSERT_TRUE(s.TakeDue(kT0 + kInterval));
  const Micros late = kT0 + 5 * kInterval + kInterval / 2;
  for (int n = 2; n <= 5; ++n) {
    EXPECT_EQ(s.DelayMs(late), 0) << n;
    EXPECT_TRUE(s.TakeDue(late)) << n;
  }
  EXPECT_FALSE(s.TakeDue(late));
  EXPECT_EQ(s.ticks(), 5);
  EXPECT_EQ(s.DelayMs(late), kIntervalMs / 2);
}

TEST(TickSchedule, ARestartBeginsAFreshSchedule) {
  TickSchedule s;
  s.Start(kT0, kIntervalMs);
  ASSERT_TRUE(s.TakeDue(kT0 + kInterval));
  const Micros restart = kT0 + 1'500'333;
  s.Start(restart, kIntervalMs);
  EXPECT_EQ(s.ticks(), 0);
  EXPECT_EQ(s.Due(), restart + kInterval);
}

// A one-shot timer armed for DelayMs(now) that comes after that delay plus some lateness, or a
// little early, as system timers do: over a 60-hour period each tick stays near its own due time.
TEST(TickSchedule, NoErrorBuildsUpOverALongPeriod) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> jitter(-1500, 16000);
  const std::int64_t ticks = 60LL * 3600 * 1000 / kIntervalMs;
  TickSchedule s;
  Micros now = kT0;
  s.Start(now, kIntervalMs);
  std::int64_t fired = 0;
  while (fired < ticks) {
    now += static_cast<Micros>(s.DelayMs(now)) * 1000 + jitter(rng);
    if (!s.TakeDue(now)) continue;
    ++fired;
    const Micros due = kT0 + fired * kInterval;
    ASSERT_GE(now, due - TickSchedule::kEarlyTolerance) << "tick " << fired;
    ASSERT_LE(now, due + 17000) << "tick " << fired;
  }
  EXPECT_EQ(s.Due(), kT0 + (ticks + 1) * kInterval);
}

}  // namespace
