// The shipped table: every event sounds, within its length, quiet enough to mix, and
// starting and ending in silence.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "hosts/sound/effects.h"

namespace qm {
namespace {

constexpr int kRate = 48000;

struct Heard {
  GameSound sound;
  int max_ms;
};

std::string name_of(const GameSound& sound) {
  std::string name(sound_event_name(sound.event));
  if (sound.set) name += "_set" + std::to_string(sound.set);
  return name;
}

void PrintTo(const Heard& h, std::ostream* os) {
  *os << name_of(h.sound);
}

std::vector<Heard> every_sound() {
  std::vector<Heard> all;
  for (std::size_t i = 0; i < kSoundEventCount; ++i) {
    const auto event = static_cast<SoundEvent>(i);
    const int max_ms = event == SoundEvent::win || event == SoundEvent::loss ? 2000 : 400;
    if (event == SoundEvent::key_taken || event == SoundEvent::door_opened) {
      for (int set = 1; set <= 4; ++set) all.push_back({{event, set}, max_ms});
    } else {
      all.push_back({{event, 0}, max_ms});
    }
  }
  return all;
}

class EveryEvent : public ::testing::TestWithParam<Heard> {};

TEST_P(EveryEvent, HasAnEffectShortQuietAndFramedBySilence) {
  const Heard& h = GetParam();
  const Effect* effect = find_effect(effect_table(), h.sound);
  ASSERT_NE(effect, nullptr);
  EXPECT_GT(effect_ms(*effect), 0);
  EXPECT_LE(effect_ms(*effect), h.max_ms);
  EXPECT_GT(effect->volume, 0.0f);
  EXPECT_LE(effect->volume, 0.25f) << "four at once must stay below full scale";

  const std::vector<float> samples = render_effect(*effect, kRate);
  ASSERT_FALSE(samples.empty());
  EXPECT_EQ(samples.front(), 0.0f);
  EXPECT_EQ(samples.back(), 0.0f);
  float peak = 0;
  for (float s : samples) peak = std::max(peak, std::fabs(s));
  EXPECT_LE(peak, effect->volume + 1e-6f);
  EXPECT_GT(peak, effect->volume / 2) << "an effect nobody hears";
}

INSTANTIATE_TEST_SUITE_P(Table, EveryEvent, ::testing::ValuesIn(every_sound()),
                         [](const auto& info) { return name_of(info.param.sound); });

TEST(EffectTable, KeySetsSoundApartAndEveryRowIsReachable) {
  // Each key set has its own pitch, so a player hears which key was taken.
  std::vector<const Effect*> keys;
  for (int set = 1; set <= 4; ++set)
    keys.push_back(find_effect(effect_table(), {SoundEvent::key_taken, set}));
  for (std::size_t a = 0; a < keys.size(); ++a)
    for (std::size_t b = a + 1; b < keys.size(); ++b) EXPECT_NE(keys[a], keys[b]);
  // No row hides behind another of the same event and set.
  const auto table = effect_table();
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(find_effect(table, {table[i].event, table[i].set}), &table[i])
        << sound_event_name(table[i].event) << " set " << table[i].set;
  }
}

}  // namespace
}  // namespace qm
