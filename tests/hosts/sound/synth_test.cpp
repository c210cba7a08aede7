// Synthesis: lengths at any rate, pitch and sweeps as the table says, waves without a
// constant offset, envelopes that rise from and fall to silence, and the lookup of rows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "hosts/sound/effects.h"

namespace qm {
namespace {

// Sign changes from negative to positive in [from, to): one per cycle of a square wave.
int rises(const std::vector<float>& s, std::size_t from, std::size_t to) {
  int count = 0;
  for (std::size_t i = std::max<std::size_t>(from, 1); i < to; ++i)
    count += s[i - 1] < 0 && s[i] > 0;
  return count;
}

Effect one_tone(Wave wave, float start_hz, float end_hz, int ms) {
  return Effect{SoundEvent::RoomEntered, 0, 0.2f, 2, 2, {{wave, start_hz, end_hz, ms}}};
}

TEST(Synth, LengthFollowsTheTonesAtEveryRate) {
  const Effect e{
      SoundEvent::Win,
      0,
      0.2f,
      5,
      5,
      {{Wave::Square, 440, 440, 100}, {Wave::Square, 0, 0, 50}, {Wave::Noise, 900, 900, 30}}};
  EXPECT_EQ(effect_ms(e), 180);
  for (int rate : {8000, 22050, 44100, 48000, 96000}) {
    EXPECT_EQ(render_effect(e, rate).size(),
              static_cast<std::size_t>(std::lround(0.1 * rate) + std::lround(0.05 * rate) +
                                       std::lround(0.03 * rate)))
        << rate;
  }
}

TEST(Synth, PitchAndSweepsAreWhatTheToneSays) {
  const auto steady = render_effect(one_tone(Wave::Square, 440, 440, 1000), 48000);
  EXPECT_NEAR(rises(steady, 0, steady.size()), 440, 2);
  const auto pulse = render_effect(one_tone(Wave::Pulse, 300, 300, 1000), 44100);
  EXPECT_NEAR(rises(pulse, 0, pulse.size()), 300, 2);

  // An octave up over the tone: the last tenth runs about twice as fast as the first.
  const auto sweep = render_effect(one_tone(Wave::Square, 1000, 2000, 1000), 48000);
  const int first = rises(sweep, 0, 4800);
  const int last = rises(sweep, sweep.size() - 4800, sweep.size());
  EXPECT_NEAR(first, 100 * std::pow(2.0, 0.05), 3);
  EXPECT_NEAR(last, 100 * std::pow(2.0, 0.95), 3);
  const auto down = render_effect(one_tone(Wave::Square, 2000, 1000, 1000), 48000);
  EXPECT_GT(rises(down, 0, 4800), rises(down, down.size() - 4800, down.size()));
}

TEST(Synth, WavesCarryNoConstantOffsetThatWouldThump) {
  for (Wave wave : {Wave::Square, Wave::Pulse, Wave::Noise}) {
    const auto s = render_effect(one_tone(wave, 500, 500, 1000), 48000);
    const double mean = std::accumulate(s.begin(), s.end(), 0.0) / s.size();
    EXPECT_NEAR(mean, 0.0, 0.01) << static_cast<int>(wave);
  }
}

TEST(Synth, NoiseChangesOnlyAtItsClockAndIsTheSameEveryTime) {
  const Effect e = one_tone(Wave::Noise, 1000, 1000, 500);
  const auto a = render_effect(e, 48000);
  EXPECT_EQ(a, render_effect(e, 48000));
  int changes = 0;
  for (std::size_t i = 1; i < a.size(); ++i) changes += (a[i - 1] < 0) != (a[i] < 0);
  EXPECT_LE(changes, 500 + 4);  // at most one per clock tick (the fades add none)
  EXPECT_GE(changes, 150) << "noise, not a steady level";
}

TEST(Synth, EnvelopeRisesFromSilenceAndRestsAreSilent) {
  const Effect e{
      SoundEvent::Loss,
      0,
      0.2f,
      10,
      20,
      {{Wave::Square, 440, 440, 100}, {Wave::Square, 0, 0, 50}, {Wave::Square, 440, 440, 100}}};
  const auto s = render_effect(e, 48000);
  const std::size_t attack = 480;
  for (std::size_t i = 0; i < attack; ++i) {
    ASSERT_LE(std::fabs(s[i]), 0.2f * static_cast<float>(i) / attack + 1e-6f) << i;
  }
  const std::size_t release = 960;
  for (std::size_t i = s.size() - release; i < s.size(); ++i) {
    ASSERT_LE(std::fabs(s[i]), 0.2f * static_cast<float>(s.size() - 1 - i) / release + 1e-6f) << i;
  }
  for (std::size_t i = 4800; i < 7200; ++i) ASSERT_EQ(s[i], 0.0f) << "the rest, frame " << i;
  // Every tone fades in and out, so the rest is entered and left without a jump.
  EXPECT_LT(std::fabs(s[4799]), 0.01f);
  EXPECT_LT(std::fabs(s[7200]), 0.01f);
}

TEST(Synth, RowsForOneSetComeBeforeTheRowForEverySet) {
  const std::vector<Effect> table = {
      {SoundEvent::KeyTaken, 0, 0.1f, 1, 1, {{Wave::Square, 100, 100, 10}}},
      {SoundEvent::KeyTaken, 2, 0.1f, 1, 1, {{Wave::Square, 200, 200, 10}}},
      {SoundEvent::Win, 0, 0.1f, 1, 1, {{Wave::Square, 300, 300, 10}}},
  };
  EXPECT_EQ(find_effect(table, {SoundEvent::KeyTaken, 2}), &table[1]);
  EXPECT_EQ(find_effect(table, {SoundEvent::KeyTaken, 3}), &table[0]);
  EXPECT_EQ(find_effect(table, {SoundEvent::Win, 0}), &table[2]);
  EXPECT_EQ(find_effect(table, {SoundEvent::Loss, 0}), nullptr);

  const EffectBank bank(table, 8000);
  ASSERT_NE(bank.find({SoundEvent::KeyTaken, 2}), nullptr);
  EXPECT_EQ(*bank.find({SoundEvent::KeyTaken, 2}), render_effect(table[1], 8000));
  EXPECT_EQ(*bank.find({SoundEvent::KeyTaken, 4}), render_effect(table[0], 8000));
  EXPECT_EQ(bank.find({SoundEvent::Loss, 0}), nullptr);
}

}  // namespace
}  // namespace qm
