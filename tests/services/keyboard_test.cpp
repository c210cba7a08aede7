#include <gtest/gtest.h>

#include "services/keyboard.h"
#include "support/scripted_platform.h"

namespace qm {
namespace {

class KeyboardTest : public ::testing::Test {
 protected:
  void press(const std::string& key) { keyboard.key_pressed(KeyPress{key}); }
  test::ScriptedPlatform platform;
  Keyboard keyboard{platform};
};

TEST_F(KeyboardTest, PollTakesTheOldestOrNothing) {
  EXPECT_EQ(keyboard.poll_key(), "");
  press("a");
  press(extended_key(kScanUp));
  press("\r");
  EXPECT_EQ(keyboard.poll_key(), "a");
  // The length is given because the string starts with a zero byte, where a plain literal would
  // end.
  EXPECT_EQ(keyboard.poll_key(), std::string("\0H", 2));
  EXPECT_EQ(keyboard.poll_key(), "\r");
  EXPECT_EQ(keyboard.poll_key(), "");
  EXPECT_EQ(platform.waits, 0);  // polling never waits
}

TEST_F(KeyboardTest, WaitKeyLeavesTheKeyThatEndedIt) {
  platform.press("x");
  keyboard.wait_key();
  EXPECT_EQ(keyboard.poll_key(), "x");
  EXPECT_EQ(keyboard.poll_key(), "");
}

TEST_F(KeyboardTest, QueuedKeysDoNotEndAWait) {
  press("a");
  platform.press_batch({});  // woken without a key: keep waiting
  platform.press("b");
  keyboard.wait_key();
  EXPECT_EQ(platform.waits, 2);
  EXPECT_EQ(keyboard.poll_key(), "a");
  EXPECT_EQ(keyboard.poll_key(), "b");
}

TEST_F(KeyboardTest, ShiftEndsAWaitButQueuesNothing) {
  platform.press("");
  keyboard.wait_key();
  EXPECT_EQ(platform.waits, 1);
  EXPECT_TRUE(keyboard.empty());
  EXPECT_EQ(keyboard.poll_key(), "");
}

TEST_F(KeyboardTest, WaitUntilQueuedNeedsAKeyString) {
  press("q");
  keyboard.wait_until_key_queued();  // returns at once
  EXPECT_EQ(platform.waits, 0);
  EXPECT_EQ(keyboard.poll_key(), "q");

  // The empty press wakes the wait but queues nothing, so a second wait is needed to reach k.
  platform.press("");
  platform.press("k");
  keyboard.wait_until_key_queued();
  EXPECT_EQ(platform.waits, 2);
  EXPECT_EQ(keyboard.poll_key(), "k");
}

TEST_F(KeyboardTest, FullBufferDropsNewKeys) {
  // The codes run from '0' (48) to 'u' (117); the last six, 'p' to 'u', find 64 keys queued and
  // are dropped.
  for (int i = 0; i < 70; ++i) press(std::string(1, static_cast<char>('0' + i)));
  EXPECT_EQ(keyboard.queued(), Keyboard::kCapacity);
  for (int i = 0; i < 64; ++i)
    ASSERT_EQ(keyboard.poll_key(), std::string(1, static_cast<char>('0' + i)));
  EXPECT_EQ(keyboard.poll_key(), "");
}

TEST_F(KeyboardTest, AFullBufferStillEndsAWait) {
  for (int i = 0; i < 64; ++i) press("f");
  platform.press("dropped");
  // A key's arrival ends the wait, not growth of the queue; otherwise a full buffer would wait on.
  keyboard.wait_key();
  EXPECT_EQ(keyboard.queued(), 64u);
}

TEST_F(KeyboardTest, DiscardEmptiesTheBuffer) {
  press("a");
  press("b");
  keyboard.discard_queued_keys();
  EXPECT_TRUE(keyboard.empty());
  EXPECT_EQ(keyboard.poll_key(), "");
}

}  // namespace
}  // namespace qm
