#include <gtest/gtest.h>

#include "services/random.h"
#include "support/scripted_platform.h"

namespace qm {
namespace {

TEST(RandomTest, FirstValuesFromTheStartSeed) {
  RandomGenerator random;
  EXPECT_EQ(random.seed(), 327680u);
  const std::uint32_t seeds[] = {11837123, 8949370, 9722709, 4858052};
  for (std::uint32_t seed : seeds) {
    // Exact equality holds because a seed below 2^24 fits a float and the divisor is a power of
    // two.
    EXPECT_EQ(random.random_unit(), static_cast<float>(seed) / 16777216.0f);
    EXPECT_EQ(random.seed(), seed);
  }
}

TEST(RandomTest, ValuesStayBelowOne) {
  RandomGenerator random;
  for (int i = 0; i < 100000; ++i) {
    float v = random.random_unit();
    ASSERT_GE(v, 0.0f);
    ASSERT_LT(v, 1.0f);
  }
}

TEST(RandomTest, ReseedSetsBitsEightUpAndKeepsTheLowByte) {
  RandomGenerator random;
  // 45234.56 as a float widened to a double: bytes 4..5 = 0x1651, 6..7 = 0x40E6.
  random.seed_random(static_cast<double>(45234.56f));
  // The two words are xored: 0x1651 ^ 0x40E6 is 0x56B7, placed above the low byte.
  EXPECT_EQ(random.seed(), 0x56B700u);  // the start seed's low byte is 0

  RandomGenerator drawn;
  drawn.random_unit();  // seed 0xB49EC3
  drawn.seed_random(static_cast<double>(45234.56f));
  EXPECT_EQ(drawn.seed(), 0x56B7C3u);

  drawn.seed_random(1.5);  // words 0x0000 and 0x3FF8
  EXPECT_EQ(drawn.seed(), 0x3FF8C3u);
  drawn.seed_random(0.0);
  EXPECT_EQ(drawn.seed(), 0x0000C3u);
}

TEST(RandomTest, SameClockSameSequence) {
  RandomGenerator a, b;
  // One draw each gives both the same low byte, which reseeding leaves alone.
  a.random_unit();
  b.random_unit();
  a.seed_random(86399.99f);
  b.seed_random(86399.99f);
  EXPECT_EQ(a.random_unit(), b.random_unit());
}

TEST(ClockTest, SecondsFromHundredths) {
  test::ScriptedPlatform platform;
  Clock clock(platform);
  struct Case {
    std::int64_t hundredths;
    float seconds;
  } cases[] = {{0, 0.0f}, {4523456, 45234.56f}, {8639999, 86399.99f}, {100, 1.0f}, {1, 0.01f}};
  for (const Case& c : cases) {
    platform.hundredths = c.hundredths;
    EXPECT_EQ(clock.seconds_since_midnight(), c.seconds) << c.hundredths;
  }
}

}  // namespace
}  // namespace qm
