// The live hosts' pass protocol over the real game: presses arriving in the host's queue at
// chosen passes, as a player's keys arrive in the window or the page whatever their timing.
#include "hosts/common/live_passes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "game/game.h"
#include "services/key_codes.h"
#include "services/services.h"
#include "shell/start_up.h"
#include "support/fixture_data.h"
#include "support/temp_dir.h"

namespace qm {
namespace {

using test::LevelsFile;
using test::RoomMap;

const RoomMap kOpenRoom = {"............", "............", "............",
                           "............", "............", "............",
                           "............", "............", "............"};

// A live host without a clock: the presses of arrivals come into its queue at the start of
// the pass they are listed at (counted from the first pass of the game), as if the player
// typed them just before; the waits take the next of wait_keys.
class LiveHost : public Platform, public SoundSink {
 public:
  void attach(const Raster& raster) override { core.attach(raster); }
  void pass_start(KeySink& keys, bool slow_pass) override {
    if (pass == last_pass) throw ProgramEnded{0, Ending::ScriptEnd};
    core.pass_begun(slow_pass);
    if (state && core.status().in_play()) {
      mismatches += core.status().slow() != (state->speed_mode == kSpeedSlow);
    }
    for (const std::string& key : arrivals[pass]) core.keys().add(KeyPress{key});
    if (core.script_pass(keys, slow_pass) == Playback::Turn::Script) return;
    if (auto press = core.next_press()) {
      handed.push_back(press->key_string);
      core.hand(keys, *press);
    }
    core.pass_handed(PaceClock::now());
    ++pass;
  }
  void wait_for_key(KeySink& keys) override {
    core.wait_begun();
    if (waited == wait_keys.size()) throw ProgramEnded{0, Ending::ScriptEnd};
    core.hand(keys, KeyPress{wait_keys[waited++]});
  }
  std::int64_t time_of_day_hundredths() override { return 0; }
  void short_pause() override {}
  void fatal_error_shown(const std::string&, const std::string&) override {}
  void game_sound(const GameSound& sound) override { core.heard(sound); }

  LivePasses core;
  const GameState* state = nullptr;
  std::map<int, std::vector<std::string>> arrivals;
  std::vector<std::string> wait_keys;
  int last_pass = 0;
  int pass = 0;
  std::size_t waited = 0;
  int mismatches = 0;  // passes whose status said another speed than the game's
  std::vector<std::string> handed;
};

struct LivePlayed {
  GameState state;
  int mismatches = 0;
  std::vector<std::string> handed;
};

LivePlayed play_live(LiveHost& host) {
  test::TempDir dir;
  test::CurrentDirectory here(dir.path());
  test::write_fixture_sprites(dir.path());
  LevelsFile levels;
  levels.room(55, kOpenRoom);
  levels.room(56, kOpenRoom);
  levels.write(dir / "levels.001");
  std::unique_ptr<HostFiles> files = make_posix_files();
  Services services(host, *files, &host);
  Game game(services);
  host.state = &game.state;
  run_program(services, [&game] { start_up(game); });
  return {game.state, host.mismatches, host.handed};
}

const std::string kRightArrow = extended_key(kScanRight);

// S then an arrow: however many passes the arrow comes after S, S has toggled the speed
// once. Left latched, S would toggle it every pass until the arrow came.
TEST(LivePasses, SThenAnArrowSetsTheSlowSpeedHoweverLateTheArrowComes) {
  for (int gap = 1; gap <= 5; ++gap) {
    SCOPED_TRACE("the arrow " + std::to_string(gap) + " passes after S");
    LiveHost host;
    host.wait_keys = {"1", "x"};
    host.arrivals[3] = {"s"};
    host.arrivals[3 + gap] = {kRightArrow};
    host.last_pass = 20;
    const LivePlayed played = play_live(host);
    EXPECT_EQ(played.state.speed_mode, kSpeedSlow);
    EXPECT_EQ(played.mismatches, 0);
  }
}

// With no key after S the tank drives on as it did before S, slowly.
TEST(LivePasses, SAloneTogglesOnceAndTheTankDrivesOnAsBefore) {
  for (const bool stopped : {false, true}) {
    SCOPED_TRACE(stopped ? "standing" : "driving right");
    LiveHost host;
    host.wait_keys = {"1", "x"};
    host.arrivals[1] = {stopped ? std::string(" ") : kRightArrow};
    host.arrivals[4] = {"s"};
    host.last_pass = 12;
    const LivePlayed played = play_live(host);
    EXPECT_EQ(played.state.speed_mode, kSpeedSlow);
    ASSERT_GE(played.handed.size(), 3u);
    // The command S replaced comes back in the pass after S acted, once.
    EXPECT_EQ(played.handed[2], stopped ? " " : kRightArrow);
    EXPECT_EQ(played.handed.size(), 3u);
  }
}

// S twice is the normal speed again, and S after a pause pauses no more.
TEST(LivePasses, STwiceIsNormalAndSAfterAPauseLeavesItEnded) {
  {
    LiveHost host;
    host.wait_keys = {"1", "x"};
    host.arrivals[3] = {"s", "s"};
    host.last_pass = 12;
    EXPECT_EQ(play_live(host).state.speed_mode, kSpeedNormal);
  }
  {
    LiveHost host;
    // P pauses at pass 3; S at the pause's wait ends it and is read by the pass after.
    host.wait_keys = {"1", "x", "s"};
    host.arrivals[3] = {"p"};
    host.last_pass = 12;
    const LivePlayed played = play_live(host);
    EXPECT_EQ(played.state.speed_mode, kSpeedSlow);
    EXPECT_EQ(host.waited, 3u) << "paused again";
  }
}

// S in the pass that leaves the room acts in the next room's first pass, once.
TEST(LivePasses, SAsTheTankLeavesTheRoomActsOnceInTheNext) {
  int crossings = 0;
  for (int at = 120; at <= 130; ++at) {
    SCOPED_TRACE(at);
    LiveHost host;
    host.wait_keys = {"1", "x", "x"};
    host.arrivals[1] = {kRightArrow};
    host.arrivals[at] = {"s"};
    host.last_pass = 140;
    const LivePlayed played = play_live(host);
    EXPECT_EQ(played.state.speed_mode, kSpeedSlow);
    EXPECT_EQ(played.mismatches, 0);
    crossings += played.state.room == 56;
  }
  EXPECT_GT(crossings, 0);
}

}  // namespace
}  // namespace qm
