// Random periods against an oracle that only knows the total seconds left.
#include <gtest/gtest.h>

#include <random>

#include "tests/unit/period_fixture.h"

namespace {

using form1::ControlId;
using test::Clock;
using test::PeriodTest;

class CountdownProperty : public PeriodTest {};

TEST_F(CountdownProperty, CaptionIsTheTotalLeftAndTheEndComesAtZero) {
  for (unsigned seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    // A seed replays the same steps with one standard library, but the distribution's results may
    // differ in another.
    std::mt19937 rng(seed);
    auto uniform = [&rng](int lo, int hi) {
      return std::uniform_int_distribution<int>(lo, hi)(rng);
    };
    // All seeds share one fixture object, so the form and the services are made new and the form
    // is loaded again.
    form = form1::Form1();
    services = test::FakeServices();
    form1::FormLoad(form, services);

    long total = -1;  // the oracle: seconds left while running, -1 when idle
    bool ended = false;
    // A step takes off at most one second, so a period of an hour or more cannot end here; it
    // exercises aborts and refused closes instead.
    for (int step = 0; step < 400 && !ended; ++step) {
      const int op = uniform(0, 99);
      if (total < 0) {
        // Idle: only the start button can be used. Small values so that periods end often.
        const int h = uniform(0, 9) == 0 ? uniform(0, 59) : 0;
        const int m = uniform(0, 2);
        const int s = uniform(0, 59);
        Pick(ControlId::HoursList, h);
        Pick(ControlId::MinutesList, m);
        if (uniform(0, 1)) Pick(ControlId::SecondsList, s);
        // When no seconds were picked this time, the list keeps its earlier choice, so the oracle
        // reads the list's text; empty counts as 0.
        const int seconds = form[ControlId::SecondsList].text.empty()
                                ? 0
                                : std::stoi(form[ControlId::SecondsList].text);
        Click(ControlId::StartButton);
        ASSERT_TRUE(Running());
        total = h * 3600L + m * 60L + seconds;
      } else if (op < 90) {
        const bool alive = Tick();
        // A tick shows the time first and takes the second off afterwards. With 0 h 2 min 5 s the
        // total is 125: the first tick shows 00:02:05, and only then does the oracle go down to
        // 124.
        ASSERT_EQ(Caption(), Clock(total));
        ASSERT_EQ(form[ControlId::StatusLabel].caption.substr(
                      form[ControlId::StatusLabel].caption.size() - 8),
                  Clock(total));
        ASSERT_EQ(alive, total != 0) << "the end action must run exactly when the total is zero";
        if (!alive)
          ended = true;
        else
          --total;
      } else if (op < 96) {
        const bool yes = uniform(0, 1) == 1;
        services.answers = {yes};
        Click(ControlId::AbortButton);
        ASSERT_EQ(Running(), !yes);
        if (yes) {
          ASSERT_EQ(Caption(), "TIME OUT");
          total = -1;
        }
      } else {
        // A refused close must cost no time, so the total stays as it is.
        services.answers = {false};
        ASSERT_EQ(Close(), 1);
        ASSERT_TRUE(Running());
        form.window.windowState = platform::WindowState::Normal;
      }
      // Checked after every step, so an abort or a refused close that ran the shutdown command
      // would be caught at once.
      ASSERT_EQ(services.shells.size(), ended ? 1u : 0u);
    }
    if (ended) {
      EXPECT_EQ(services.events, (std::vector<std::string>{"shell", "end"}));
      EXPECT_EQ(services.shells[0], platform::PowerOff::Asked);
    }
  }
}

TEST_F(CountdownProperty, FullLongestPeriodTicksToItsEnd) {
  Pick(ControlId::SecondsList, 59);
  Start(59, 59);
  // That is 215999 seconds: as many ticks return true, and one more shows zero and ends.
  long total = 59 * 3600L + 59 * 60L + 59;
  for (; total > 0; --total) {
    ASSERT_TRUE(Tick());
    if (Caption() != Clock(total)) FAIL() << Caption() << " at " << total;
  }
  EXPECT_FALSE(Tick());
  EXPECT_EQ(Caption(), "00:00:00");
  EXPECT_EQ(services.shells.size(), 1u);
}

}  // namespace
