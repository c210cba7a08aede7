// The pictures and the labyrinth that ship: each picture fits its slot and every place the
// game puts it, walls leave no gap for a probe, keys and doors match their sets, colours keep
// the exclusive-or drawing clean; the rooms' openings meet, the map's edge is closed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "game/sprite_catalogue.h"
#include "level_map/level_map.h"
#include "level_map/tile_legend.h"
#include "services/indexed_png.h"
#include "sprite_encode/sprite_encode.h"

namespace qm {
namespace {

// Checks the assets as they ship, without running the game or the qmz program. The first group of
// tests loads PNGs by the file names of the sprite catalogue and compares size and colours with
// the screen places and drawing rules written down here. The second group parses the labyrinth's
// text once for the whole suite and then only reads it, cell by cell, through at(). Coordinates
// and distances are spelled out in the tests, so moving a picture or changing the start room means
// changing them too.
const std::string kAssets = QM_ASSETS_DIR;

IndexedImage picture(std::string_view file_name) {
  // Cuts at the first dot, so tankn.001 and title1.123 are read from tankn.png and title1.png.
  const std::string stem(file_name.substr(0, file_name.find('.')));
  IndexedImage image;
  std::string error;
  // Does not stop the test: after a failed read the caller goes on with whatever the image holds.
  EXPECT_TRUE(read_indexed_png(kAssets + "/sprites/" + stem + ".png", image, error)) << error;
  return image;
}

std::uint8_t pixel(const IndexedImage& image, int x, int y) {
  // The coordinates are not checked; callers stay within the picture or assert its size first.
  return image.pixels[static_cast<std::size_t>(y) * image.width + x];
}

std::set<int> colours(const IndexedImage& image) {
  return {image.pixels.begin(), image.pixels.end()};
}

int commonest_colour(const IndexedImage& image) {
  // One counter for each of the 16 colours, so an index above 15 must not occur. Colour 0 is left
  // out, or a black background would win; on a tie the lowest colour is returned, and a wholly
  // black picture gives 0.
  std::array<int, 16> count{};
  for (auto p : image.pixels)
    if (p) ++count[p];
  return static_cast<int>(std::max_element(count.begin(), count.end()) - count.begin());
}

TEST(ShippedPictures, EveryOneFitsItsSlotAndSurvivesTheRoundTrip) {
  for (const auto& slot : sprite_slots()) {
    SCOPED_TRACE(std::string(slot.file_name));
    const IndexedImage image = picture(slot.file_name);
    std::vector<std::uint8_t> file;
    std::string error;
    // Encodes against the capacity of the picture's own slot, so a picture that has grown too
    // large fails here with its name.
    ASSERT_TRUE(encode_sprite_file(image, slot.capacity, file, error)) << error;
    IndexedImage back;
    ASSERT_TRUE(decode_sprite_file(file.data(), file.size(), back, error)) << error;
    EXPECT_EQ(back.pixels, image.pixels);
  }
}

// Every place the game puts each picture, and what must stay clear of it.
struct Place {
  std::string_view file_name;
  int x, y;           // the corner where it is put
  int right, bottom;  // the picture must end at or before these pixels
};

TEST(ShippedPictures, LieWithinEveryPlaceTheyArePut) {
  // One picture can have several places with different room around it, so each place is an entry
  // of its own and the tightest one decides.
  std::vector<Place> places;
  for (const char* cell :
       {"key01.001", "key02.001", "key03.001", "key04.001", "door_y.001", "door_m.001",
        "door_g.001", "door_p.001", "hwall01.001", "vwall01.001", "hwall02.001", "vwall02.001",
        "sqwall01.001", "sqwall02.001", "sqwall03.001", "sqwall04.001", "exit01.001"})
    places.push_back({cell, 20, 15, 69, 64});  // one 50-pixel cell, not into the next
  for (const char* tank : {"tankn.001", "tanke.001", "tanks.001", "tankw.001", "tbot02.001"})
    places.push_back({tank, 75, 70, 115, 110});         // the probes' 41 x 41 square
  places.push_back({"tbot02.001", 130, 55, 319, 199});  // lose screen, 320 x 200
  places.push_back({"tankn.001", 130, 55, 319, 199});   // win screen
  places.push_back({"border01.001", 620, 465, 639, 479});
  places.push_back({"energy01.001", 220, 463, 502, 479});  // short of the key slots
  places.push_back({"qmzkeys1.001", 250, 180, 639, 479});  // room 55
  places.push_back({"qmzkeys1.001", 250, 230, 449, 319});  // story: left of the orb, above
                                                           // the warning rows
  places.push_back({"tanke.001", 130, 240, 249, 319});     // story: left of the legend
  places.push_back({"title1.123", 135, 105, 621, 220});    // above title2, in the field
  places.push_back({"title2.123", 135, 221, 621, 399});    // above the title's text
  places.push_back({"menu01.123", 220, 140, 621, 461});
  for (const auto& place : places) {
    SCOPED_TRACE(std::string(place.file_name) + " at " + std::to_string(place.x) + ", " +
                 std::to_string(place.y));
    const IndexedImage image = picture(place.file_name);
    // The limits are inclusive, hence the - 1: a picture 50 wide put at x = 20 ends at 69, just
    // within its cell.
    EXPECT_LE(place.x + image.width - 1, place.right);
    EXPECT_LE(place.y + image.height - 1, place.bottom);
  }
}

TEST(ShippedPictures, StatusPictureCoversTheStrengthBarWithBlack) {
  const IndexedImage energy = picture("energy01.001");
  // With its corner at (220, 463), the picture must be at least 190 wide and 11 high to reach
  // (409, 473). Asserting this first keeps the pixel reads below inside the image.
  ASSERT_GE(220 + energy.width - 1, 409);
  ASSERT_GE(463 + energy.height - 1, 473);
  // Screen coordinates of the bar; less the corner they are columns 66 to 189 and rows 4 to 10 of
  // the picture.
  for (int y = 467; y <= 473; ++y)
    for (int x = 286; x <= 409; ++x)
      ASSERT_EQ(pixel(energy, x - 220, y - 463), 0) << x << ", " << y;
}

TEST(ShippedPictures, WallsAndDoorsFillTheirCellToTheEdges) {
  for (const char* name :
       {"hwall01.001", "vwall01.001", "hwall02.001", "vwall02.001", "sqwall01.001", "sqwall02.001",
        "sqwall03.001", "sqwall04.001", "door_g.001", "door_m.001", "door_p.001", "door_y.001"}) {
    SCOPED_TRACE(name);
    const IndexedImage image = picture(name);
    ASSERT_EQ(image.width, 50);
    ASSERT_EQ(image.height, 50);
    // Stricter than the edges alone: not one pixel of a wall or door may be colour 0, anywhere in
    // the cell.
    EXPECT_EQ(std::count(image.pixels.begin(), image.pixels.end(), 0), 0);
  }
}

TEST(ShippedPictures, OrbAndTankLeaveNoTracesWhenDrawnOverEachOtherOrOverWalls) {
  // Moving pictures are drawn with or and taken off with exclusive or: what is under one
  // keeps only the bits the picture does not have.
  int orb_bits = 0;
  // Collects each bit that some colour of the orb uses. A shared bit is lost on removal: orb 5
  // over wall 6 gives 7, and 7 ^ 5 leaves 2. With no bit in common, orb 8 over wall 6 gives 14,
  // and 14 ^ 8 gives back 6.
  for (int c : colours(picture("tbot02.001"))) orb_bits |= c;
  for (const char* tank : {"tankn.001", "tanke.001", "tanks.001", "tankw.001"})
    for (int c : colours(picture(tank))) EXPECT_EQ(c & orb_bits, 0) << tank << " colour " << c;
  for (const char* wall : {"hwall01.001", "vwall01.001", "hwall02.001", "vwall02.001",
                           "sqwall01.001", "sqwall02.001", "sqwall03.001", "sqwall04.001"})
    for (int c : colours(picture(wall))) EXPECT_EQ(c & orb_bits, 0) << wall << " colour " << c;
}

TEST(ShippedPictures, TankFacingsAreOneTankTurned) {
  const IndexedImage north = picture("tankn.001");
  // Turns are clockwise, counted from north: one gives east, two south, three west.
  const std::map<std::string_view, int> quarter_turns = {
      {"tanke.001", 1}, {"tanks.001", 2}, {"tankw.001", 3}};
  for (const auto& [name, turns] : quarter_turns) {
    IndexedImage turned = north;
    for (int t = 0; t < turns; ++t) {
      // Width and height change places. A pixel (x, y) goes to row x and column height - 1 - y, so
      // in a 41 x 41 picture the top middle (20, 0) lands at (40, 20), the middle of the right
      // edge.
      IndexedImage next{turned.height, turned.width,
                        std::vector<std::uint8_t>(turned.pixels.size())};
      for (int y = 0; y < turned.height; ++y)
        for (int x = 0; x < turned.width; ++x)
          next.pixels[static_cast<std::size_t>(x) * next.width + (turned.height - 1 - y)] =
              pixel(turned, x, y);
      turned = next;
    }
    EXPECT_EQ(picture(name).pixels, turned.pixels) << name;
  }
}

TEST(ShippedPictures, KeysAndDoorsWearTheirSetsStatusBarColour) {
  struct Set {
    const char* key;
    const char* door;
    int colour;
  };
  // The pairs follow the game's sets and not the order of the numbers: key02 opens the list with
  // door_g, and key01 belongs to door_p.
  for (const Set& set : {Set{"key02.001", "door_g.001", 10}, Set{"key03.001", "door_m.001", 11},
                         Set{"key01.001", "door_p.001", 13}, Set{"key04.001", "door_y.001", 14}}) {
    // Colour 0 does not count, so a small key on a black cell is still judged by its own colour.
    EXPECT_EQ(commonest_colour(picture(set.key)), set.colour) << set.key;
    EXPECT_EQ(commonest_colour(picture(set.door)), set.colour) << set.door;
  }
}

TEST(ShippedPictures, ExitLooksLikeNoWall) {
  std::set<int> wall_colours;
  for (const char* wall : {"hwall01.001", "vwall01.001", "hwall02.001", "vwall02.001",
                           "sqwall01.001", "sqwall02.001", "sqwall03.001", "sqwall04.001"})
    for (int c : colours(picture(wall))) wall_colours.insert(c);
  // Only the exit's main colour has to be missing from the walls; its other colours may occur in
  // them.
  const int exit_colour = commonest_colour(picture("exit01.001"));
  EXPECT_FALSE(wall_colours.count(exit_colour)) << "colour " << exit_colour;
}

// --- the labyrinth ---------------------------------------------------------------------------

class ShippedLabyrinth : public ::testing::Test {
 protected:
  // Runs once before the suite's tests, which share the result and must not change it. The raw
  // text is kept beside the codes for the comparison with the canonical form.
  static void SetUpTestSuite() {
    std::ifstream in(kAssets + "/levels/labyrinth.txt", std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    text_ = buffer.str();
    std::string error;
    ASSERT_TRUE(parse_level_map(text_, levels_, error)) << error;
  }
  // Room, row and column all count from 1, as in the map's text.
  static std::int16_t at(int room, int row, int column) {
    return levels_.codes[level_record_index(room, row, column)];
  }
  // Doors, keys and the exit are no walls here, so on the map's outer edge they do not count as
  // closed.
  static bool wall(std::int16_t code) {
    return code == SqWall01 || code == SqWall02 || code == SqWall03 || code == SqWall04 ||
           code == HWall01 || code == VWall01 || code == HWall02 || code == VWall02;
  }
  static std::string text_;
  static LevelCodes levels_;
};
std::string ShippedLabyrinth::text_;
LevelCodes ShippedLabyrinth::levels_;

TEST_F(ShippedLabyrinth, IsAWholeFileInTheCanonicalText) {
  EXPECT_EQ(levels_.length, kLevelsFileBytes);
  // Writes the parsed codes out again and wants the same text byte for byte, so an edit by hand
  // must keep the exact layout that level_map_text produces.
  EXPECT_EQ(level_map_text(levels_), text_);
  for (auto code : levels_.codes) EXPECT_TRUE(tile_symbol(code).has_value()) << code;
}

TEST_F(ShippedLabyrinth, OpeningsMeetTheirNeighboursAndTheMapEdgeIsClosed) {
  for (int room = 1; room <= kRoomCount; ++room) {
    const int map_row = (room - 1) / 10;
    const int map_col = (room - 1) % 10;
    for (int row = 1; row <= kGridRows; ++row) {
      // Tells the last room of a map row apart, since room + 1 would be the first of the next row,
      // or room 101 after the last.
      if (map_col == 9) {
        EXPECT_TRUE(wall(at(room, row, 12))) << "room " << room << " east, row " << row;
      } else {
        // Each border is compared once, from its western room: column 12 here against column 1 of
        // the next room. Only empty or not empty has to agree, so a wall may meet some other
        // filled cell.
        EXPECT_EQ(at(room, row, 12) == Empty, at(room + 1, row, 1) == Empty)
            << "rooms " << room << " and " << room + 1 << ", row " << row;
      }
      if (map_col == 0) {
        EXPECT_TRUE(wall(at(room, row, 1))) << "room " << room << " west";
      }
    }
    for (int column = 1; column <= kGridColumns; ++column) {
      if (map_row == 9) {
        EXPECT_TRUE(wall(at(room, 9, column))) << "room " << room << " south, col " << column;
      } else {
        // The same from the northern room, whose row 9 meets row 1 of the room ten numbers on.
        EXPECT_EQ(at(room, 9, column) == Empty, at(room + 10, 1, column) == Empty)
            << "rooms " << room << " and " << room + 10 << ", column " << column;
      }
      if (map_row == 0) {
        EXPECT_TRUE(wall(at(room, 1, column))) << "room " << room << " north";
      }
    }
  }
}

TEST_F(ShippedLabyrinth, OpeningsBetweenRoomsAreWideEnoughToDriveThrough) {
  // An opening is a run of empty edge cells; the tank (41 pixels and its probes) needs two.
  for (int room = 1; room <= kRoomCount; ++room) {
    int run = 0;
    // Goes one row past the grid, where open is false without reading a cell, so that a run
    // reaching the last row is judged too. With rows 8 and 9 empty, the run of 2 is checked at row
    // 10.
    for (int row = 1; row <= kGridRows + 1; ++row) {
      const bool open = row <= kGridRows && at(room, row, 12) == Empty;
      if (!open && run > 0) {
        EXPECT_GE(run, 2) << "room " << room << " east, above row " << row;
      }
      run = open ? run + 1 : 0;
    }
    run = 0;
    // Only the east and south sides are walked; the test before this one has each opening match on
    // the other side.
    for (int column = 1; column <= kGridColumns + 1; ++column) {
      const bool open = column <= kGridColumns && at(room, 9, column) == Empty;
      if (!open && run > 0) {
        EXPECT_GE(run, 2) << "room " << room << " south, before " << column;
      }
      run = open ? run + 1 : 0;
    }
  }
}

TEST_F(ShippedLabyrinth, HoldsOneKeyOfEachSetItsDoorsAndTheExit) {
  std::map<std::int16_t, std::vector<int>> rooms_with;
  for (int room = 1; room <= kRoomCount; ++room)
    for (int row = 1; row <= kGridRows; ++row)
      for (int column = 1; column <= kGridColumns; ++column)
        rooms_with[at(room, row, column)].push_back(room);
  for (auto key : {Key01, Key02, Key03, Key04}) EXPECT_EQ(rooms_with[key].size(), 1u) << key;
  for (auto door : {DoorG, DoorM, DoorP, DoorY}) EXPECT_FALSE(rooms_with[door].empty()) << door;
  EXPECT_EQ(rooms_with[Exit].size(), 1u);
  // The exit lies far from the start (room 55): at least six rooms away across the map.
  const int exit_room = rooms_with[Exit].front();
  // Room 55 lies in map row 5 and column 4, counted from 0. The distance is rows plus columns: an
  // exit in room 100 would be 4 + 5 = 9 away.
  const int distance = std::abs((exit_room - 1) / 10 - 5) + std::abs((exit_room - 1) % 10 - 4);
  EXPECT_GE(distance, 6);
  // The keys lie far apart: no two within three rooms of each other.
  const int keys[] = {rooms_with[Key02][0], rooms_with[Key03][0], rooms_with[Key01][0],
                      rooms_with[Key04][0]};
  for (int a : keys) {
    for (int b : keys) {
      if (a == b) continue;
      // Again rows plus columns: keys in rooms 11 and 14 are 3 apart and fail, in rooms 11 and 15
      // they are 4 apart and pass.
      EXPECT_GE(std::abs((a - 1) / 10 - (b - 1) / 10) + std::abs((a - 1) % 10 - (b - 1) % 10), 4)
          << "keys in rooms " << a << " and " << b;
    }
  }
}

TEST_F(ShippedLabyrinth, EveryRoomIsBuiltAndManyAreGuarded) {
  int guarded = 0;
  for (int room = 1; room <= kRoomCount; ++room) {
    int inner_walls = 0;
    int orbs = 0;
    for (int row = 1; row <= kGridRows; ++row)
      for (int column = 1; column <= kGridColumns; ++column) {
        const auto code = at(room, row, column);
        // Leaves out the outer ring of cells, which the tests of the openings look after.
        const bool inner = row > 1 && row < kGridRows && column > 1 && column < kGridColumns;
        // Counts whatever stands in the cell except an orb, so a key or a door inside the room is
        // enough.
        if (inner && code != Empty && code != OrbStart) ++inner_walls;
        if (code == OrbStart) ++orbs;
      }
    EXPECT_GT(inner_walls, 0) << "room " << room << " has nothing inside its walls";
    EXPECT_LE(orbs, 1) << "room " << room;
    // With at most one orb in a room, the sum of orbs is also the number of guarded rooms.
    guarded += orbs;
  }
  EXPECT_GE(guarded, 30);
}

TEST_F(ShippedLabyrinth, StartRoomLetsTheTankGoAndKeepsTheLegendsPlaceFree) {
  // The new game starts at (75, 70), cell (2, 2), driving south; nothing may stand in its
  // column for a few cells, nor under the legend put at (250, 180)..(449, 269).
  for (int row = 2; row <= 5; ++row) EXPECT_EQ(at(55, row, 2), Empty) << "row " << row;
  // Columns 2 to 4 of the tank's row, so there is a way out to the east as well.
  for (int column = 1; column <= 3; ++column) EXPECT_EQ(at(55, 2, column + 1), Empty);
  // The legend's corners in cells: (250 - 20) / 50 + 1 = 5 and (180 - 15) / 50 + 1 = 4 at the top
  // left, (449 - 20) / 50 + 1 = 9 and (269 - 15) / 50 + 1 = 6 at the bottom right.
  for (int row = 4; row <= 6; ++row)
    for (int column = 5; column <= 9; ++column)
      EXPECT_EQ(at(55, row, column), Empty) << "row " << row << ", column " << column;
  // No orb may start anywhere in this room, not even away from the tank's path.
  for (int row = 1; row <= kGridRows; ++row)
    for (int column = 1; column <= kGridColumns; ++column) EXPECT_NE(at(55, row, column), OrbStart);
}

}  // namespace
}  // namespace qm
