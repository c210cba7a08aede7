// The sound events of whole games through the real program, headless: each raised once,
// in the pass its rule happened in, with the key set of a key or door.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "saves/saved_game.h"
#include "support/fixture_data.h"
#include "support/run_quellmarsh.h"

namespace qm::test {
namespace {

// "key_taken 1@9": event, set when there is one, pass.
std::vector<std::string> heard(const nlohmann::json& report) {
  std::vector<std::string> out;
  for (const auto& sound : report["sounds"]) {
    std::string line = sound["event"].get<std::string>();
    if (sound.contains("set")) line += " " + std::to_string(sound["set"].get<int>());
    out.push_back(line + "@" + std::to_string(sound["pass"].get<long>()));
  }
  return out;
}

const RoomMap kOpenRoom = {"............", "............", "............",
                           "............", "............", "............",
                           "............", "............", "............"};

// The tank starts in row 2, column 2, and drives east along row 2 from the second pass.
RoomMap row_two(const std::string& row) {
  RoomMap map = kOpenRoom;
  map[1] = row;
  return map;
}

struct SoundCase {
  const char* name;
  std::map<int, RoomMap> rooms;
  std::optional<std::string> save;  // "savegame.001" (with an orb table of zeros)
  std::string script;
  std::vector<std::string> sounds;
  const char* ended;  // nullptr: the script ran out
};

void PrintTo(const SoundCase& c, std::ostream* os) {
  *os << c.name;
}

class SoundFlow : public ::testing::TestWithParam<SoundCase> {};

TEST_P(SoundFlow, EachEventSoundsOnceInThePassOfItsRule) {
  const SoundCase& c = GetParam();
  TempDir dir;
  write_fixture_sprites(dir.path());
  LevelsFile levels;
  for (const auto& [room, map] : c.rooms) levels.room(room, map);
  levels.write(dir / "levels.001");
  if (c.save) {
    std::ofstream(dir / kSaveFile, std::ios::binary) << *c.save;
    write_bytes(dir / kOrbTableFile, memory_image_bytes(allocate_int_array(1, 108), 216));
  }
  const QuellmarshRun run = run_quellmarsh(dir.path(), c.script);
  ASSERT_TRUE(run.report.is_object()) << run.err;
  EXPECT_EQ(heard(run.report), c.sounds) << run.report["sounds"].dump();
  if (c.ended) {
    EXPECT_EQ(run.report["ended"], c.ended);
  } else {
    EXPECT_EQ(run.report["ended"], nullptr);
  }
}

// Key02 is key set 1, Key01 set 3 (the sets do not follow the codes); DoorG opens set 1.
// East from x 75, 4 pixels a pass from pass 2: the cell ahead is column 4 from pass 9
// (x 107), column 7 from pass 46 (x 255, where 5.5 rounds to the even 6), column 10 from
// pass 84 (x 407, as 8.5 rounds to 8).
INSTANTIATE_TEST_SUITE_P(
    Games, SoundFlow,
    ::testing::Values(
        SoundCase{"KeyDoorAndExit",
                  {{55, row_two("...G..g..E..")}},
                  std::nullopt,
                  "key 1\nkey x\npasses 1\nkey right\npasses 200\nkey x\n",
                  {"room_entered@0", "key_taken 1@9", "door_opened 1@46", "win@84"},
                  "win"},
        SoundCase{"KeySetsFollowTheKeyStates",
                  {{55, row_two("...P..M..Y..")}},
                  std::nullopt,
                  "key 1\nkey x\npasses 1\nkey right\npasses 90\n",
                  {"room_entered@0", "key_taken 3@9", "key_taken 2@46", "key_taken 4@84"},
                  nullptr},
        SoundCase{"ADoorWithoutItsKeyStaysShutAndSilent",
                  {{55, row_two("...g........")}},
                  std::nullopt,
                  "key 1\nkey x\npasses 1\nkey right\npasses 40\n",
                  {"room_entered@0"},
                  nullptr},
        SoundCase{"EveryRoomEntered",
                  {{55, kOpenRoom}, {56, kOpenRoom}},
                  std::nullopt,
                  // 126 passes east cross into room 56 in pass 127, whose wait ends on x.
                  "key 1\nkey x\npasses 1\nkey right\npasses 126\nkey x\npasses 5\n",
                  {"room_entered@0", "room_entered@127"},
                  nullptr},
        SoundCase{"SavedOnYes",
                  {{55, kOpenRoom}},
                  std::nullopt,
                  "key 1\nkey x\npasses 1\nkey q\npasses 1\ntype y\nkey enter\n",
                  {"room_entered@0", "game_saved@2"},
                  "quit"},
        SoundCase{"NothingSavedOnNo",
                  {{55, kOpenRoom}},
                  std::nullopt,
                  "key 1\nkey x\npasses 1\nkey q\npasses 1\ntype n\nkey enter\n",
                  {"room_entered@0"},
                  "quit"},
        SoundCase{"TheFatalReport",
                  {{55, kOpenRoom}},
                  std::nullopt,
                  "key 2\nkey x\n",  // no save to restore
                  {"fatal_report@0"},
                  "fatal"}),
    [](const auto& info) { return std::string(info.param.name); });

// The last orb hit: the strike in the pass strength falls, the loss in the next, where
// the lose screen comes.
TEST(SoundFlowOrb, TheLastStrikeSoundsInThePassOfTheHitAndTheLossInTheNext) {
  TempDir dir;
  write_fixture_sprites(dir.path());
  LevelsFile levels;
  levels.room(55, row_two("......o....."));
  levels.write(dir / "levels.001");
  std::ofstream(dir / kSaveFile, std::ios::binary) << "55\r\n70\r\n75\r\n1\r\n1\r\n1\r\n1\r\n6\r\n";
  write_bytes(dir / kOrbTableFile, memory_image_bytes(allocate_int_array(1, 108), 216));

  const QuellmarshRun lost =
      run_quellmarsh(dir.path(), "key 2\nkey x\npasses 1\nkey space\npasses 2000\nkey x\n");
  ASSERT_EQ(lost.report["ended"], "lose") << lost.err;
  const auto sounds = heard(lost.report);
  ASSERT_EQ(sounds.size(), 3u) << lost.report["sounds"].dump();
  const long strike = lost.report["sounds"][1]["pass"];
  EXPECT_EQ(sounds[0], "room_entered@0");
  EXPECT_EQ(sounds[1], "orb_strike@" + std::to_string(strike));
  EXPECT_EQ(sounds[2], "loss@" + std::to_string(strike + 1));

  // The tank steps once (a tank that never stepped has no cell to be hit in), then stands.
  // Stopped before the pass of the strike: strength untouched, nothing struck yet.
  const QuellmarshRun before = run_quellmarsh(
      dir.path(), "key 2\nkey x\npasses 1\nkey space\npasses " + std::to_string(strike - 2) + "\n");
  EXPECT_EQ(before.report["state"]["strength"], 6);
  EXPECT_EQ(heard(before.report), std::vector<std::string>{"room_entered@0"});
  const QuellmarshRun after = run_quellmarsh(
      dir.path(), "key 2\nkey x\npasses 1\nkey space\npasses " + std::to_string(strike - 1) + "\n");
  EXPECT_EQ(after.report["state"]["strength"], -7);
}

}  // namespace
}  // namespace qm::test
