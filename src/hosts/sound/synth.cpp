// Tones into samples: an oscillator whose phase runs on across the tones of an effect, its
// jumps band-limited, a short fade at both ends of every tone and the effect's attack and
// release, so that an effect starts and ends in silence and a rest or a change of wave
// never clicks.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "hosts/sound/band_limited_step.h"
#include "hosts/sound/effects.h"

namespace qm {

namespace {

// The fade at each end of a tone.
constexpr double kToneEdgeMs = 2.0;

std::size_t frames_of(double ms, int sample_rate) {
  return static_cast<std::size_t>(std::lround(ms * sample_rate / 1000.0));
}

// Rises over rise frames from 0, falls over fall frames to 0 at the last frame.
double ramp(std::size_t index, std::size_t count, std::size_t rise, std::size_t fall) {
  double level = 1.0;
  if (rise > 0) level = std::min(level, static_cast<double>(index) / static_cast<double>(rise));
  if (fall > 0) {
    level = std::min(level, static_cast<double>(count - 1 - index) / static_cast<double>(fall));
  }
  return std::max(0.0, level);
}

// Sweeps are even in pitch steps, as the ear hears them: the frequency is multiplied by
// the same factor from frame to frame, reaching end_hz at the tone's last frame.
double pitch_factor(const Tone& tone, std::size_t count) {
  if (tone.start_hz <= 0 || tone.end_hz <= 0 || count < 2) return 1.0;
  return std::pow(static_cast<double>(tone.end_hz) / tone.start_hz, 1.0 / (count - 1));
}

// A 16-bit Galois shift register, the noise of the era's sound chips.
class NoiseRegister {
 public:
  void step() { bits_ = static_cast<std::uint16_t>((bits_ >> 1) ^ (-(bits_ & 1u) & 0xB400u)); }
  double level() const { return (bits_ & 1u) ? 1.0 : -1.0; }

 private:
  std::uint16_t bits_ = 0xACE1u;
};

// A jump of a wave's level, at a frame position between samples.
struct Jump {
  double at = 0;  // frames from the tone's first
  double size = 0;
};

// Where between frame - 1 and frame the phase passed the point at cycles.
double crossing_at(double before, double after, std::size_t frame, double at) {
  return static_cast<double>(frame) - 1 + (at - before) / (after - before);
}

// The jumps of size where the phase, moving from before to after, passes offset in a cycle.
void add_crossings(double before, double after, std::size_t frame, double offset, double size,
                   std::vector<Jump>& jumps) {
  for (double k = std::floor(before - offset) + 1; k + offset <= after; ++k) {
    jumps.push_back({crossing_at(before, after, frame, k + offset), size});
  }
}

}  // namespace

int effect_ms(const Effect& effect) {
  int total = 0;
  for (const Tone& tone : effect.tones) total += tone.ms;
  return total;
}

std::vector<float> render_effect(const Effect& effect, int sample_rate) {
  return render_effect(effect, sample_rate, BandLimitedStep(sample_rate));
}

std::vector<float> render_effect(const Effect& effect, int sample_rate,
                                 const BandLimitedStep& step) {
  std::size_t total = 0;
  for (const Tone& tone : effect.tones) total += frames_of(tone.ms, sample_rate);
  std::vector<float> samples(total, 0.0f);
  const std::size_t attack = frames_of(effect.attack_ms, sample_rate);
  const std::size_t release = frames_of(effect.release_ms, sample_rate);
  const std::size_t edge = frames_of(kToneEdgeMs, sample_rate);

  double phase = 0;  // in cycles
  NoiseRegister noise;
  std::size_t at = 0;
  std::vector<double> wave;
  std::vector<Jump> jumps;
  for (const Tone& tone : effect.tones) {
    const std::size_t count = frames_of(tone.ms, sample_rate);
    if (tone.start_hz <= 0) {
      at += count;  // a rest
      continue;
    }
    wave.assign(count, 0.0);
    jumps.clear();
    const double factor = pitch_factor(tone, count);
    double hz = tone.start_hz;
    for (std::size_t i = 0; i < count; ++i, hz *= factor) {
      const double before = phase;
      phase += hz / sample_rate;
      const double cycle = phase - std::floor(phase);
      switch (tone.wave) {
        case Wave::Square:
          add_crossings(before, phase, i, 0.0, 2.0, jumps);
          add_crossings(before, phase, i, 0.5, -2.0, jumps);
          wave[i] = cycle < 0.5 ? 1.0 : -1.0;
          break;
        case Wave::Pulse:
          // A quarter high, with its mean taken out: a lopsided wave would thump.
          add_crossings(before, phase, i, 0.0, 1.0, jumps);
          add_crossings(before, phase, i, 0.25, -1.0, jumps);
          wave[i] = cycle < 0.25 ? 0.75 : -0.25;
          break;
        case Wave::Noise:
          for (double k = std::floor(before) + 1; k <= phase; ++k) {
            const double old_level = noise.level();
            noise.step();
            if (noise.level() != old_level) {
              jumps.push_back({crossing_at(before, phase, i, k), noise.level() - old_level});
            }
          }
          wave[i] = noise.level();
          break;
      }
    }
    // The tone as if its levels held before and after it, seen through the low-pass: each
    // jump's residual on the frames around it.
    for (const Jump& jump : jumps) {
      const auto first = static_cast<std::ptrdiff_t>(
          std::max(0.0, std::floor(jump.at - BandLimitedStep::kHalfWidth) + 1));
      const auto last = static_cast<std::ptrdiff_t>(std::min(
          static_cast<double>(count) - 1, std::ceil(jump.at + BandLimitedStep::kHalfWidth) - 1));
      for (std::ptrdiff_t m = first; m <= last; ++m) {
        wave[static_cast<std::size_t>(m)] +=
            jump.size * step.residual(static_cast<double>(m) - jump.at);
      }
    }
    for (std::size_t i = 0; i < count; ++i, ++at) {
      const double level =
          effect.volume * ramp(i, count, edge, edge) * ramp(at, total, attack, release);
      samples[at] = static_cast<float>(wave[i] * level);
    }
  }
  // A band-limited jump rings past the levels it joins: an effect that would pass its
  // volume that way is scaled down to it, so the volume stays its peak.
  float peak = 0;
  for (float s : samples) peak = std::max(peak, std::fabs(s));
  if (peak > effect.volume) {
    const float scale = effect.volume / peak;
    for (float& s : samples) s *= scale;
  }
  return samples;
}

const Effect* find_effect(std::span<const Effect> table, const GameSound& sound) {
  const Effect* any_set = nullptr;
  for (const Effect& effect : table) {
    if (effect.event != sound.event) continue;
    if (effect.set == sound.set) return &effect;
    if (effect.set == 0 && !any_set) any_set = &effect;
  }
  return any_set;
}

EffectBank::EffectBank(std::span<const Effect> table, int sample_rate)
    : table_(table), sample_rate_(sample_rate) {
  const BandLimitedStep step(sample_rate);
  rendered_.reserve(table.size());
  for (const Effect& effect : table) rendered_.push_back(render_effect(effect, sample_rate, step));
}

const std::vector<float>* EffectBank::find(const GameSound& sound) const {
  const Effect* effect = find_effect(table_, sound);
  return effect ? &rendered_[static_cast<std::size_t>(effect - table_.data())] : nullptr;
}

}  // namespace qm
