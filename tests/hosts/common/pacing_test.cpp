// The schedule of passes, the batches standing still, and the clock they read.
#include "hosts/common/pacing.h"

#include <gtest/gtest.h>

#include <vector>

namespace qm {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

PaceClock::time_point at_ms(long ms) {
  return PaceClock::time_point(milliseconds(1000000 + ms));
}

TEST(PassPacer, RunsFiftyPassesASecondOnAbsoluteDeadlines) {
  EXPECT_EQ(kPassesPerSecond, 50);
  EXPECT_EQ(kPassPeriod, milliseconds(20));
  PassPacer pacer;
  // Each pass takes 7 ms of work; the caller sleeps until each due time.
  PaceClock::time_point now = at_ms(0);
  auto first = pacer.schedule(now, false);
  EXPECT_TRUE(first.restarted);
  EXPECT_EQ(first.due, now);
  PaceClock::time_point start = first.due;
  for (int pass = 1; pass <= 500; ++pass) {
    now = start + milliseconds(7);
    auto slot = pacer.schedule(now, false);
    EXPECT_FALSE(slot.restarted);
    EXPECT_EQ(slot.due, at_ms(20L * pass)) << "no drift after " << pass << " passes";
    start = std::max(now, slot.due);
  }
}

TEST(PassPacer, ALatePassIsCaughtUpAndTheRateKeptWithinTheStallLimit) {
  PassPacer pacer;
  pacer.schedule(at_ms(0), false);
  // The first pass took 50 ms: the second is due at 20 (already past), the third at 40
  // (past), the fourth at 60 as planned.
  auto second = pacer.schedule(at_ms(50), false);
  EXPECT_EQ(second.due, at_ms(20));
  EXPECT_FALSE(second.restarted);
  EXPECT_EQ(pacer.schedule(at_ms(51), false).due, at_ms(40));
  EXPECT_EQ(pacer.schedule(at_ms(52), false).due, at_ms(60));
}

TEST(PassPacer, AStallRestartsTheScheduleInsteadOfABurst) {
  PassPacer pacer;
  pacer.schedule(at_ms(0), false);
  pacer.schedule(at_ms(20), false);  // next due at 40
  // Late by more than the limit: the pass starts now and the next one a period later.
  const auto late = pacer.schedule(at_ms(40) + kStallLimit + milliseconds(1), false);
  EXPECT_TRUE(late.restarted);
  EXPECT_EQ(late.due, at_ms(40) + kStallLimit + milliseconds(1));
  EXPECT_EQ(pacer.schedule(at_ms(145), false).due, late.due + kPassPeriod);
  // Late by exactly the limit still catches up.
  PassPacer edge;
  edge.schedule(at_ms(0), false);
  const auto caught = edge.schedule(at_ms(20) + kStallLimit, false);
  EXPECT_FALSE(caught.restarted);
  EXPECT_EQ(caught.due, at_ms(20));
}

TEST(PassPacer, ASlowPassIsFollowedByTwoPeriods) {
  PassPacer pacer;
  EXPECT_EQ(pacer.schedule(at_ms(0), true).due, at_ms(0));
  EXPECT_EQ(pacer.schedule(at_ms(1), true).due, at_ms(40));
  EXPECT_EQ(pacer.schedule(at_ms(41), false).due, at_ms(80));
  EXPECT_EQ(pacer.schedule(at_ms(81), false).due, at_ms(100));
}

TEST(PassPacer, AfterAWaitTheNextPassIsDueAtOnce) {
  PassPacer pacer;
  pacer.schedule(at_ms(0), false);
  pacer.schedule(at_ms(20), false);
  pacer.restart();
  const auto after = pacer.schedule(at_ms(25), false);
  EXPECT_TRUE(after.restarted);
  EXPECT_EQ(after.due, at_ms(25)) << "not at 40, and not caught up from 40";
  EXPECT_EQ(pacer.schedule(at_ms(26), false).due, at_ms(45));
}

TEST(StillBatch, HoldsOnlyAfterEnoughStillPassesAndAnyEventEndsIt) {
  StillBatch still(3);
  for (int pass = 1; pass <= 2; ++pass) {
    still.pass_ran(false);
    EXPECT_FALSE(still.holding()) << pass;
  }
  still.pass_ran(false);
  EXPECT_TRUE(still.holding());
  still.pass_ran(true);
  EXPECT_FALSE(still.holding()) << "a pass that did something starts the count again";
  for (int pass = 1; pass <= 3; ++pass) still.pass_ran(false);
  EXPECT_TRUE(still.holding());
  still.reset();
  EXPECT_FALSE(still.holding()) << "a wait";
}

// Standing still, the window sleeps from the pass due at 100 until an event (or 100 ms on),
// then runs the passes due meanwhile at once; those due after the wake run at their pace.
TEST(StillBatch, ThePassesDueWhileTheWindowSleptAreOwedAndRunAsAtTheirDueTimes) {
  PassPacer pacer;
  StillBatch still(1);
  pacer.schedule(at_ms(80), false);  // next due at 100
  still.pass_ran(false);
  ASSERT_TRUE(still.holding());
  EXPECT_EQ(still.hold_until(at_ms(100)), at_ms(100) + kStillHold);
  // A key at 147: the passes due at 100, 120 and 140 came before it.
  still.woke(at_ms(147));
  std::vector<PaceClock::time_point> owed;
  while (pacer.next_due() && still.owed(*pacer.next_due())) {
    const auto slot = pacer.schedule(*pacer.next_due(), false);
    EXPECT_FALSE(slot.restarted) << "a pass held back is no stall";
    owed.push_back(slot.due);
  }
  EXPECT_EQ(owed, (std::vector<PaceClock::time_point>{at_ms(100), at_ms(120), at_ms(140)}));
  // The pass due at 160 takes the key, at 160.
  EXPECT_EQ(pacer.schedule(at_ms(148), false).due, at_ms(160));
  EXPECT_FALSE(still.owed(at_ms(160)));
  // A wake exactly at a due time: that pass runs at its time, not owed.
  still.woke(at_ms(180));
  EXPECT_FALSE(still.owed(at_ms(180)));
  EXPECT_TRUE(still.owed(at_ms(179)));
}

TEST(StillBatch, AfterASuspendNothingIsOwedAndThePacerRestarts) {
  PassPacer pacer;
  StillBatch still(1);
  pacer.schedule(at_ms(0), false);  // next due at 20
  still.pass_ran(false);
  // The machine slept for a minute during the hold: no burst of 3000 passes.
  still.woke(at_ms(60'000));
  EXPECT_FALSE(still.owed(at_ms(20)));
  EXPECT_TRUE(pacer.schedule(at_ms(60'000), false).restarted);
  // The longest a hold can make a pass late is still owed.
  still.woke(at_ms(20) + kStillHold + kStallLimit);
  EXPECT_TRUE(still.owed(at_ms(20)));
}

TEST(DayClock, PassesAPeriodApartReadExactlyTwoHundredthsApartWhateverThePhase) {
  // The anchor may fall anywhere within a hundredth, and the period is no whole number of
  // the steady clock's microseconds away from it.
  for (const std::int64_t phase : {0LL, 1LL, 4999LL, 9999LL}) {
    DayClock clock;
    const std::int64_t anchor_micros = 12LL * 3600 * 1'000'000 + phase;
    const PaceClock::time_point anchor = at_ms(0) + std::chrono::nanoseconds(123);
    clock.anchor(anchor, anchor_micros);
    const std::int64_t first = clock.hundredths_at(anchor);
    EXPECT_EQ(first, 12LL * 3600 * 100) << phase;
    for (int pass = 1; pass <= 1000; ++pass) {
      EXPECT_EQ(clock.hundredths_at(anchor + pass * kPassPeriod), first + 2 * pass)
          << "phase " << phase << " pass " << pass;
    }
  }
}

TEST(DayClock, WrapsAtMidnight) {
  DayClock clock;
  const PaceClock::time_point anchor = at_ms(0);
  clock.anchor(anchor, 24LL * 3600 * 1'000'000 - 15'000);  // 23:59:59.985
  EXPECT_EQ(clock.hundredths_at(anchor), 8639998);
  EXPECT_EQ(clock.hundredths_at(anchor + milliseconds(10)), 8639999);
  EXPECT_EQ(clock.hundredths_at(anchor + milliseconds(20)), 0);
  EXPECT_EQ(clock.hundredths_at(anchor + milliseconds(40)), 2);
}

TEST(DayClock, TheLocalTimeOfDayIsWithinADay) {
  const std::int64_t micros = local_micros_since_midnight();
  EXPECT_GE(micros, 0);
  EXPECT_LT(micros, 24LL * 3600 * 1'000'000 + 1'000'000);  // a leap second at most
}

}  // namespace
}  // namespace qm
