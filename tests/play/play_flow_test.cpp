// Whole games through the real program, headless: the scripts press keys at the game's pause
// points and the report tells the state where the run ended.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "saves/saved_game.h"
#include "support/fixture_data.h"
#include "support/run_quellmarsh.h"

namespace qm::test {
namespace {

using ::testing::HasSubstr;

const RoomMap kOpen = {"............", "............", "............",
                       "............", "............", "............",
                       "............", "............", "............"};

// Opened in binary so that the CR LF line ends of a save stay as written; a missing file reads as
// an empty string.
std::string read_bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class PlayFlow : public ::testing::Test {
 protected:
  void SetUp() override { write_fixture_sprites(dir.path()); }

  // The levels file is written anew before each start, so rooms have to be added to levels first.
  // The runs of one test share dir, which lets a second run restore the save of the first.
  QuellmarshRun run(const std::string& script) {
    levels.write(dir / "levels.001");
    return run_quellmarsh(dir.path(), script);
  }
  // The text has eight lines: room, tank y, tank x, the four key states and the strength, with y
  // before x. The orb table beside it holds 108 words of two bytes, hence 216 bytes.
  void write_save(const std::string& text) {
    std::ofstream(dir / kSaveFile, std::ios::binary) << text;
    IntArray table = allocate_int_array(1, 108);
    write_bytes(dir / kOrbTableFile, memory_image_bytes(table, 216));
  }

  TempDir dir;
  LevelsFile levels;
};

TEST_F(PlayFlow, TheFirstPassOfANewGameDrivesTheTankSouthFacingSouth) {
  levels.room(55, kOpen);
  // Title, menu "1", the room's wait (its key thrown away), one pass.
  const auto r = run("key 1\nkey x\npasses 1\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto& s = r.report["state"];
  EXPECT_EQ(s["room"], 55);
  EXPECT_EQ(s["tank_x"], 75);
  EXPECT_EQ(s["tank_y"], 74);
  EXPECT_EQ(s["tank_facing"], 2);
  EXPECT_EQ(s["tank_row"], 2);
  EXPECT_EQ(s["tank_col"], 2);
  EXPECT_EQ(s["move_command"], "down");
}

TEST_F(PlayFlow, DrivingEastCrossesIntoRoom56AndTheTankDrivesOnAfterTheWait) {
  levels.room(55, kOpen).room(56, kOpen);
  // Pass 1 south to y 74, then east from x 75: 125 steps reach 575, the next pass crosses.
  const auto r = run("key 1\nkey x\npasses 1\nkey right\npasses 126\nkey x\npasses 1\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto& s = r.report["state"];
  EXPECT_EQ(s["room"], 56);
  // The x after one more step of 4 in the new room, taken with no new arrow key.
  EXPECT_EQ(s["tank_x"], 30);
  EXPECT_EQ(s["tank_y"], 74);
  EXPECT_EQ(s["game_event"], 0);
}

TEST_F(PlayFlow, TheTankIsHeldAtTheMapsWesternEdgeByTheFrame) {
  levels.room(51, kOpen);
  // The tank starts at x 75 and y 200. Thirteen steps of 4 bring it to 23, so 40 passes leave many
  // in which it has to stay there.
  write_save("51\r\n200\r\n75\r\n1\r\n1\r\n1\r\n1\r\n123\r\n");
  const auto r = run("key 2\nkey x\nkey left\npasses 40\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto& s = r.report["state"];
  EXPECT_EQ(s["room"], 51);
  EXPECT_EQ(s["tank_x"], 23) << "past the threshold of 26, stopped by the frame's pixels";
  EXPECT_EQ(s["game_event"], 0);
}

TEST_F(PlayFlow, TheExitWinsTheGame) {
  RoomMap room = kOpen;
  room[2][1] = 'E';  // below the tank: reached on the second step south
  levels.room(55, room);
  const auto r = run("key 1\nkey x\npasses 5\nkey x\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.report["ended"], "win");
  // The win comes on pass 2 of the 5 allowed, so the game ends by the exit and not because the
  // passes ran out.
  EXPECT_EQ(r.report["passes"], 2);
  EXPECT_EQ(r.report["grid"][2][1], 0);
}

TEST_F(PlayFlow, TheOrbHitsAStandingTankAndTheTenthHitLoses) {
  RoomMap room = kOpen;
  room[1][5] = 'o';  // (2, 6)
  levels.room(55, room);
  // Nine hits of 13 take the starting strength of 123 to 6, so this save stands for a game after
  // nine hits, and the next one gives 6 - 13 = -7.
  write_save("55\r\n70\r\n75\r\n1\r\n1\r\n1\r\n1\r\n6\r\n");
  // One step south sets the tank's cell, then the tank stands and the orb comes.
  const auto r = run("key 2\nkey x\npasses 1\nkey space\npasses 5000\nkey x\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.report["ended"], "lose");
  EXPECT_EQ(r.report["state"]["strength"], -7);
  // The report counts from 0, so entry 54 belongs to room 55; the 9 marks its orb as destroyed.
  EXPECT_EQ(r.report["robostat"][54], 9);
  EXPECT_LT(r.report["passes"].get<int>(), 5000);
}

TEST_F(PlayFlow, QuittingWithYSavesAndTheSaveRestoresIntoTheSameGame) {
  RoomMap room = kOpen;
  // Key02 east of the tank's cell: the first step east still looks south and is pushed
  // back by the key's pixels, the second takes it, the third stands at x 83.
  room[1][2] = 'G';
  levels.room(55, room);
  const auto quit =
      run("key 1\nkey x\npasses 1\nkey right\npasses 3\nkey q\npasses 1\ntype y\nkey enter\n");
  ASSERT_EQ(quit.status, 0) << quit.err;
  EXPECT_EQ(quit.report["ended"], "quit");
  EXPECT_EQ(quit.report["state"]["key_state"], nlohmann::json::parse("[2,1,1,1]"));
  const std::string save = read_bytes(dir / kSaveFile);
  // The pass south gives y 74. Of the three steps east the one pushed back does not count, so x is
  // 75 + 2 * 4 = 83. The first 2 after it is the carried key.
  EXPECT_EQ(save, "55\r\n74\r\n83\r\n2\r\n1\r\n1\r\n1\r\n123\r\n");

  const auto restored = run("key 2\nkey x\npasses 1\n");
  ASSERT_EQ(restored.status, 0) << restored.err;
  const auto& s = restored.report["state"];
  EXPECT_EQ(s["room"], 55);
  EXPECT_EQ(s["tank_x"], 83);
  EXPECT_EQ(s["tank_y"], 78) << "a restored game starts driving south like a new one";
  EXPECT_EQ(s["key_state"], nlohmann::json::parse("[2,1,1,1]"));
  EXPECT_EQ(s["tank_facing"], 2);
  EXPECT_EQ(restored.report["grid"][1][2], 0) << "the carried key is out of the grid";
  EXPECT_EQ(read_bytes(dir / kSaveFile), save) << "a restore leaves the save as it was";
}

TEST_F(PlayFlow, QuittingWithYesKeepsTheEarlierSave) {
  levels.room(55, kOpen);
  // This save differs from the running game in keys and strength, so a rewrite would show. The
  // answer "yes" ends the game as "y" does but leaves the file alone.
  write_save("55\r\n70\r\n75\r\n2\r\n2\r\n2\r\n2\r\n97\r\n");
  const std::string before = read_bytes(dir / kSaveFile);
  const auto r = run("key 1\nkey x\npasses 1\nkey Q\npasses 1\ntype yes\nkey enter\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.report["ended"], "quit");
  EXPECT_EQ(read_bytes(dir / kSaveFile), before);
}

// The room number in the save decides which level records are read, so one outside the map stops
// the program with status 1. 55.5 is refused although room 55 is in the levels file.
class RefusedRoom : public PlayFlow, public ::testing::WithParamInterface<const char*> {};

TEST_P(RefusedRoom, EndsWithTheFatalReportBadRecordNumber) {
  levels.room(55, kOpen);
  write_save(std::string(GetParam()) + "\r\n70\r\n75\r\n1\r\n1\r\n1\r\n1\r\n123\r\n");
  const auto r = run("key 2\nkey x\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.report["ended"], "fatal");
  EXPECT_EQ(r.report["error"],
            nlohmann::json::parse(R"({"number":63,"message":"Bad record number"})"));
  EXPECT_THAT(r.err, HasSubstr("Bad record number in module QMZ1     at address "));
}

INSTANTIATE_TEST_SUITE_P(OffTheMap, RefusedRoom, ::testing::Values("0", "101", "55.5", "-3"));

}  // namespace
}  // namespace qm::test
