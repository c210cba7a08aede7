// The sound of every game event: the one file to edit to change how the game sounds.
// Columns: event, key set (0: every set), volume (share of full scale), attack and release
// in ms, then the tones in order: {wave, start Hz, end Hz, ms}. A start of 0 Hz is a rest;
// an end pitch other than the start sweeps. Effects stay within 400 ms, the win and loss
// tunes within 2 s, and volumes at 0.25 or less, so that four effects at once stay clear of
// full scale (effect_table_test checks all three).
#include "hosts/sound/effects.h"

namespace qm {

namespace {

using W = Wave;
using E = SoundEvent;

const std::vector<Effect>& table() {
  static const std::vector<Effect> effects = {
      // A key: a rising arpeggio, higher for each key set.
      {E::key_taken,
       1,
       0.20f,
       2,
       30,
       {{W::square, 523, 523, 50},
        {W::square, 659, 659, 50},
        {W::square, 784, 784, 50},
        {W::square, 1047, 1047, 120}}},
      {E::key_taken,
       2,
       0.20f,
       2,
       30,
       {{W::square, 587, 587, 50},
        {W::square, 740, 740, 50},
        {W::square, 880, 880, 50},
        {W::square, 1175, 1175, 120}}},
      {E::key_taken,
       3,
       0.20f,
       2,
       30,
       {{W::square, 659, 659, 50},
        {W::square, 831, 831, 50},
        {W::square, 988, 988, 50},
        {W::square, 1319, 1319, 120}}},
      {E::key_taken,
       4,
       0.20f,
       2,
       30,
       {{W::square, 698, 698, 50},
        {W::square, 880, 880, 50},
        {W::square, 1047, 1047, 50},
        {W::square, 1397, 1397, 120}}},
      // A door: the scrape of its bolt, then a sweep up as it swings.
      {E::door_opened, 1, 0.18f, 2, 40, {{W::noise, 2500, 600, 60}, {W::pulse, 131, 262, 200}}},
      {E::door_opened, 2, 0.18f, 2, 40, {{W::noise, 2500, 600, 60}, {W::pulse, 147, 294, 200}}},
      {E::door_opened, 3, 0.18f, 2, 40, {{W::noise, 2500, 600, 60}, {W::pulse, 165, 330, 200}}},
      {E::door_opened, 4, 0.18f, 2, 40, {{W::noise, 2500, 600, 60}, {W::pulse, 175, 349, 200}}},
      // The orb's strike: a crash of noise falling into a low thud.
      {E::orb_strike, 0, 0.25f, 1, 80, {{W::noise, 6000, 800, 180}, {W::square, 140, 55, 200}}},
      // A room entered: a quiet blip.
      {E::room_entered,
       0,
       0.10f,
       2,
       15,
       {{W::pulse, 330, 660, 40}, {W::pulse, 0, 0, 20}, {W::pulse, 660, 660, 40}}},
      // The win: a fanfare.
      {E::win,
       0,
       0.20f,
       2,
       200,
       {{W::square, 523, 523, 120},
        {W::square, 659, 659, 120},
        {W::square, 784, 784, 120},
        {W::square, 1047, 1047, 240},
        {W::square, 0, 0, 60},
        {W::square, 784, 784, 120},
        {W::square, 1047, 1047, 600}}},
      // The loss: three falling steps and a long slide down.
      {E::loss,
       0,
       0.20f,
       2,
       300,
       {{W::square, 392, 392, 300},
        {W::square, 370, 370, 300},
        {W::square, 349, 349, 300},
        {W::square, 330, 110, 800}}},
      // A game saved: two beeps, the second higher.
      {E::game_saved,
       0,
       0.15f,
       2,
       20,
       {{W::square, 880, 880, 70}, {W::square, 0, 0, 40}, {W::square, 1175, 1175, 110}}},
      // The fatal error report: a low buzz, falling.
      {E::fatal_report, 0, 0.20f, 2, 60, {{W::pulse, 160, 90, 350}}},
  };
  return effects;
}

}  // namespace

std::span<const Effect> effect_table() {
  return table();
}

}  // namespace qm
