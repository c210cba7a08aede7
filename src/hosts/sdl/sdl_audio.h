// The game's sound in the window: SDL's audio device, the effects rendered at its rate at
// start, mixed on SDL's audio thread. Without a device the game plays silent.
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hosts/sound/effects.h"
#include "hosts/sound/mixer.h"
#include "services/sound_events.h"

namespace qm {

class SdlAudio {
 public:
  // Opens the default device (48 kHz or the device's rate, 1,024 frames a buffer). Without
  // one it says so on one line of stderr and stays silent. volume: 0..100. tracing: keep the
  // figures of trace_lines.
  SdlAudio(bool muted, int volume, bool tracing);
  ~SdlAudio();
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  // Starts the event's effect; pass is where the game stood, for the trace.
  void play(const GameSound& sound, std::int64_t pass);
  void toggle_mute();
  // volume: 0..100, for the effects from now on.
  void set_volume(int volume);
  int volume() const { return volume_; }
  bool muted() const { return muted_; }
  bool open() const { return device_ != 0 || suspended_; }
  // Waits until every effect has played out, at most limit.
  void finish(std::chrono::milliseconds limit);
  // Closes the device once the last effect has played out of its buffers: SDL's audio
  // thread wakes for every buffer, silence or not, even paused. The next effect opens it
  // again before it starts (a device that then refuses leaves the game silent). With quiet,
  // only once no effect has sounded for that long.
  void suspend_if_silent(std::chrono::duration<double> quiet = {});
  bool suspended() const { return suspended_; }

  // "audio disk, 48000 Hz, 512 frames", and once played: a line per effect with its pass,
  // its first frame and the time from the event to that frame's mixing, and the share of a
  // core the audio thread spent mixing.
  std::string device_line() const;
  std::vector<std::string> trace_lines();

 private:
  static void callback(void* self, Uint8* stream, int bytes);
  void fill(float* out, std::size_t frames);
  // SDL_OpenAudioDevice with the game's wishes; false and the reason when refused.
  bool open_device(std::string& why);
  void resume();

  struct Played {
    GameSound sound;
    std::int64_t pass = 0;
    std::chrono::steady_clock::time_point raised{};
    std::chrono::steady_clock::time_point mixed{};
    std::uint64_t frame = 0;
    bool heard = false;  // its first frame has been mixed
  };

  SDL_AudioDeviceID device_ = 0;
  bool suspended_ = false;  // closed while the game stands still; device_ is 0 meanwhile
  SDL_AudioSpec spec_{};
  std::string driver_;
  bool muted_;
  int volume_;
  bool tracing_;
  std::unique_ptr<EffectBank> bank_;
  std::unique_ptr<Mixer> mixer_;

  // Touched by the audio thread under the device's lock.
  std::vector<Played> played_;
  // When a callback last mixed an effect's samples.
  std::chrono::steady_clock::time_point last_voiced_{};
  std::int64_t callbacks_ = 0;
  std::int64_t callback_cpu_ns_ = 0;
  std::chrono::steady_clock::time_point opened_{};
};

}  // namespace qm
