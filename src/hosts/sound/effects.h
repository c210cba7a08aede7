// The game's sound effects as a table of short tones, and their synthesis into samples.
// Plain C++ without any audio library, so every host that sounds the game (the window, the
// browser) plays the same table. The table itself is in effect_table.cpp.
#pragma once

#include <span>
#include <vector>

#include "services/sound_events.h"

namespace qm {

// What a tone sounds like, after the PC speaker and the first sound cards.
enum class Wave {
  Square,  // half high, half low
  Pulse,   // a quarter high: thinner, nasal
  Noise,   // a fresh random level at the tone's pitch, as a noise channel's clock
};

// One tone of an effect; the tones of an effect play one after another.
struct Tone {
  Wave wave = Wave::Square;
  float start_hz = 0;  // pitch at the start; 0 for a rest
  float end_hz = 0;    // pitch at the end: a sweep when it differs from start_hz
  int ms = 0;          // length
};

struct Effect {
  SoundEvent event = SoundEvent::RoomEntered;
  int set = 0;         // the key set this row is for; 0: every set
  float volume = 0;    // peak level, a share of full scale
  int attack_ms = 0;   // rise from silence at the start
  int release_ms = 0;  // fall to silence at the end
  std::vector<Tone> tones;
};

// The table, one row per event (per key set for keys and doors).
std::span<const Effect> effect_table();

// The row that sounds this event: the one for its set, else the one for every set.
const Effect* find_effect(std::span<const Effect> table, const GameSound& sound);

// Length of an effect in milliseconds.
int effect_ms(const Effect& effect);

class BandLimitedStep;

// The effect as mono samples at sample_rate (levels -1..1); starts and ends in silence.
// Every jump of a wave is band-limited, so nothing sounds from 16 kHz up (nor folds back
// from above half the rate).
std::vector<float> render_effect(const Effect& effect, int sample_rate);
// The same with the step made once for sample_rate, for rendering many effects.
std::vector<float> render_effect(const Effect& effect, int sample_rate,
                                 const BandLimitedStep& step);

// Every effect of a table rendered once, at start, for one sample rate. The table must
// outlive the bank.
class EffectBank {
 public:
  EffectBank(std::span<const Effect> table, int sample_rate);
  // The samples of this event, or nullptr when the table has no row for it.
  const std::vector<float>* find(const GameSound& sound) const;
  int sample_rate() const { return sample_rate_; }

 private:
  std::span<const Effect> table_;
  std::vector<std::vector<float>> rendered_;  // in the table's order
  int sample_rate_;
};

}  // namespace qm
