// Small random labyrinths for judging the level check: a few rooms round the start room,
// walled off from the rest of the map (every other room is wall), each of them walled,
// emptied, scattered with walls or cut by corridors; the edges between them opened,
// half-opened (open on one side only) or walled; cells punched at seams and corners; and the
// exit, keys, doors and orb starts anywhere, on edges and corners too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "level_map/level_map.h"

namespace qm::level_check {

// Open floor is what makes a search long, the plain one above all: the shares of rooms
// emptied, walled with an open inside, and walled with walls scattered inside; the others are
// wall cut by two corridors.
struct RandomLabyrinthShape {
  int most_rooms = 3;  // rooms besides the start room
  double emptied = 0.15;
  double walled = 0.2;
  double scattered = 0.3;
  double wall_density = 0.3;  // of the scattered walls
  int corridor_cells = 24;    // floor cells of each corridor walk, at most
};

// What the test suite judges by the thousand: small rooms of corridors and dense walls.
inline constexpr RandomLabyrinthShape kSmallLabyrinths = {2, 0.0, 0.0, 0.25, 0.75, 7};

struct RandomLabyrinth {
  LevelCodes levels;
  std::vector<int> rooms;  // the rooms laid out; every other room is wall
};

RandomLabyrinth random_labyrinth(std::uint64_t seed, const RandomLabyrinthShape& shape = {});

// The rooms laid out, as the text map's rows ("room 55" and nine rows of twelve cells each),
// for a fixture.
std::string rooms_text(const RandomLabyrinth& labyrinth);

}  // namespace qm::level_check
