// The timer's schedule: every tick due at start + n x interval, however late or early messages
// come.
#include "platform/win32/tick_schedule.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace {

using win32::TickSchedule;

constexpr int kIntervalMs = 990;
constexpr std::int64_t kIntervalUs = kIntervalMs * 1000;

// A one-shot timer armed for DelayMs(now) whose message comes after that delay plus some lateness,
// or slightly early, as system timers do. Returns the times at which ticks fired.
std::vector<std::int64_t> Simulate(TickSchedule& s, std::int64_t start, int ticks,
                                   std::mt19937& rng, int maxLateUs, int maxEarlyUs) {
  std::uniform_int_distribution<int> jitter(-maxEarlyUs, maxLateUs);
  std::vector<std::int64_t> fired;
  std::int64_t now = start;
  s.Start(now, kIntervalMs);
  while (static_cast<int>(fired.size()) < ticks) {
    now += static_cast<std::int64_t>(s.DelayMs(now)) * 1000 + jitter(rng);
    std::int64_t firedBefore = s.TicksFired();
    if (s.Fire(now)) {
      EXPECT_EQ(s.TicksFired(), firedBefore + 1);
      fired.push_back(now);
    } else {
      EXPECT_EQ(s.TicksFired(), firedBefore);
    }
  }
  return fired;
}

TEST(TickSchedule, EachTickStaysNearItsOwnDueTimeOverALongPeriod) {
  std::mt19937 rng(7);
  TickSchedule s;
  const std::int64_t start = 123456789;
  // A 60-hour period: any error that accumulated per tick would show by the end.
  const int ticks = 60 * 3600 * 1000 / kIntervalMs;
  std::vector<std::int64_t> fired = Simulate(s, start, ticks, rng, 16000, 1500);
  for (std::size_t n = 0; n < fired.size(); ++n) {
    std::int64_t due = start + static_cast<std::int64_t>(n + 1) * kIntervalUs;
    ASSERT_GE(fired[n], due - TickSchedule::kEarlyToleranceUs) << "tick " << n + 1;
    ASSERT_LE(fired[n], due + 17000) << "tick " << n + 1;
  }
  EXPECT_EQ(s.Due(), start + static_cast<std::int64_t>(ticks + 1) * kIntervalUs);
}

TEST(TickSchedule, EarlyMessagesWaitAndLateOnesCatchUpOneTickEach) {
  TickSchedule s;
  s.Start(0, kIntervalMs);
  EXPECT_EQ(s.DelayMs(0), 990u);
  EXPECT_FALSE(s.Fire(kIntervalUs - 5000));  // too early: no tick, armed for the rest
  EXPECT_EQ(s.DelayMs(kIntervalUs - 5000), 5u);
  EXPECT_TRUE(s.Fire(kIntervalUs - 1000));  // within the tolerance: the tick
  EXPECT_EQ(s.Due(), 2 * kIntervalUs);

  // Held up for two and a half intervals: the missed ticks come one per message, none skipped.
  std::int64_t late = 3 * kIntervalUs + kIntervalUs / 2;
  EXPECT_EQ(s.DelayMs(late), 0u);
  EXPECT_TRUE(s.Fire(late));
  EXPECT_TRUE(s.Fire(late));
  EXPECT_FALSE(s.Fire(late));
  EXPECT_EQ(s.TicksFired(), 3);
  EXPECT_EQ(s.DelayMs(late), static_cast<unsigned>(kIntervalMs / 2));
}

TEST(TickSchedule, ARestartBeginsAFreshSchedule) {
  TickSchedule s;
  s.Start(0, kIntervalMs);
  EXPECT_TRUE(s.Fire(kIntervalUs));
  s.Start(5 * kIntervalUs + 333, kIntervalMs);
  EXPECT_EQ(s.TicksFired(), 0);
  EXPECT_EQ(s.Due(), 6 * kIntervalUs + 333);
}

}  // namespace
