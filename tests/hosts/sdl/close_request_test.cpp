// What the window's close button means where the game stands.
#include "hosts/sdl/close_request.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(CloseRequest, InPlayTheCloseBecomesOneQAtTheNextPassIntoAnEmptyBuffer) {
  CloseRequest close;
  EXPECT_FALSE(close.at_pass_start(true)) << "no close, no Q";
  EXPECT_FALSE(close.closed(true)) << "in play the program goes on";
  EXPECT_TRUE(close.pending());
  // A key still queued would be read first, and the Q lost to the pass's second poll.
  EXPECT_FALSE(close.at_pass_start(false));
  const auto quit = close.at_pass_start(true);
  ASSERT_TRUE(quit);
  EXPECT_EQ(quit->key_string, "Q");
  EXPECT_FALSE(close.pending());
  EXPECT_FALSE(close.at_pass_start(true)) << "once";
  EXPECT_TRUE(close.closed(true)) << "closing during the question ends at once";
}

TEST(CloseRequest, AWaitInPlayIsEndedByAQAndThePassesGoOnToTheirQ) {
  CloseRequest close;
  EXPECT_FALSE(close.closed(true));
  // A room's first key throws the Q away; the pass after it gets its own.
  const auto ends_wait = close.at_wait();
  ASSERT_TRUE(ends_wait);
  EXPECT_EQ(ends_wait->key_string, "Q");
  EXPECT_TRUE(close.pending());
  EXPECT_TRUE(close.at_pass_start(true));
  // The pause leaves its Q in the buffer for the next poll: no second Q behind it.
  CloseRequest paused;
  EXPECT_FALSE(paused.closed(true));
  EXPECT_TRUE(paused.at_wait());
  EXPECT_FALSE(paused.at_pass_start(false));
}

TEST(CloseRequest, OutOfPlayOrASecondTimeItEndsAtOnce) {
  CloseRequest title;
  EXPECT_TRUE(title.closed(false));
  EXPECT_FALSE(title.at_wait());
  CloseRequest twice;
  EXPECT_FALSE(twice.closed(true));
  EXPECT_TRUE(twice.closed(true));
}

}  // namespace
}  // namespace qm
