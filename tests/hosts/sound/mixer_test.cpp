// The mixer: effects at once as their sum however the host cuts its buffers, onsets where
// they began, a full set of voices, clipping, and mute as a short fade to exact silence.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "hosts/sound/mixer.h"

namespace qm {
namespace {

// Starts sample vectors on a Mixer, draws its output through mix_into and compares it frame by
// frame with values worked out in the test. mix_into appends, so an index in out is a frame number
// counted from the last clear. A start, mute or volume change made between two calls therefore
// takes effect at a known index. The gain tests use a constant level, so that a step in the output
// can come only from the gain.
constexpr int kMixRate = 48000;

// A sine, not a straight ramp: about 126 frames a cycle, starting at 0. Its changing values make a
// shift by one frame show up, and a negative scale turns it upside down.
std::vector<float> ramp_samples(std::size_t count, float scale) {
  std::vector<float> s(count);
  for (std::size_t i = 0; i < count; ++i) s[i] = scale * std::sin(0.05f * static_cast<float>(i));
  return s;
}

// Mixes frames in buffers of chunk frames; appends the output.
void mix_into(Mixer& mixer, std::vector<float>& out, std::size_t frames, std::size_t chunk,
              std::vector<Mixer::Onset>* onsets = nullptr) {
  std::vector<float> buffer(chunk);
  while (frames > 0) {
    // The last buffer may be short: 300 frames in chunks of 64 are four full buffers and one of
    // 44. A chunk of 0 would never end the loop.
    const std::size_t n = std::min(chunk, frames);
    Mixer::Onsets began;
    const std::size_t count = mixer.mix(buffer.data(), n, began);
    // Only the first count entries of began belong to this call.
    if (onsets) onsets->insert(onsets->end(), began.begin(), began.begin() + count);
    out.insert(out.end(), buffer.begin(), buffer.begin() + n);
    frames -= n;
  }
}

class MixerChunks : public ::testing::TestWithParam<std::size_t> {};

TEST_P(MixerChunks, OverlappingEffectsSumAndBeginWhereTheyWereStarted) {
  const std::size_t chunk = GetParam();
  const auto a = ramp_samples(1000, 0.2f);
  const auto b = ramp_samples(700, -0.15f);
  Mixer mixer(kMixRate);
  std::vector<float> out;
  std::vector<Mixer::Onset> onsets;
  ASSERT_TRUE(mixer.start(a, 7));
  mix_into(mixer, out, 300, chunk, &onsets);
  ASSERT_TRUE(mixer.start(b, 9));
  mix_into(mixer, out, 1500, chunk, &onsets);

  ASSERT_EQ(out.size(), 1800u);
  for (std::size_t i = 0; i < out.size(); ++i) {
    // a covers frames 0 to 999 and b frames 300 to 999, so frame 500 should be a[500] + b[200] and
    // everything from 1000 on silence.
    float want = i < a.size() ? a[i] : 0.0f;
    if (i >= 300 && i < 300 + b.size()) want += b[i - 300];
    ASSERT_FLOAT_EQ(out[i], want) << "frame " << i;
  }
  ASSERT_EQ(onsets.size(), 2u);
  EXPECT_EQ(onsets[0].tag, 7u);
  EXPECT_EQ(onsets[0].frame, 0u);
  EXPECT_EQ(onsets[1].tag, 9u);
  // Onset frames count from the mixer's first frame, not from the start of a buffer, so this is
  // 300 for every chunk size.
  EXPECT_EQ(onsets[1].frame, 300u);
  EXPECT_FALSE(mixer.playing());
  EXPECT_EQ(mixer.frames_mixed(), 1800u);
}

// The sizes cover single frames, buffers that do not divide 300, one that fits it exactly, and
// larger ones that are cut short by the first stretch.
INSTANTIATE_TEST_SUITE_P(Buffers, MixerChunks, ::testing::Values(1, 7, 64, 300, 512, 1024),
                         [](const auto& info) { return "of_" + std::to_string(info.param); });

// The sign of the loud samples: the sum clips at +1 and at -1 alike.
class MixerClip : public ::testing::TestWithParam<float> {};

TEST_P(MixerClip, AFullSetOfVoicesRefusesMoreAndTheSumIsClippedNotWrapped) {
  const float sign = GetParam();
  const std::vector<float> loud(100, sign * 0.3f);
  const std::vector<float> longer(200, sign * 0.3f);
  Mixer mixer(kMixRate);
  // All voices but one get the 100-frame sound and the last gets 200 frames, so after 100 frames
  // every voice but one is free. Four voices of 0.3 already add up to 1.2, past full scale.
  for (std::size_t i = 0; i + 1 < Mixer::kVoices; ++i) ASSERT_TRUE(mixer.start(loud, 0));
  ASSERT_TRUE(mixer.start(longer, 0));
  EXPECT_FALSE(mixer.start(loud, 0));
  std::vector<float> out;
  mix_into(mixer, out, 100, 100);
  for (float s : out) ASSERT_EQ(s, sign);
  EXPECT_TRUE(mixer.playing());
  EXPECT_TRUE(mixer.start(loud, 0)) << "voices free again once their effects ended";
}

INSTANTIATE_TEST_SUITE_P(Signs, MixerClip, ::testing::Values(1.0f, -1.0f),
                         [](const auto& info) { return info.param > 0 ? "Positive" : "Negative"; });

// A muted mixer still moves through its effects: 2000 of the 4000 frames pass unheard, so the
// first frame after unmuting belongs to a[2000].
TEST(Mixer, MutedFromTheStartIsExactSilenceAndEffectsPlayOnUnheard) {
  const auto a = ramp_samples(4000, 0.2f);
  Mixer mixer(kMixRate, true);
  EXPECT_TRUE(mixer.muted());
  ASSERT_TRUE(mixer.start(a, 1));
  std::vector<float> out;
  mix_into(mixer, out, 2000, 512);
  for (float s : out) ASSERT_EQ(s, 0.0f);
  mixer.set_muted(false);
  out.clear();
  mix_into(mixer, out, 2000, 512);
  // Picked up where it stands, fading in over 5 ms (240 frames).
  for (std::size_t i = 240; i < out.size(); ++i) ASSERT_FLOAT_EQ(out[i], a[2000 + i]) << i;
  for (std::size_t i = 0; i < 240; ++i) ASSERT_LE(std::fabs(out[i]), std::fabs(a[2000 + i]));
}

TEST(Mixer, MutingFadesOverAFewMillisecondsThenIsExactSilence) {
  const std::vector<float> level(48000, 0.2f);
  Mixer mixer(kMixRate);
  ASSERT_TRUE(mixer.start(level, 0));
  std::vector<float> out;
  mix_into(mixer, out, 1000, 512);
  mixer.set_muted(true);
  mix_into(mixer, out, 2000, 512);
  for (std::size_t i = 1; i < out.size(); ++i) {
    // A fade over 240 frames may change a level of 0.2 by at most 0.2 / 240, about 0.00083, per
    // frame. The extra 1e-6 allows for rounding.
    ASSERT_LE(std::fabs(out[i] - out[i - 1]), 0.2f / 240 + 1e-6f) << "a click at frame " << i;
  }
  EXPECT_EQ(out[999], 0.2f);
  // Frame 999 is the last one before the mute, and 240 frames after frame 1000 the fade must have
  // reached exact zero.
  EXPECT_EQ(out[1000 + 240], 0.0f);
  for (std::size_t i = 1000 + 512; i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f);
}

TEST(Mixer, VolumeIsTheSquareOfItsShareClampedAtBothEnds) {
  struct Row {
    int volume;
    float gain;
  };
  // Volume 50 gives 0.5 * 0.5 = 0.25. Values below 0 act as 0 and values above 100 as 100.
  for (const Row& row : {Row{-5, 0.0f}, Row{0, 0.0f}, Row{10, 0.01f}, Row{50, 0.25f},
                         Row{100, 1.0f}, Row{250, 1.0f}}) {
    EXPECT_FLOAT_EQ(volume_gain(row.volume), row.gain) << row.volume;
  }
}

TEST(Mixer, AVolumeScalesTheSumAndAChangeGlidesWithoutAClick) {
  const std::vector<float> level(48000, 0.2f);
  Mixer mixer(kRate, false, 50);
  EXPECT_EQ(mixer.volume(), 50);
  ASSERT_TRUE(mixer.start(level, 0));
  std::vector<float> out;
  mix_into(mixer, out, 1000, 512);
  // 0.2 at volume 50 is 0.2 * 0.25 = 0.05 from the first frame on: the starting volume does not
  // glide in.
  for (float s : out) ASSERT_FLOAT_EQ(s, 0.05f);
  mixer.set_volume(100);
  mix_into(mixer, out, 1000, 512);
  for (std::size_t i = 1; i < out.size(); ++i) {
    ASSERT_LE(std::fabs(out[i] - out[i - 1]), 0.2f / 240 + 1e-6f) << "a click at frame " << i;
  }
  EXPECT_FLOAT_EQ(out.back(), 0.2f);

  // Muting keeps the volume; unmuting returns to it, not to full scale.
  mixer.set_volume(30);
  mixer.set_muted(true);
  EXPECT_EQ(mixer.volume(), 30);
  mix_into(mixer, out, 1000, 512);
  EXPECT_EQ(out.back(), 0.0f);
  mixer.set_muted(false);
  mix_into(mixer, out, 1000, 512);
  // Volume 30 is a gain of 0.3 * 0.3 = 0.09.
  EXPECT_FLOAT_EQ(out.back(), 0.2f * 0.09f);
  mixer.set_volume(-1);
  // The stored volume is clamped too, not just the gain worked out from it.
  EXPECT_EQ(mixer.volume(), 0);
  mix_into(mixer, out, 1000, 512);
  EXPECT_EQ(out.back(), 0.0f) << "volume 0 is exact silence";
}

}  // namespace
}  // namespace qm
