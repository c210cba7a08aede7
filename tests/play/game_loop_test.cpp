// The room loop and the per-move pass: the first pass of a game, the latch and the commands,
// the slow count, the orb's removal, the lose event and the room change.
#include <gtest/gtest.h>

#include "labyrinth/room_drawing.h"
#include "play/game_loop.h"
#include "play/tank.h"
#include "play/tank_pictures.h"
#include "support/world.h"

namespace qm::test {
namespace {

// Nine rows of twelve characters, one for each cell of the grid, with a dot for an open cell.
const std::vector<std::string> kOpenRoom(9, std::string(12, '.'));

// The string indices count from 0 and the cells from 1, so [4][5] is cell (5, 6).
std::vector<std::string> room_with_orb() {
  std::vector<std::string> rows = kOpenRoom;
  rows[4][5] = 'o';  // (5, 6) at (270, 215)
  return rows;
}

// Holds a world with a new game in it and drives it one pass at a time. Tests first call enter,
// which leaves the game in its room with no pass made, then pass_with for each pass.
class GameLoop : public ::testing::Test {
 protected:
  void SetUp() override { w.set_up_new_game(); }

  // The rooms on file, a new game entered into room 55 with one key.
  void enter(const std::map<int, std::vector<std::string>>& rooms) {
    // The files must be written before enter_room loads the room. The room entered is the one in
    // s.room, so a test can choose another one beforehand.
    write_levels(rooms);
    // Queued with the platform, this key arrives when enter_room waits for one, and so the wait is
    // counted. A key given through w.press is already in the keyboard queue and causes no wait.
    w.platform.press("x");
    enter_room(w.game);
  }
  void pass_with(const std::vector<std::string>& keys) {
    // The platform numbers passes from 1 and counts those made, so the next one is passes + 1. A
    // pass returns true when the tank leaves the room, so this helper serves just for passes that
    // stay in it.
    w.platform.keys_at_pass[w.platform.passes + 1] = keys;
    EXPECT_FALSE(move_pass(w.game));
  }

  World w{Pictures::Solid};
  // Refers into w and must be declared after it, since members are initialised in order of
  // declaration.
  GameState& s = w.game.state;
};

TEST_F(GameLoop, TheFirstPassOfANewGameDrivesSouthAndDrawsTheTankFacingSouth) {
  enter({{55, kOpenRoom}});
  EXPECT_EQ(w.platform.waits, 1);
  EXPECT_TRUE(w.game.svc.keyboard.empty()) << "the key that ends the wait is taken";
  EXPECT_EQ(s.move_command, arrow(kScanDown)) << "and thrown away";
  EXPECT_EQ(w.count(75, 70, 115, 110, colour::tanks), 0) << "facing 9 draws no tank";
  EXPECT_TRUE(w.all(250, 180, 349, 239, colour::room55));
  EXPECT_TRUE(w.all(220, 463, 285, 479, colour::status));

  EXPECT_FALSE(move_pass(w.game));

  EXPECT_EQ(w.platform.passes, 1);
  EXPECT_EQ(s.tank_x, 75);
  // A step is 4 pixels, so the first one goes from y 70 to 74; prev_tank_y keeps the place before
  // it.
  EXPECT_EQ(s.tank_y, 74);
  EXPECT_EQ(s.tank_facing, 2);
  EXPECT_EQ(s.prev_tank_y, 70);
  EXPECT_EQ(s.tank_row, 2);
  EXPECT_EQ(s.tank_col, 2);
  EXPECT_TRUE(w.all(75, 74, 115, 114, colour::tanks));
  EXPECT_TRUE(w.all(286, 467, 286 + 123, 473, 10)) << "the strength bar ends the pass";
}

// Two passes south take y from 70 to 78 and two east take x from 75 to 83, although a key arrives
// in just one pass for the east.
TEST_F(GameLoop, TheLatchRepeatsAnArrowUntilAnotherKeyReplacesIt) {
  enter({{55, kOpenRoom}});
  pass_with({});
  pass_with({});
  EXPECT_EQ(s.tank_y, 78);
  pass_with({arrow(kScanRight)});
  pass_with({});
  EXPECT_EQ(s.tank_x, 83);
  EXPECT_EQ(s.tank_y, 78);
  EXPECT_EQ(s.tank_facing, 4);
  EXPECT_EQ(s.move_command, arrow(kScanRight));
}

class StoppingKey : public GameLoop, public ::testing::WithParamInterface<const char*> {};

TEST_P(StoppingKey, HoldsTheTankUntilAnArrow) {
  enter({{55, kOpenRoom}});
  // The new game's latched command is south, so the tank stays at y 70 only if the key replaces
  // that command before the tank moves in the same pass.
  pass_with({GetParam()});
  pass_with({});
  pass_with({});
  EXPECT_EQ(s.tank_y, 70);
  // A space is latched as "a"; the other keys are latched as they are, even when they mean
  // nothing.
  EXPECT_EQ(s.move_command, std::string(GetParam()) == " " ? "a" : GetParam());
  pass_with({arrow(kScanUp)});
  EXPECT_EQ(s.tank_y, 66);
}

INSTANTIATE_TEST_SUITE_P(SpaceAndNoCommand, StoppingKey, ::testing::Values(" ", "x", "a", "\r"));

// The latch keeps the letter, so the flip is repeated: 1 becomes 2, then 1, then 2, and a
// lower-case s flips it back to 1. It also replaces the arrow, which is why the tank stands.
TEST_F(GameLoop, SLatchedFlipsTheSpeedInEveryPass) {
  enter({{55, kOpenRoom}});
  pass_with({"S"});
  EXPECT_EQ(s.speed_mode, 2);
  pass_with({});
  EXPECT_EQ(s.speed_mode, 1);
  pass_with({});
  EXPECT_EQ(s.speed_mode, 2);
  pass_with({"s"});
  EXPECT_EQ(s.speed_mode, 1);
  EXPECT_EQ(s.tank_y, 70) << "the tank stands";
}

TEST_F(GameLoop, LowerGShowsAndUpperGHidesTheReadoutsAndTheLatchRepeatsThem) {
  enter({{55, kOpenRoom}});
  pass_with({"g"});
  EXPECT_EQ(s.show_debug, 1);
  // The latched g sets the flag again instead of toggling it, so unlike the speed it does not
  // flicker.
  pass_with({});
  EXPECT_EQ(s.show_debug, 1);
  const std::string row1 = w.game.svc.screen.text_rows().at(0);
  // Index 4 of the string is screen column 5. The number is printed with a space for its sign and
  // one after it.
  EXPECT_EQ(row1.substr(4, 3), " 5 ") << "orb_heading at row 1, column 5";
  EXPECT_NE(row1.find("strength: 123"), std::string::npos);
  pass_with({"G"});
  EXPECT_EQ(s.show_debug, 0);
}

// The second key is dropped from the queue as well as ignored: the next pass has nothing to read
// and goes on east from 79 to 83.
TEST_F(GameLoop, OfTwoKeysInOnePassTheSecondIsLost) {
  enter({{55, kOpenRoom}});
  pass_with({arrow(kScanRight), arrow(kScanLeft)});
  EXPECT_EQ(s.tank_x, 79);
  EXPECT_EQ(s.move_command, arrow(kScanRight));
  EXPECT_TRUE(w.game.svc.keyboard.empty());
  pass_with({});
  EXPECT_EQ(s.tank_x, 83);
}

TEST_F(GameLoop, PauseWaitsAndTheKeyThatEndsItIsTheNextCommand) {
  enter({{55, kOpenRoom}});
  // Keys given this way answer waits, while pass_with supplies the key that starts the pause. The
  // count of two waits is one for entering the room and one for the pause.
  w.platform.set_keys({arrow(kScanRight)});
  pass_with({"P"});
  EXPECT_EQ(w.platform.waits, 2);
  EXPECT_EQ(s.tank_y, 70);
  EXPECT_EQ(s.move_command, "P");
  pass_with({});
  EXPECT_EQ(s.move_command, arrow(kScanRight));
  EXPECT_EQ(s.tank_x, 79);
}

// The key that ends the pause must reach the next pass as a command, because the p is latched and
// would otherwise pause the game again.
TEST_F(GameLoop, PauseEndedByAnotherKeyLeavesTheTankStanding) {
  enter({{55, kOpenRoom}});
  w.platform.set_keys({"z"});
  pass_with({"p"});
  pass_with({});
  pass_with({});
  EXPECT_EQ(s.tank_y, 70);
  EXPECT_EQ(w.platform.waits, 2) << "z is no command: no further pause";
}

TEST_F(GameLoop, SlowModeTellsThePassStartOnlyInPassesWithoutAnOrb) {
  enter({{55, kOpenRoom}, {56, room_with_orb()}});
  // Keeps the tank still, so that it cannot affect the passes compared here.
  s.move_command = "a";
  s.speed_mode = 2;
  pass_with({});
  s.speed_mode = 1;
  pass_with({});
  EXPECT_EQ(w.platform.slow_flags, (std::vector<bool>{true, false}));

  s.room = 56;
  w.platform.press("x");
  enter_room(w.game);
  ASSERT_EQ(s.orb_y, 215);
  s.speed_mode = 2;
  pass_with({});
  // The speed mode is 2 here too, so it is the orb that makes the flag false. The orb steps west
  // from 270 to 266.
  EXPECT_FALSE(w.platform.slow_flags.back());
  EXPECT_EQ(s.orb_x, 266) << "the orb steps instead";
}

class OrbInTheLoop : public GameLoop {
 protected:
  // Room 37 with its orb; the tank stands where the orb's first step hits it.
  void SetUp() override {
    // The new game is set up first, because it would overwrite the room and tank values that
    // follow.
    GameLoop::SetUp();
    s.room = 37;
    enter({{37, room_with_orb()}});
    s.move_command = "a";
    // The orb starts at x 270 and steps 4 pixels west, to just this place. Row and column are set
    // by hand to match: (215 + 15) / 50 is 4.6, so 5, and (266 + 20) / 50 is 5.72, so 6.
    s.tank_x = 266;
    s.tank_y = 215;
    s.tank_facing = 3;
    s.tank_row = 5;
    s.tank_col = 6;
    erase_tank(w.game);
  }
};

// The removal takes two passes. The first costs 13 strength, from 123 to 110, blanks the orb and
// marks the room's entry in robostat; the second puts state and heading back and redraws the room.
// The mark keeps draw_room from placing the orb again at its OrbStart cell.
TEST_F(OrbInTheLoop, AHitAndTheRemovalInTheNextPass) {
  pass_with({});
  EXPECT_EQ(s.strength, 110);
  EXPECT_EQ(s.orb_heading, 6);
  EXPECT_EQ(s.orb_state, 99);
  EXPECT_EQ(s.orb_y, 0);
  EXPECT_EQ(w.game.robostat.at(37), 9);
  EXPECT_TRUE(w.all(266, 215, 306, 255, 0));
  EXPECT_TRUE(w.all(286, 467, 286 + 110, 473, 10));
  // The bar paints its own length and blanks nothing, so the status colour in the freed part means
  // the status picture was put again before it.
  EXPECT_TRUE(w.all(286 + 111, 467, 409, 473, colour::status)) << "the bar is shorter";

  pass_with({});
  EXPECT_EQ(s.orb_state, 0);
  EXPECT_EQ(s.orb_heading, 5);
  EXPECT_TRUE(w.all(266, 215, 306, 255, colour::tankw)) << "the redrawn room shows the tank";
  EXPECT_EQ(w.count(266, 215, 320, 265, colour::orb), 0);

  pass_with({});
  EXPECT_EQ(s.strength, 110) << "an orb hits once";
  EXPECT_EQ(s.orb_heading, 5);
}

TEST_F(OrbInTheLoop, TheTenthHitLosesInTheNextPassBeforeAnyKeyIsActedOn) {
  // Nine hits of 13 leave 123 - 117 = 6, so one more gives -7. A strength of zero or less raises
  // event 3, which the next pass acts on.
  s.strength = 6;
  pass_with({});
  EXPECT_EQ(s.strength, -7);
  EXPECT_EQ(s.game_event, 3);
  w.platform.keys_at_pass[w.platform.passes + 1] = {arrow(kScanRight)};
  // Ends the wait on the lose screen; the arrow above belongs to the pass itself, and tank_x
  // staying at 266 proves that it moved nothing.
  w.platform.set_keys({"x"});
  try {
    move_pass(w.game);
    FAIL() << "the lose screen ends the program";
  } catch (const ProgramEnded& ended) {
    EXPECT_EQ(ended.why, Ending::Lose);
  }
  EXPECT_EQ(s.tank_x, 266);
  EXPECT_EQ(s.orb_heading, 5);
  EXPECT_EQ(s.game_event, 0);
}

TEST_F(GameLoop, LeavingTheRoomErasesTheOrbClearsThePlayAreaAndReportsTheChange) {
  enter({{56, room_with_orb()}, {55, kOpenRoom}});
  s.room = 56;
  w.platform.press("x");
  enter_room(w.game);
  s.move_command = "a";
  pass_with({});  // the orb steps to (266, 215)
  ASSERT_EQ(s.orb_state, 11);
  // A stray point away from the pictures, which the blanking has to remove.
  w.game.svc.screen.plot_point(100, 100, 9);
  // Puts the tank at the west edge. The change follows from its position and not from a move,
  // since the latched command keeps it still.
  s.tank_x = 22;
  w.platform.keys_at_pass[w.platform.passes + 1] = {};
  EXPECT_TRUE(move_pass(w.game));
  EXPECT_EQ(s.room, 55);
  EXPECT_EQ(s.tank_x, 574);
  EXPECT_EQ(s.game_event, 0);
  EXPECT_EQ(s.orb_heading, 5);
  EXPECT_TRUE(w.all(20, 15, 620, 462, 0)) << "the play area is blank";
  EXPECT_TRUE(w.all(220, 463, 419, 479, colour::status));
}

TEST_F(GameLoop, AStrengthOutEventWaitsForThePassAfterARoomChange) {
  enter({{55, kOpenRoom}, {54, kOpenRoom}});
  s.move_command = "a";
  s.strength = -7;
  s.game_event = 3;
  s.tank_x = 22;
  EXPECT_TRUE(move_pass(w.game)) << "the room change comes first";
  EXPECT_EQ(s.room, 54);
  // One key ends the wait in enter_room, the other the wait on the lose screen.
  w.platform.set_keys({"x", "x"});
  enter_room(w.game);
  EXPECT_FALSE(move_pass(w.game)) << "the first pass in the new room runs in full";
  // The strength bar at the end of a pass raises event 3 for a strength of -7, so the event stands
  // for the second pass whether or not the room change cleared it.
  EXPECT_EQ(s.game_event, 3);
  try {
    move_pass(w.game);
    FAIL() << "lost in the second pass";
  } catch (const ProgramEnded& ended) {
    EXPECT_EQ(ended.why, Ending::Lose);
  }
}

TEST_F(GameLoop, QuitAsksAndEndsTheProgramWithoutSaving) {
  enter({{55, kOpenRoom}});
  // The answer to the question that Q brings up, ended with Enter. Both keys must be read, or
  // all_keys_delivered fails below.
  w.platform.set_keys({"n", "\r"});
  w.platform.keys_at_pass[1] = {"Q"};
  try {
    move_pass(w.game);
    FAIL() << "quit ends the program";
  } catch (const ProgramEnded& ended) {
    EXPECT_EQ(ended.why, Ending::Quit);
    EXPECT_EQ(ended.status, 0);
  }
  EXPECT_TRUE(w.platform.all_keys_delivered()) << "the question read the answer";
  EXPECT_FALSE(w.sounds.has(SoundEvent::GameSaved));
  EXPECT_FALSE(std::filesystem::exists("savegame.001"));
}

TEST_F(GameLoop, TheRoomLoopEntersEveryNewRoomAndWaitsForAKeyThere) {
  write_levels({{55, kOpenRoom}, {56, kOpenRoom}});
  s.tank_x = 571;
  s.move_command = arrow(kScanRight);
  // One key for each room entered: 55 at the start and 56 after the crossing.
  w.platform.set_keys({"x", "x"});
  // The loop goes on from room to room, so the script has to stop it: asking for a pass beyond the
  // third throws OutOfScript.
  w.platform.last_pass = 3;
  EXPECT_THROW(run_game_loop(w.game), OutOfScript);
  // Pass 1 steps to 575, pass 2 crosses into room 56, pass 3 drives on from x 26.
  EXPECT_EQ(w.platform.waits, 2);
  EXPECT_EQ(s.room, 56);
  EXPECT_EQ(s.tank_x, 30);
  EXPECT_EQ(s.tank_facing, 4);
  EXPECT_EQ(w.count(250, 180, 349, 239, colour::room55), 0) << "no picture in room 56";
  EXPECT_TRUE(w.all(30, 70, 70, 110, colour::tanke));
}

// Facing 1 has a picture, so the tank is there before any pass is made, unlike the new game's
// facing 9, which draws none.
TEST_F(GameLoop, EnteringARoomDrawsTheTankOfItsFacing) {
  write_levels({{55, kOpenRoom}});
  s.tank_facing = 1;
  w.platform.set_keys({"x"});
  enter_room(w.game);
  EXPECT_TRUE(w.all(75, 70, 115, 110, colour::tankn));
}

TEST_F(GameLoop, EnteringARoomTakesAKeyAlreadyQueuedWithoutWaiting) {
  write_levels({{55, kOpenRoom}});
  // Goes straight into the keyboard queue, so enter_room finds a key there and takes it without a
  // wait.
  w.press("k");
  enter_room(w.game);
  EXPECT_EQ(w.platform.waits, 0);
  EXPECT_TRUE(w.game.svc.keyboard.empty());
}

TEST_F(GameLoop, ClearPlayAreaBlanksExactlyTheBoxFrom20x15To620x465) {
  w.game.svc.screen.fill_box(0, 0, 639, 479, 9);
  clear_play_area(w.game);
  // Both corners belong to the box. It reaches three lines into the status picture, which starts
  // at y 463, so after a room change the black area can be checked just down to y 462.
  EXPECT_TRUE(w.all(20, 15, 620, 465, 0));
  EXPECT_EQ(w.pixel(19, 15), 9);
  EXPECT_EQ(w.pixel(621, 465), 9);
  EXPECT_EQ(w.pixel(20, 14), 9);
  EXPECT_EQ(w.pixel(620, 466), 9);
}

}  // namespace
}  // namespace qm::test
