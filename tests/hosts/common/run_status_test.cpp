// The game's state as a host tells it from what it sees, against the game's own state: the
// real game over a headless script, with a host in between that only watches the keys it
// hands over, the waits and the sounds, as the window and the page do.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "game/game.h"
#include "hosts/common/run_status.h"
#include "hosts/headless/headless_platform.h"
#include "saves/saved_game.h"
#include "services/services.h"
#include "shell/start_up.h"
#include "support/fixture_data.h"
#include "support/scripted_platform.h"
#include "support/temp_dir.h"

namespace qm {
namespace {

using test::LevelsFile;
using test::RoomMap;
using test::WatchingHost;

const RoomMap kOpen = {"............", "............", "............",
                       "............", "............", "............",
                       "............", "............", "............"};

struct Watched {
  std::vector<std::string> waits;
  std::string end_text;
  int passes = 0;
  int speed_mismatches = 0;
  int rooms = 0;
  std::vector<std::optional<int>> strengths;
};

Watched watch(const std::string& script_text, const std::map<int, RoomMap>& rooms,
              bool with_save = false) {
  test::TempDir dir;
  test::CurrentDirectory here(dir.path());
  test::write_fixture_sprites(dir.path());
  LevelsFile levels;
  for (const auto& [room, map] : rooms) levels.room(room, map);
  levels.write(dir / "levels.001");
  if (with_save) {
    std::ofstream(dir / kSaveFile, std::ios::binary)
        << "55\r\n70\r\n75\r\n1\r\n1\r\n1\r\n1\r\n40\r\n";
    test::write_bytes(dir / kOrbTableFile,
                      test::memory_image_bytes(allocate_int_array(1, 108), 216));
  }
  ParsedScript parsed = parse_script(script_text);
  EXPECT_FALSE(parsed.error) << parsed.error->text();
  WatchingHost host(std::move(parsed.script));
  std::unique_ptr<HostFiles> files = make_posix_files();
  Services services(host, *files, &host);
  Game game(services);
  host.state = &game.state;
  const ProgramEnded ended = run_program(services, [&game] { start_up(game); });
  host.status.ended(ended.why);
  return {host.waits,
          host.status.text(),
          host.passes,
          host.speed_mismatches,
          host.status.rooms_entered(),
          host.strengths};
}

struct StatusCase {
  const char* name;
  std::string script;
  std::vector<std::string> waits;  // the status line at the waits from the first room on
  std::string end_text;
};

void PrintTo(const StatusCase& c, std::ostream* os) {
  *os << c.name;
}

class StatusOfARun : public ::testing::TestWithParam<StatusCase> {};

TEST_P(StatusOfARun, FollowsTheGameFromTheKeysAlone) {
  const StatusCase& c = GetParam();
  const Watched run = watch(c.script, {{55, kOpen}, {56, kOpen}});
  EXPECT_EQ(run.waits, c.waits);
  EXPECT_EQ(run.end_text, c.end_text);
  EXPECT_EQ(run.speed_mismatches, 0) << "of " << run.passes << " passes";
}

INSTANTIATE_TEST_SUITE_P(
    Keys, StatusOfARun,
    ::testing::Values(
        StatusCase{"PauseAndOnAgain",
                   "key 1\nkey x\npasses 3\nkey p\npasses 1\nkey right\npasses 3\n",
                   {"Press a key", "Paused"},
                   "The script ran out"},
        // S latched: the speed flips every pass until the next key fixes it.
        StatusCase{"SlowToggledEveryPassWhileLatched",
                   "key 1\nkey x\npasses 2\nkey s\npasses 7\nkey space\npasses 3\nkey p\n"
                   "passes 1\n",
                   {"Press a key", "Paused, slow"},
                   "The script ran out"},
        StatusCase{"SlowTwiceIsNormal",
                   "key 1\nkey x\npasses 2\nkey s\nkey space\npasses 2\nkey s\nkey space\n"
                   "passes 2\nkey p\npasses 1\n",
                   {"Press a key", "Paused"},
                   "The script ran out"},
        // A key that the second poll takes is lost: two keys in one pass.
        StatusCase{"TheSecondPollLosesAKey",
                   "key 1\nkey x\npasses 2\nkey space\nkey s\npasses 4\nkey p\npasses 1\n",
                   {"Press a key", "Paused"},
                   "The script ran out"},
        // P ends the pause with P: paused again in the next pass.
        StatusCase{"PauseEndedByPausesAgain",
                   "key 1\nkey x\npasses 2\nkey p\npasses 1\nkey p\npasses 1\nkey x\npasses 2\n",
                   {"Press a key", "Paused", "Paused"},
                   "The script ran out"},
        // 126 passes east cross into room 56, whose wait is a room's first wait again; the
        // speed carries over.
        StatusCase{
            "TheNextRoomWaitsAgain",
            "key 1\nkey x\npasses 1\nkey s\npasses 1\nkey right\npasses 130\nkey x\npasses 3\n",
            {"Press a key", "Press a key"},
            "The script ran out"},
        StatusCase{"SavedOnQuit",
                   "key 1\nkey x\npasses 1\nkey q\npasses 1\ntype y\nkey enter\n",
                   {"Press a key", "", ""},  // the question waits for its answer
                   "Game saved"},
        StatusCase{"QuitWithoutSaving",
                   "key 1\nkey x\npasses 1\nkey q\npasses 1\ntype n\nkey enter\n",
                   {"Press a key", "", ""},
                   "Quit without saving"},
        StatusCase{"RestoreWithNothingSaved",
                   "key 2\nkey x\n",
                   {"No saved game yet"},
                   "No saved game yet"},
        StatusCase{"QuitAtTheMenu", "key 4\n", {}, "Quit at the menu"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StatusOfARun, ARestoredGameStartsAtNormalSpeedAndShowsItsStrength) {
  const Watched run =
      watch("key 2\nkey x\npasses 3\nkey p\npasses 1\n", {{55, kOpen}}, /*with_save=*/true);
  EXPECT_THAT(run.waits, ::testing::ElementsAre("Press a key", "Paused"));
  EXPECT_EQ(run.speed_mismatches, 0);
  EXPECT_EQ(run.rooms, 1);
  // The saved strength is 40: the bar shows it at the pause.
  ASSERT_EQ(run.strengths.size(), 2u);
  EXPECT_EQ(run.strengths[1], 40);
}

// S handed in the pass that leaves the room is latched there but acts in the next room's
// first pass: the status follows it across, whichever pass of the drive that is.
TEST(StatusOfARun, SPressedAsTheTankLeavesTheRoomIsTheSpeedInTheNext) {
  int crossings = 0;
  for (int drive = 118; drive <= 130; ++drive) {
    SCOPED_TRACE(drive);
    const Watched run = watch("key 1\nkey x\npasses 1\nkey right\npasses " + std::to_string(drive) +
                                  "\nkey s\npasses 3\nkey x\npasses 3\nkey p\npasses 1\n",
                              {{55, kOpen}, {56, kOpen}});
    EXPECT_EQ(run.speed_mismatches, 0) << "of " << run.passes << " passes";
    crossings += run.rooms == 2;
  }
  EXPECT_GT(crossings, 0) << "the drive never left the room";
}

// The lose screen waits for its key before the run ends: the status says so while it stands.
TEST(StatusOfARun, TheLoseScreenSaysOutOfStrengthWhileItStands) {
  RunStatus status;
  status.heard({SoundEvent::RoomEntered, 0});
  status.key_handed("x", false);
  status.pass_started(false);
  status.heard({SoundEvent::Loss, 0});
  status.wait_started();
  EXPECT_EQ(status.text(), "Out of strength");
  status.ended(Ending::Lose);
  EXPECT_EQ(status.text(), "Out of strength");
}

TEST(FatalWords, SayWhyInPlainWords) {
  const struct {
    const char* line;
    const char* detail;
    const char* words;
  } cases[] = {
      {"File not found in module QMZ1     at address 1C4F:0310", "savegame.001",
       "No saved game yet"},
      {"File not found in module QMZ1     at address 1C4F:0310", "robostat.001",
       "No saved game yet"},
      {"File not found in module QMZ1     at address 1C4F:0310", "levels.001",
       "A data file is missing: levels.001"},
      // A save folder of its own names the file whole.
      {"File not found in module QMZ1     at address 1C4F:0310",
       "/home/p/.local/share/quellmarsh/savegame.001", "No saved game yet"},
      {"File not found in module QMZ1     at address 1C4F:0310", "/data/levels.001",
       "A data file is missing: /data/levels.001"},
      {"Disk full in module QMZ1     at address 1C4F:0360", "savegame.001",
       "The disk is full: savegame.001"},
      {"Input past end of file in module QMZ1     at address 1C4F:034C", "savegame.001",
       "The saved game is damaged: savegame.001"},
      {"*Break*", "", "Stopped by Ctrl+C"},
      {"Overflow in module QMZ1     at address 1C4F:0410", "", "The game stopped: Overflow"},
  };
  for (const auto& c : cases) EXPECT_EQ(fatal_words(c.line, c.detail), c.words) << c.line;
}

}  // namespace
}  // namespace qm
