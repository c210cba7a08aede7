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
// A noise level held at random for a while carries a slow wander, heard as a thump: noise
// tones lose what lies below this.
constexpr double kNoiseHighPassHz = 150.0;
// Below this a speaker only thumps; the fades of a low tone leave some there too, so every
// tone loses it.
constexpr double kEffectHighPassHz = 40.0;

// A second-order Butterworth high-pass run forward and then backward over the block: no
// shift in time, twice the slope, and nothing rings past the block's ends.
void high_pass(std::vector<double>& wave, double hz, int sample_rate) {
  const double w = 2 * 3.14159265358979323846 * hz / sample_rate;
  const double alpha = std::sin(w) / std::sqrt(2.0);
  const double cos_w = std::cos(w);
  const double a0 = 1 + alpha;
  const double b0 = (1 + cos_w) / 2 / a0;
  const double b1 = -(1 + cos_w) / a0;
  const double b2 = b0;
  const double a1 = -2 * cos_w / a0;
  const double a2 = (1 - alpha) / a0;
  auto run = [&](auto first, auto last) {
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (auto it = first; it != last; ++it) {
      const double x = *it;
      const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
      x2 = x1;
      x1 = x;
      y2 = y1;
      y1 = y;
      *it = y;
    }
  };
  run(wave.begin(), wave.end());
  run(wave.rbegin(), wave.rend());
}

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

// The same as a raised cosine, for the short fades at a tone's ends: a straight ramp's
// corners there spread a tone's top partials past the band at low rates.
double smooth_ramp(std::size_t index, std::size_t count, std::size_t rise, std::size_t fall) {
  return 0.5 - 0.5 * std::cos(3.14159265358979323846 * ramp(index, count, rise, fall));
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
    if (tone.wave == Wave::Noise) high_pass(wave, kNoiseHighPassHz, sample_rate);
    for (std::size_t i = 0; i < count; ++i) {
      wave[i] *=
          effect.volume * smooth_ramp(i, count, edge, edge) * ramp(at + i, total, attack, release);
    }
    // The filter reaches a little past the fades: the tone's ends are faded once more, so
    // it still starts and ends in silence and a rest stays silent.
    high_pass(wave, kEffectHighPassHz, sample_rate);
    for (std::size_t i = 0; i < count; ++i, ++at) {
      samples[at] = static_cast<float>(wave[i] * smooth_ramp(i, count, edge, edge));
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
