// The shipped table: every event sounds, within its length, quiet enough to mix, and
// starting and ending in silence.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "hosts/sound/effects.h"

namespace qm {
namespace {

// Gathers each sound event, with set numbers 1 to 4 for the two events that come in sets, and runs
// both parameterized tests once per gathered sound. One test looks up the effect, renders it and
// checks its length, volume, first and last sample and peak. The other renders it at two rates and
// passes the samples to a hand-written FFT to weigh what lies from 16 kHz up. That FFT is first
// proved on a pure sine, since the spectrum test is only as good as it is. The last test renders
// nothing and checks the lookup of rows.
constexpr int kRate = 48000;

struct Heard {
  GameSound sound;
  int max_ms;
};

// Serves both as failure text and as the test's name suffix. GoogleTest wants suffixes that are
// unique and made of letters, digits and underscores, so the event names have to keep to that. Set
// 0 adds nothing; set 3 adds _set3.
std::string name_of(const GameSound& sound) {
  std::string name(sound_event_name(sound.event));
  if (sound.set) name += "_set" + std::to_string(sound.set);
  return name;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Heard.
void PrintTo(const Heard& h, std::ostream* os) {
  *os << name_of(h.sound);
}

std::vector<Heard> every_sound() {
  std::vector<Heard> all;
  for (std::size_t i = 0; i < kSoundEventCount; ++i) {
    const auto event = static_cast<SoundEvent>(i);
    const int max_ms = event == SoundEvent::Win || event == SoundEvent::Loss ? 2000 : 400;
    // These two events give four entries each and the others one with set 0, so the list holds
    // kSoundEventCount + 6 sounds.
    if (event == SoundEvent::KeyTaken || event == SoundEvent::DoorOpened) {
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
  // The envelope must let the wave get near its volume: at volume 0.2 the peak has to lie above
  // 0.1.
  EXPECT_GT(peak, effect->volume / 2) << "an effect nobody hears";
}

// The power of every frequency bin from 0 to half the rate, of the samples padded to a power
// of two (an effect starts and ends in silence, so it needs no window).
std::vector<double> power_spectrum(const std::vector<float>& samples) {
  // The radix-2 FFT needs a power of two: 9600 samples are padded with zeros to 16384.
  std::size_t size = 1;
  while (size < samples.size()) size *= 2;
  std::vector<std::complex<double>> bins(size);
  std::copy(samples.begin(), samples.end(), bins.begin());
  // An iterative radix-2 FFT.
  for (std::size_t i = 1, j = 0; i < size; ++i) {
    // Puts the samples in bit-reversed order. j counts upwards with the carry running from the top
    // bit down, so for size 8 it takes 4, 2, 6, 1, 5, 3, 7. Swapping only when i < j keeps a pair
    // from being swapped back.
    std::size_t bit = size >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(bins[i], bins[j]);
  }
  // Each pass joins neighbouring transforms of length / 2 into one of length. This works in place
  // only because the input is already in bit-reversed order.
  for (std::size_t length = 2; length <= size; length *= 2) {
    const std::complex<double> turn = std::polar(1.0, -2 * std::numbers::pi / length);
    for (std::size_t i = 0; i < size; i += length) {
      std::complex<double> w = 1;
      for (std::size_t k = 0; k < length / 2; ++k, w *= turn) {
        const std::complex<double> even = bins[i + k];
        const std::complex<double> odd = bins[i + k + length / 2] * w;
        bins[i + k] = even + odd;
        bins[i + k + length / 2] = even - odd;
      }
    }
  }
  // For real input the upper half mirrors the lower, so bins 0 to size / 2 hold everything.
  std::vector<double> power(size / 2 + 1);
  for (std::size_t i = 0; i < power.size(); ++i) power[i] = std::norm(bins[i]);
  return power;
}

TEST(PowerSpectrum, FindsASineInItsBinAndNothingElse) {
  // Exactly 100 cycles fit into 4096 samples, so the sine falls on bin 100 and does not leak into
  // its neighbours.
  std::vector<float> sine(4096);
  for (std::size_t i = 0; i < sine.size(); ++i)
    sine[i] = static_cast<float>(std::sin(2 * std::numbers::pi * 100 * i / 4096.0));
  const std::vector<double> power = power_spectrum(sine);
  ASSERT_EQ(power.size(), 2049u);
  EXPECT_EQ(std::max_element(power.begin(), power.end()) - power.begin(), 100);
  // A sine of amplitude 1 over N samples has magnitude N / 2 in its bin, here 2048, and std::norm
  // gives the square.
  EXPECT_NEAR(power[100], 2048.0 * 2048.0, 1.0);
  EXPECT_LT(power[99] + power[101] + power[2000], 1e-6);
}

// The rates of common devices, from the lowest to the highest: the band ends at 16 kHz, or
// at a third of the rate where 16 kHz lies past half of it.
constexpr int kRates[] = {22050, 44100, 48000, 96000};

TEST_P(EveryEvent, SoundsNothingFrom16kHzUp) {
  const Effect* effect = find_effect(effect_table(), GetParam().sound);
  ASSERT_NE(effect, nullptr);
  for (int rate : kRates) {
    const double limit_hz = std::min(16000.0, rate / 3.0);
    const std::vector<double> power = power_spectrum(render_effect(*effect, rate));
    const double bin_hz = static_cast<double>(rate) / (2 * (power.size() - 1));
    const double peak = *std::max_element(power.begin(), power.end());
    double above = 0;
    double loudest_above = 0;
    for (std::size_t i = 0; i < power.size(); ++i) {
      if (i * bin_hz < limit_hz) continue;
      above += power[i];
      loudest_above = std::max(loudest_above, power[i]);
    }
    // All of it together, not only its loudest bin, 60 dB under the effect's peak.
    const double db = 10 * std::log10(std::max(above, 1e-300) / peak);
    EXPECT_LT(db, -60.0) << rate << " Hz; loudest bin above 16 kHz at "
                         << 10 * std::log10(std::max(loudest_above, 1e-300) / peak) << " dB";
    RecordProperty("above_16k_db_at_" + std::to_string(rate), std::to_string(db));
  }
}

// Below 30 Hz a speaker only thumps: no bin there comes within 30 dB of the effect's peak.
TEST_P(EveryEvent, ThumpsNotBelow30Hz) {
  const Effect* effect = find_effect(effect_table(), GetParam().sound);
  ASSERT_NE(effect, nullptr);
  for (int rate : kRates) {
    const std::vector<double> power = power_spectrum(render_effect(*effect, rate));
    const double bin_hz = static_cast<double>(rate) / (2 * (power.size() - 1));
    const double peak = *std::max_element(power.begin(), power.end());
    double loudest_below = 0;
    for (std::size_t i = 0; i * bin_hz < 30; ++i) loudest_below = std::max(loudest_below, power[i]);
    const double db = 10 * std::log10(std::max(loudest_below, 1e-300) / peak);
    EXPECT_LT(db, -30.0) << rate << " Hz";
    RecordProperty("below_30_db_at_" + std::to_string(rate), std::to_string(db));
  }
}

INSTANTIATE_TEST_SUITE_P(Table, EveryEvent, ::testing::ValuesIn(every_sound()),
                         [](const auto& info) { return name_of(info.param.sound); });

TEST(EffectTable, KeySetsSoundApartAndEveryRowIsReachable) {
  // Each key set has its own pitch, so a player hears which key was taken.
  std::vector<const Effect*> keys;
  for (int set = 1; set <= 4; ++set)
    keys.push_back(find_effect(effect_table(), {SoundEvent::KeyTaken, set}));
  for (std::size_t a = 0; a < keys.size(); ++a)
    for (std::size_t b = a + 1; b < keys.size(); ++b) EXPECT_NE(keys[a], keys[b]);
  // No row hides behind another of the same event and set.
  const auto table = effect_table();
  // Addresses are compared, not contents. Two rows with the same event and set would both look up
  // to one address, and the other row would fail.
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(find_effect(table, {table[i].event, table[i].set}), &table[i])
        << sound_event_name(table[i].event) << " set " << table[i].set;
  }
}

}  // namespace
}  // namespace qm
