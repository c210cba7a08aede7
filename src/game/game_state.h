// The one record of game variables that every game operation reads and writes.
#pragma once

#include <array>
#include <string>

namespace qm {

// Facings and headings share their values: 1 north, 2 south, 3 west, 4 east.
enum class Direction { North = 1, South = 2, West = 3, East = 4 };

struct GameState {
  // Every number is single precision holding a whole value, compared exactly.
  float room = 0;
  float tank_x = 0;
  float tank_y = 0;
  float tank_facing = 0;  // 1..4 as Direction; 9 = not moved yet
  float prev_tank_x = 0;
  float prev_tank_y = 0;
  float tank_row = 0;
  float tank_col = 0;
  float strength = 0;
  std::array<float, 5> key_state{};  // [1]..[4]; 1 not found, 2 carried, 3 used
  float orb_x = 0;
  float orb_y = 0;        // 0: the room has no live orb
  float orb_heading = 0;  // 1..4 as Direction; 5 idle; 6 has struck the tank
  float orb_state = 0;    // 11 active, 99 destroyed, 0 none
  float orb_row = 0;
  float orb_col = 0;
  float game_event = 0;  // 0 nothing, 1 room left, 3 strength out
  float show_debug = 0;
  float speed_mode = 0;  // 1 normal, 2 slow
  std::string ext_prefix;
  std::string move_command;
  std::string key_read;
  std::string command;

  bool operator==(const GameState&) const = default;
};

// The codes the record's numbers hold beyond the four directions. The record keeps them as
// game numbers, so they are floats too.
inline constexpr float kNotMoved = 9;       // tank_facing before the first move
inline constexpr float kOrbIdle = 5;        // orb_heading: waiting for its first step
inline constexpr float kOrbHasStruck = 6;   // orb_heading: struck the tank this pass
inline constexpr float kOrbActive = 11;     // orb_state
inline constexpr float kOrbDestroyed = 99;  // orb_state
inline constexpr float kEventNone = 0;      // game_event
inline constexpr float kEventRoomLeft = 1;
inline constexpr float kEventStrengthOut = 3;
inline constexpr float kSpeedNormal = 1;  // speed_mode
inline constexpr float kSpeedSlow = 2;
inline constexpr float kKeyNotFound = 1;  // key_state
inline constexpr float kKeyCarried = 2;
inline constexpr float kKeyUsed = 3;

// The values of a new game: room 55, the tank at its start, no keys, full strength.
void set_new_game_values(GameState& s);
// The values every game starts with, new or restored, before its first room.
void set_game_start_values(GameState& s);

// Game numbers to table indices, pixels and record numbers: nearest, ties to even.
int to_index(float value);

}  // namespace qm
