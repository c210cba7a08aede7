// The sound of every game event: the one file to edit to change how the game sounds.
// Columns: event, key set (0: every set), volume (share of full scale), attack and release
// in ms, then the tones in order: {wave, start Hz, end Hz, ms}. A start of 0 Hz is a rest;
// an end pitch other than the start sweeps. Effects stay within 400 ms, the win and loss
// tunes within 2 s, and volumes at 0.25 or less, so that four effects at once stay clear of
// full scale (effect_table_test checks all three).
#include "hosts/sound/effects.h"

namespace qm {

namespace {

using E = SoundEvent;
constexpr Wave square = Wave::Square;
constexpr Wave pulse = Wave::Pulse;
constexpr Wave noise = Wave::Noise;

const std::vector<Effect>& table() {
  // clang-format off
  static const std::vector<Effect> effects = {
    // event          set  volume attack release  tones {wave, start Hz, end Hz, ms}

    // A key: a rising arpeggio, higher for each key set.
    {E::KeyTaken,     1, 0.20f,  2,  30, {{square,  523,  523,  50}, {square,  659,  659, 50},
                                          {square,  784,  784,  50}, {square, 1047, 1047, 120}}},
    {E::KeyTaken,     2, 0.20f,  2,  30, {{square,  587,  587,  50}, {square,  740,  740, 50},
                                          {square,  880,  880,  50}, {square, 1175, 1175, 120}}},
    {E::KeyTaken,     3, 0.20f,  2,  30, {{square,  659,  659,  50}, {square,  831,  831, 50},
                                          {square,  988,  988,  50}, {square, 1319, 1319, 120}}},
    {E::KeyTaken,     4, 0.20f,  2,  30, {{square,  698,  698,  50}, {square,  880,  880, 50},
                                          {square, 1047, 1047,  50}, {square, 1397, 1397, 120}}},

    // A door: the scrape of its bolt, then a sweep up as it swings.
    {E::DoorOpened,   1, 0.18f,  2,  40, {{noise,  2500,  600,  60}, {pulse,  131,  262, 200}}},
    {E::DoorOpened,   2, 0.18f,  2,  40, {{noise,  2500,  600,  60}, {pulse,  147,  294, 200}}},
    {E::DoorOpened,   3, 0.18f,  2,  40, {{noise,  2500,  600,  60}, {pulse,  165,  330, 200}}},
    {E::DoorOpened,   4, 0.18f,  2,  40, {{noise,  2500,  600,  60}, {pulse,  175,  349, 200}}},

    // The orb's strike: a crash of noise falling into a low thud.
    {E::OrbStrike,    0, 0.25f,  1,  80, {{noise,  6000,  800, 180}, {square,  140,   55, 200}}},

    // A room entered: a quiet blip.
    {E::RoomEntered, 0, 0.10f,  2,  15, {{pulse,  330,  660,  40}, {pulse,     0,    0,  20},
                                          {pulse,  660,  660,  40}}},

    // The win: a fanfare.
    {E::Win,          0, 0.20f,  2, 200, {{square,  523,  523, 120}, {square,  659,  659, 120},
                                          {square,  784,  784, 120}, {square, 1047, 1047, 240},
                                          {square,    0,    0,  60}, {square,  784,  784, 120},
                                          {square, 1047, 1047, 600}}},

    // The loss: three falling steps and a long slide down.
    {E::Loss,         0, 0.20f,  2, 300, {{square,  392,  392, 300}, {square,  370,  370, 300},
                                          {square,  349,  349, 300}, {square,  330,  110, 800}}},

    // A game saved: two beeps, the second higher.
    {E::GameSaved,    0, 0.15f,  2,  20, {{square,  880,  880,  70}, {square,    0,    0,  40},
                                          {square, 1175, 1175, 110}}},

    // The fatal error report: a low buzz, falling.
    {E::FatalReport, 0, 0.20f,  2,  60, {{pulse,  160,   90, 350}}},
  };
  // clang-format on
  return effects;
}

}  // namespace

std::span<const Effect> effect_table() {
  return table();
}

}  // namespace qm
