#include "hosts/sdl/sdl_audio.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <optional>
#include <thread>

namespace qm {

namespace {

constexpr int kWantedRate = 48000;
// The largest buffer allowed: each one wakes SDL's audio thread, which costs more than the mixing.
constexpr Uint16 kBufferFrames = 1024;
// An effect's index in played_ when no trace is kept.
constexpr std::uint32_t kUntraced = UINT32_MAX;

// Counts the calling thread's processor time alone, so the callback's cost leaves out time spent
// waiting.
std::int64_t thread_cpu_ns() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Standard error closed for a while: the sound libraries below SDL (alsa-lib) print lines
// of their own when there is no sound card, where the game says one.
class QuietStderr {
 public:
  QuietStderr() : saved_(dup(STDERR_FILENO)) {
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    // If a step fails, the real stream is put back at once rather than left half switched.
    if (saved_ < 0 || null < 0 || dup2(null, STDERR_FILENO) < 0) restore();
    if (null >= 0) close(null);
  }
  ~QuietStderr() { restore(); }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  void restore() {
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    // Makes a second call do nothing, as when the destructor follows a restore in the constructor.
    saved_ = -1;
  }
  int saved_;
};

double ms_between(std::chrono::steady_clock::time_point a,
                  std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

}  // namespace

SdlAudio::SdlAudio(bool muted, int volume, bool tracing)
    : muted_(muted), volume_(std::clamp(volume, 0, kFullVolume)), tracing_(tracing) {
  // Rendered before the device opens, so that it starts with the game's frames and not
  // with silence written while the effects were made; again only for another rate.
  bank_ = std::make_unique<EffectBank>(effect_table(), kWantedRate);
  std::cerr << std::flush;
  // Held in an optional so that it can end early: reset() must come before the game prints its own
  // message, or that would be lost too.
  std::optional<QuietStderr> quiet(std::in_place);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    quiet.reset();
    std::cerr << "quellmarsh: no sound: " << SDL_GetError() << std::endl;
    return;
  }
  std::string why;
  const bool opened = open_device(why);
  quiet.reset();
  if (!opened) {
    std::cerr << "quellmarsh: no sound: " << why << std::endl;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  const char* driver = SDL_GetCurrentAudioDriver();
  driver_ = driver ? driver : "?";
  // Samples made for 48000 Hz would play at about 0.92 of their speed on a 44100 Hz device, so
  // they are rendered again.
  if (spec_.freq != kWantedRate) bank_ = std::make_unique<EffectBank>(effect_table(), spec_.freq);
  mixer_ = std::make_unique<Mixer>(spec_.freq, muted_, volume_);
  // Room for 1024 effects before a push_back, made under the device lock, has to move the records.
  if (tracing_) played_.reserve(1024);
  opened_ = std::chrono::steady_clock::now();
  // SDL opens a device paused. It may start only now, because the callback uses mixer_ at once.
  SDL_PauseAudioDevice(device_, 0);
}

bool SdlAudio::open_device(std::string& why) {
  SDL_AudioSpec want{};
  want.freq = kWantedRate;
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = kBufferFrames;
  want.callback = &SdlAudio::callback;
  want.userdata = this;
  // Only the rate may differ from the request; SDL converts the format and channels itself, so
  // fill can count on mono floats.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &spec_, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (device_ == 0) why = SDL_GetError();
  return device_ != 0;
}

SdlAudio::~SdlAudio() {
  // After a failed open the subsystem has already been shut down. While suspended it is still up,
  // though the device is closed.
  if (device_ == 0 && !suspended_) return;
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudio::suspend_if_silent(std::chrono::duration<double> quiet) {
  if (device_ == 0) return;
  SDL_LockAudioDevice(device_);
  const bool playing = mixer_->playing();
  const auto voiced = last_voiced_;
  SDL_UnlockAudioDevice(device_);
  // The last samples mixed lie in SDL's buffer and the driver's: they play out first.
  const auto buffer =
      std::chrono::duration<double>(static_cast<double>(spec_.samples) / spec_.freq);
  if (playing || std::chrono::steady_clock::now() - voiced < std::max(quiet, 3 * buffer)) return;
  SDL_CloseAudioDevice(device_);
  device_ = 0;
  suspended_ = true;
}

void SdlAudio::resume() {
  // Cleared before the attempt, so that after a failure play returns early instead of trying to
  // open again for each effect.
  suspended_ = false;
  // open_device overwrites spec_, so the old rate is kept for the comparison below.
  const int rate = spec_.freq;
  std::string why;
  std::cerr << std::flush;
  std::optional<QuietStderr> quiet(std::in_place);
  const bool opened = open_device(why);
  quiet.reset();
  if (!opened) {
    std::cerr << "quellmarsh: no sound: " << why << std::endl;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  if (spec_.freq != rate) {
    bank_ = std::make_unique<EffectBank>(effect_table(), spec_.freq);
    // No effect is cut off with the old mixer, since suspending required that it played nothing.
    mixer_ = std::make_unique<Mixer>(spec_.freq, muted_, volume_);
  }
  SDL_PauseAudioDevice(device_, 0);
}

void SdlAudio::callback(void* self, Uint8* stream, int bytes) {
  // With one channel a frame is one float: 4096 bytes are 1024 frames.
  static_cast<SdlAudio*>(self)->fill(reinterpret_cast<float*>(stream),
                                     static_cast<std::size_t>(bytes) / sizeof(float));
}

void SdlAudio::fill(float* out, std::size_t frames) {
  const std::int64_t cpu_start = tracing_ ? thread_cpu_ns() : 0;
  Mixer::Onsets onsets;
  // Asked before mixing, because an effect that ends inside this buffer no longer counts as
  // playing afterwards.
  const bool voiced = mixer_->playing();
  const std::size_t began = mixer_->mix(out, frames, onsets);
  if (voiced) last_voiced_ = std::chrono::steady_clock::now();
  if (tracing_) {
    const auto now = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < began; ++i) {
      if (onsets[i].tag >= played_.size()) continue;
      Played& played = played_[onsets[i].tag];
      played.frame = onsets[i].frame;
      played.mixed = now;
      played.heard = true;
    }
    ++callbacks_;
    callback_cpu_ns_ += thread_cpu_ns() - cpu_start;
  }
}

void SdlAudio::play(const GameSound& sound, std::int64_t pass) {
  if (suspended_) resume();
  if (device_ == 0) return;
  const std::vector<float>* samples = bank_->find(sound);
  if (!samples) return;
  SDL_LockAudioDevice(device_);
  std::uint32_t tag = kUntraced;
  if (tracing_) {
    // The tag is the index of the record pushed next. Both happen under the lock that also covers
    // start, so fill cannot meet a tag without its record.
    tag = static_cast<std::uint32_t>(played_.size());
    played_.push_back(Played{sound, pass, std::chrono::steady_clock::now()});
  }
  mixer_->start(*samples, tag);
  SDL_UnlockAudioDevice(device_);
}

void SdlAudio::toggle_mute() {
  muted_ = !muted_;
  // No callback runs while suspended, so no lock is needed; the kept mixer must still learn the
  // new setting for resume.
  if (suspended_) mixer_->set_muted(muted_);
  if (device_ == 0) return;
  SDL_LockAudioDevice(device_);
  mixer_->set_muted(muted_);
  SDL_UnlockAudioDevice(device_);
}

void SdlAudio::set_volume(int volume) {
  volume_ = std::clamp(volume, 0, kFullVolume);
  if (!mixer_) return;
  if (device_ != 0) SDL_LockAudioDevice(device_);
  mixer_->set_volume(volume_);
  if (device_ != 0) SDL_UnlockAudioDevice(device_);
}

void SdlAudio::finish(std::chrono::milliseconds limit) {
  if (device_ == 0) return;
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    SDL_LockAudioDevice(device_);
    const bool playing = mixer_->playing();
    SDL_UnlockAudioDevice(device_);
    if (!playing || std::chrono::steady_clock::now() >= until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The last effect's end still lies in the device's buffer.
  const double buffer_ms = 1000.0 * spec_.samples / spec_.freq;
  // Comes on top of limit: two buffers of 1024 frames at 48000 Hz add about 43 ms.
  std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(2 * buffer_ms));
}

std::string SdlAudio::device_line() const {
  if (device_ == 0 && !suspended_) return "audio none";
  char line[160];
  std::snprintf(line, sizeof line,
                "audio %s, %d Hz, %d channel(s), %u frames a buffer, volume %d%s", driver_.c_str(),
                spec_.freq, spec_.channels, static_cast<unsigned>(spec_.samples), volume_,
                muted_ ? ", muted" : "");
  return line;
}

std::vector<std::string> SdlAudio::trace_lines() {
  std::vector<std::string> lines;
  if ((device_ == 0 && !suspended_) || !tracing_) return lines;
  // A suspended device has no callback to keep out and no id to lock, but its records are still
  // reported.
  if (device_ != 0) SDL_LockAudioDevice(device_);
  double latency_sum = 0;
  double latency_max = 0;
  int heard = 0;
  char line[200];
  for (const Played& p : played_) {
    if (!p.heard) {
      std::snprintf(line, sizeof line, "sound %s set %d pass %lld: not mixed",
                    std::string(sound_event_name(p.sound.event)).c_str(), p.sound.set,
                    static_cast<long long>(p.pass));
    } else {
      // Measured up to the mixing, so the time the samples then wait in the device's buffer is not
      // included.
      const double latency = ms_between(p.raised, p.mixed);
      latency_sum += latency;
      latency_max = std::max(latency_max, latency);
      ++heard;
      std::snprintf(line, sizeof line, "sound %s set %d pass %lld frame %llu after %.2f ms",
                    std::string(sound_event_name(p.sound.event)).c_str(), p.sound.set,
                    static_cast<long long>(p.pass), static_cast<unsigned long long>(p.frame),
                    latency);
    }
    lines.push_back(line);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - opened_).count();
  std::snprintf(line, sizeof line,
                "audio callback: %lld calls, %.3f %% of a core over %.1f s; event to first "
                "sample mixed: mean %.2f ms, max %.2f ms over %d effects",
                static_cast<long long>(callbacks_),
                seconds > 0 ? 100.0 * static_cast<double>(callback_cpu_ns_) / 1e9 / seconds : 0.0,
                seconds, heard ? latency_sum / heard : 0.0, latency_max, heard);
  lines.push_back(line);
  if (device_ != 0) SDL_UnlockAudioDevice(device_);
  return lines;
}

}  // namespace qm
