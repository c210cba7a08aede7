// The presses a live host gathered, handed over one at a time.
#include "hosts/common/press_queue.h"

#include <gtest/gtest.h>

#include <string>

namespace qm {
namespace {

TEST(PressQueue, HandsOverTheOldestFirstOneAtATimeAndDropsPastItsCapacity) {
  PressQueue queue;
  EXPECT_FALSE(queue.take());
  for (int i = 0; i < 70; ++i) queue.add(KeyPress{std::to_string(i)});
  EXPECT_EQ(queue.size(), PressQueue::kCapacity);
  for (std::size_t i = 0; i < PressQueue::kCapacity; ++i) {
    const auto press = queue.take();
    ASSERT_TRUE(press);
    EXPECT_EQ(press->key_string, std::to_string(i));
  }
  EXPECT_TRUE(queue.empty());
}

}  // namespace
}  // namespace qm
