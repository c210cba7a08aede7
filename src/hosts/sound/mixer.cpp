/*
 * Sums the busy voices into the caller's buffer, then applies one shared gain to the sum. The
 * setters move only the target gain; mix walks the actual gain towards it frame by frame. A voice
 * gives up its slot once its last sample is mixed, and start can then reuse it.
 */
#include "hosts/sound/mixer.h"

#include <algorithm>

namespace qm {

namespace {

constexpr float kMuteFadeMs = 5.0f;

}  // namespace

float volume_gain(int volume) {
  const float share = static_cast<float>(std::clamp(volume, 0, kFullVolume)) / kFullVolume;
  return share * share;
}

// The gain begins on its target, so nothing fades in at construction. At 48000 Hz the step is
// 1/240, so a full swing takes 240 frames.
Mixer::Mixer(int sample_rate, bool muted, int volume)
    : muted_(muted),
      volume_(std::clamp(volume, 0, kFullVolume)),
      gain_(muted ? 0.0f : volume_gain(volume_)),
      target_gain_(gain_),
      gain_step_(1000.0f / (kMuteFadeMs * static_cast<float>(sample_rate))) {}

void Mixer::set_muted(bool muted) {
  muted_ = muted;
  target_gain_ = muted_ ? 0.0f : volume_gain(volume_);
}

void Mixer::set_volume(int volume) {
  volume_ = std::clamp(volume, 0, kFullVolume);
  // While muted, the volume is only stored; unmuting fades to it.
  target_gain_ = muted_ ? 0.0f : volume_gain(volume_);
}

bool Mixer::start(const std::vector<float>& samples, std::uint32_t tag) {
  for (Voice& voice : voices_) {
    if (voice.samples) continue;
    voice = Voice{&samples, 0, tag};
    return true;
  }
  return false;
}

bool Mixer::playing() const {
  return std::any_of(voices_.begin(), voices_.end(),
                     [](const Voice& voice) { return voice.samples != nullptr; });
}

std::size_t Mixer::mix(float* out, std::size_t frames, Onsets& onsets) {
  std::fill(out, out + frames, 0.0f);
  std::size_t began = 0;
  for (Voice& voice : voices_) {
    if (!voice.samples) continue;
    // frames_mixed_ grows only after this loop, so an onset names the buffer's first frame.
    if (voice.next == 0) onsets[began++] = Onset{voice.tag, frames_mixed_};
    const std::vector<float>& samples = *voice.samples;
    const std::size_t count = std::min(frames, samples.size() - voice.next);
    for (std::size_t i = 0; i < count; ++i) out[i] += samples[voice.next + i];
    voice.next += count;
    if (voice.next >= samples.size()) voice = Voice{};
  }
  frames_mixed_ += frames;

  // Exact comparison works because the min and max below land gain_ on its target.
  if (gain_ == 0.0f && target_gain_ == 0.0f) {
    // Exact silence, not a sum scaled to almost nothing.
    std::fill(out, out + frames, 0.0f);
    return began;
  }
  for (std::size_t i = 0; i < frames; ++i) {
    if (gain_ < target_gain_) gain_ = std::min(target_gain_, gain_ + gain_step_);
    if (gain_ > target_gain_) gain_ = std::max(target_gain_, gain_ - gain_step_);
    // The table keeps four effects at once below full scale; more than that is clipped
    // rather than wrapped round.
    out[i] = std::clamp(out[i] * gain_, -1.0f, 1.0f);
  }
  return began;
}

}  // namespace qm
