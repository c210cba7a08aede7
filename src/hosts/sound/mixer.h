// Effects playing at once, summed into one stream of samples. Starting or muting never
// jumps the level: an effect starts and ends in silence, and mute fades over a few ms.
// Not thread-safe: a host that mixes on an audio thread holds its lock around every call.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qm {

inline constexpr int kFullVolume = 100;

// The gain of a volume setting 0..100 (clamped): its square, so that equal steps sound
// roughly equal (50 is a quarter of the amplitude, -12 dB). The window and the page share it.
float volume_gain(int volume);

class Mixer {
 public:
  static constexpr std::size_t kVoices = 8;

  explicit Mixer(int sample_rate, bool muted = false, int volume = kFullVolume);

  // samples begin with the next frame mixed; they must outlive the voice. tag comes back
  // with the voice's onset. false (and nothing plays) when every voice is busy.
  bool start(const std::vector<float>& samples, std::uint32_t tag);

  // A voice's first frame: its tag and the number of frames mixed before it.
  struct Onset {
    std::uint32_t tag = 0;
    std::uint64_t frame = 0;
  };
  using Onsets = std::array<Onset, kVoices>;

  // Fills out with frames samples; the voices that began in them go to onsets, their
  // number is returned.
  std::size_t mix(float* out, std::size_t frames, Onsets& onsets);

  // Muted, effects play on unheard: unmuting in the middle of one picks it up there.
  void set_muted(bool muted);
  bool muted() const { return muted_; }
  // 0..100 (clamped); the level glides to it as a mute does, so a change never clicks.
  void set_volume(int volume);
  int volume() const { return volume_; }
  bool playing() const;
  std::uint64_t frames_mixed() const { return frames_mixed_; }

 private:
  struct Voice {
    const std::vector<float>* samples = nullptr;  // nullptr: free
    std::size_t next = 0;
    std::uint32_t tag = 0;
  };
  std::array<Voice, kVoices> voices_{};
  bool muted_;
  int volume_;
  float gain_;
  float target_gain_;
  float gain_step_;  // per frame
  std::uint64_t frames_mixed_ = 0;
};

}  // namespace qm
