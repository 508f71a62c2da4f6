// The Windows clock of the tick schedule: the unbiased interrupt time, so that a period does not
// race through the seconds the machine slept, while a stall of the program is still caught up.
#include <gtest/gtest.h>

#include <cstdint>

#include "win32/tick_timer.h"

namespace {

using platform::TickSchedule;
using win32::MicrosOfUnbiasedTime;

constexpr int kIntervalMs = 990;
constexpr std::uint64_t kMs = 10'000;  // 100 ns units
constexpr std::uint64_t kHour = 3600'000 * kMs;

TEST(TickClock, UnbiasedTimeInMicroseconds) {
  struct Case {
    std::uint64_t hundredNs;
    TickSchedule::Micros micros;
  } cases[] = {
      {0, 0},
      {9, 0},  // below a microsecond
      {10, 1},
      {kMs, 1000},
      {60 * kHour + 7, 60LL * 3600 * 1000 * 1000},  // a 60-hour period, far from overflowing
      {0x7FFF'FFFF'FFFF'FFFFull, 0x7FFF'FFFF'FFFF'FFFFll / 10},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MicrosOfUnbiasedTime(c.hundredNs), c.micros) << c.hundredNs;
  }
}

TEST(TickClock, ReadsTheUnbiasedInterruptTime) {
  ULONGLONG before = 0, after = 0;
  ASSERT_TRUE(QueryUnbiasedInterruptTime(&before));
  const TickSchedule::Micros now = win32::SteadyNow();
  ASSERT_TRUE(QueryUnbiasedInterruptTime(&after));
  EXPECT_LE(MicrosOfUnbiasedTime(before), now);
  EXPECT_LE(now, MicrosOfUnbiasedTime(after));
}

// The two clocks a Windows program could read, in 100 ns units: the machine's awake time, and a
// count that goes on while it sleeps, as the performance counter is not said not to.
struct Machine {
  std::uint64_t awake = 5 * kHour;
  std::uint64_t withSleep = 5 * kHour;

  void Run(std::uint64_t t) {
    awake += t;
    withSleep += t;
  }
  void Sleep(std::uint64_t t) { withSleep += t; }
};

// A period on `clock` (unbiased or not): three ticks, then `sleep` of the machine (or, with
// `stall`, the program held up while the machine runs), then the ticks taken in the next second
// of awake time, the timer coming 1 ms after each delay it was armed for.
int TicksInTheSecondAfter(bool unbiased, std::uint64_t sleep, std::uint64_t stall) {
  Machine m;
  auto now = [&] { return MicrosOfUnbiasedTime(unbiased ? m.awake : m.withSleep); };
  TickSchedule s;
  s.Start(now(), kIntervalMs);
  while (s.ticks() < 3) {
    m.Run(static_cast<std::uint64_t>(s.DelayMs(now())) * kMs + kMs);
    s.TakeDue(now());
  }
  m.Sleep(sleep);
  m.Run(stall);
  const std::int64_t before = s.ticks();
  const std::uint64_t end = m.awake + 1000 * kMs;
  while (m.awake < end) {
    m.Run(static_cast<std::uint64_t>(s.DelayMs(now())) * kMs + kMs);
    s.TakeDue(now());
  }
  return static_cast<int>(s.ticks() - before);
}

TEST(TickClock, SleepIsNotCharged) {
  // Eight hours asleep: on the unbiased clock the period goes on where it stood, one tick a second.
  EXPECT_LE(TicksInTheSecondAfter(true, 8 * kHour, 0), 2);
  // On a clock that counted the sleep, the missed ticks would come one every timer message.
  EXPECT_GT(TicksInTheSecondAfter(false, 8 * kHour, 0), 50);
}

TEST(TickClock, AStallOfTheProgramIsStillCaughtUp) {
  // Ten seconds of a busy machine or a modal loop are awake time: those ticks come at once after.
  EXPECT_GE(TicksInTheSecondAfter(true, 0, 10'000 * kMs), 10);
}

}  // namespace
