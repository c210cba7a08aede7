// Crossing the edges of the play area, the refused moves at the map's outer edges, the
// room-55 picture and the debug readout.
#include <gtest/gtest.h>

#include "play/room_edges.h"
#include "play/tank.h"
#include "play/tank_pictures.h"
#include "support/world.h"

namespace qm::test {
namespace {

// Checks what one call of check_room_edges does to a tank near the border of the play area:
// whether it crosses, where it arrives and what happens to the pictures. A table of cases drives
// one parameterised test through crossings, refusals and corners, and the single tests after it
// reuse its fixture. Pictures are put with XOR, so the same erase_tank call draws the tank on a
// black screen and removes it where it already stands.
struct EdgeCase {
  const char* name;
  float room;
  float x;
  float y;
  float new_room;  // the room itself when refused
  float new_x;
  float new_y;
  // Crossings expected from the one call: 0 when refused, 2 when a corner crosses both ways.
  int moves;
};

// GoogleTest finds this by argument-dependent lookup and prints the name where it would otherwise
// dump the bytes of the struct.
void PrintTo(const EdgeCase& c, std::ostream* os) {
  *os << c.name;
}

class Edges : public ::testing::TestWithParam<EdgeCase> {
 protected:
  void SetUp() override {
    w.set_up_new_game();
    // The XOR pictures need a black background to show in their own colours.
    w.game.svc.screen.clear_screen();
  }
  World w{Pictures::Solid};
  // Bound to a part of w, so w has to be declared first.
  GameState& s = w.game.state;
};

TEST_P(Edges, CrossOrRefuse) {
  const EdgeCase c = GetParam();
  s.room = c.room;
  s.tank_x = c.x;
  s.tank_y = c.y;
  s.tank_facing = 3;
  erase_tank(w.game);  // draws the tank where it stands
  const int x = static_cast<int>(c.x), y = static_cast<int>(c.y);

  check_room_edges(w.game);

  EXPECT_EQ(s.room, c.new_room);
  EXPECT_EQ(s.tank_x, c.new_x);
  EXPECT_EQ(s.tank_y, c.new_y);
  // A flag, not a count: the two moves of a corner still leave 1.
  EXPECT_EQ(s.game_event, c.moves > 0 ? 1 : 0);
  // A move takes the tank off the screen at its old place; a refusal leaves it there.
  EXPECT_EQ(w.count(x, y, x + 40, y + 40, colour::tankw), c.moves > 0 ? 0 : 41 * 41);
}

// Going west or east changes the room by 1, north or south by 10, so the corner in 56 goes to 55
// and then to 45. The arrival places 574, 26, 415 and 23 are the same ones the "stays" cases use,
// so a tank that has just crossed is not sent back by the next pass. Refused rooms are paired with
// allowed neighbours: 10 and 11 going north, 91 and 90 going south.
INSTANTIATE_TEST_SUITE_P(
    TheFourEdges, Edges,
    ::testing::Values(EdgeCase{"west_from_55", 55, 23, 200, 54, 574, 200, 1},
                      EdgeCase{"west_at_26_stays", 55, 26, 200, 55, 26, 200, 0},
                      EdgeCase{"east_from_55", 55, 575, 70, 56, 26, 70, 1},
                      EdgeCase{"east_at_574_stays", 55, 574, 70, 55, 574, 70, 0},
                      EdgeCase{"north_from_55", 55, 75, 22, 45, 75, 415, 1},
                      EdgeCase{"north_at_23_stays", 55, 75, 23, 55, 75, 23, 0},
                      EdgeCase{"south_from_55", 55, 75, 418, 65, 75, 23, 1},
                      EdgeCase{"south_at_415_stays", 55, 75, 415, 55, 75, 415, 0},
                      EdgeCase{"room_1_west_refused", 1, 22, 200, 1, 22, 200, 0},
                      EdgeCase{"room_1_north_refused", 1, 75, 19, 1, 75, 19, 0},
                      EdgeCase{"room_10_east_refused", 10, 578, 200, 10, 578, 200, 0},
                      EdgeCase{"room_91_west_refused", 91, 22, 200, 91, 22, 200, 0},
                      EdgeCase{"room_91_south_refused", 91, 75, 419, 91, 75, 419, 0},
                      EdgeCase{"room_100_east_refused", 100, 578, 200, 100, 578, 200, 0},
                      EdgeCase{"room_100_south_refused", 100, 75, 419, 100, 75, 419, 0},
                      EdgeCase{"room_101_west_refused", 101, 22, 200, 101, 22, 200, 0},
                      EdgeCase{"room_11_west_refused", 11, 22, 200, 11, 22, 200, 0},
                      EdgeCase{"room_12_west_allowed", 12, 22, 200, 11, 574, 200, 1},
                      EdgeCase{"room_10_north_refused", 10, 75, 19, 10, 75, 19, 0},
                      EdgeCase{"room_11_north_allowed", 11, 75, 19, 1, 75, 415, 1},
                      EdgeCase{"room_90_south_allowed", 90, 75, 419, 100, 75, 23, 1},
                      EdgeCase{"room_1_east_allowed", 1, 578, 200, 2, 26, 200, 1},
                      EdgeCase{"corner_west_and_north", 56, 23, 22, 45, 574, 415, 2},
                      EdgeCase{"corner_east_and_south", 44, 575, 418, 55, 26, 23, 2},
                      EdgeCase{"corner_room_1_both_refused", 1, 22, 19, 1, 22, 19, 0},
                      EdgeCase{"corner_room_11_west_refused_north_made", 11, 22, 19, 1, 22, 415,
                               1}),
    [](const auto& info) { return std::string(info.param.name); });

// Shares the set-up of Edges but runs under TEST_F, where there is no parameter, so these tests
// must not call GetParam.
class RoomEdges : public Edges {};

TEST_F(RoomEdges, EachMoveOfACornerErasesWhereTheTankThenStands) {
  // The west move erases at (23, 22) and places x at 574; the north move's erase puts the
  // picture there, at (574, 22), which the pass's clearing of the play area then wipes.
  s.room = 56;
  s.tank_x = 23;
  s.tank_y = 22;
  s.tank_facing = 1;
  erase_tank(w.game);
  check_room_edges(w.game);
  EXPECT_EQ(s.room, 45);
  EXPECT_EQ(w.count(23, 22, 63, 62, colour::tankn), 0);
  EXPECT_TRUE(w.all(574, 22, 614, 62, colour::tankn));
  // Crossing changes the coordinates only; the tank is not drawn at its new place here.
  EXPECT_EQ(w.count(574, 415, 614, 455, colour::tankn), 0);
}

TEST_F(RoomEdges, SouthInRoom55TakesTheEntryPictureOff) {
  s.room = 55;
  s.tank_x = 75;
  s.tank_y = 418;
  s.tank_facing = 2;
  // Stands for the picture already on the screen; the second XOR put, made by the crossing,
  // cancels it.
  w.game.svc.screen.put_sprite(250, 180, w.game.sprite(SpriteId::Qmzkeys1), SpriteAction::Xor);
  check_room_edges(w.game);
  EXPECT_EQ(s.room, 65);
  EXPECT_EQ(w.count(250, 180, 349, 239, colour::room55), 0);
}

TEST_F(RoomEdges, SouthInRoom55PutsThePictureBackWhenARedrawRemovedIt) {
  s.room = 55;
  s.tank_x = 75;
  s.tank_y = 418;
  check_room_edges(w.game);
  EXPECT_TRUE(w.all(250, 180, 349, 239, colour::room55));
}

TEST_F(RoomEdges, ThePictureIsToggledOnlyForRoom55AndOnlyPastTheSouthThreshold) {
  // In turn: room 55 short of the south threshold, room 55 left by the west, and a south crossing
  // from another room.
  const std::tuple<float, float, float> cases[] = {{55, 75, 415}, {55, 23, 200}, {65, 75, 418}};
  for (auto [room, x, y] : cases) {
    // A picture left by one case would be cancelled by a put in the next and hide it.
    w.game.svc.screen.clear_screen();
    s.room = room;
    s.tank_x = x;
    s.tank_y = y;
    check_room_edges(w.game);
    EXPECT_EQ(w.count(250, 180, 349, 239, colour::room55), 0) << room << " " << x << " " << y;
  }
}

TEST_F(RoomEdges, TheSouthTestSeesTheRoomTheWestMoveMade) {
  // West first: 56 becomes 55, and the south test then sees room 55.
  s.room = 56;
  s.tank_x = 23;
  s.tank_y = 418;
  check_room_edges(w.game);
  EXPECT_EQ(s.room, 65);
  EXPECT_TRUE(w.all(250, 180, 349, 239, colour::room55));
}

TEST_F(RoomEdges, TheDebugReadoutShowsTheValuesAfterTheMove) {
  s.show_debug = 1;
  s.room = 55;
  s.tank_x = 23;
  s.tank_y = 70;
  check_room_edges(w.game);
  const std::string row1 = w.game.svc.screen.text_rows().at(0);
  // Row shows tank_y and Column shows tank_x, both after the west move from 55 to 54. The text
  // starts at the 25th character of the row.
  EXPECT_EQ(row1.substr(24, 32), " Grid: 54 Row: 70 Column 574    ");
  EXPECT_EQ(w.game.svc.screen.cursor_row(), 2) << "the readout ends with a line end";
}

TEST_F(RoomEdges, NoReadoutWithDebugOff) {
  s.room = 55;
  s.tank_x = 23;
  s.tank_y = 70;
  check_room_edges(w.game);
  EXPECT_EQ(w.game.svc.screen.text_rows().at(0).find("Grid"), std::string::npos);
}

}  // namespace
}  // namespace qm::test
