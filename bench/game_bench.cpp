// How fast the game itself runs without a window: passes of the per-move loop in a room
// with an orb and in one without, and entering a room (the file read and the drawing).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "labyrinth/frame.h"
#include "play/game_loop.h"
#include "services/host_files.h"
#include "services/services.h"
#include "game/game.h"
#include "support/fixture_data.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// Passes start at once and no key ever comes.
class IdlePlatform : public Platform {
 public:
  void attach(const Raster&) override {}
  void pass_start(KeySink&, bool) override {}
  void wait_for_key(KeySink&) override { throw std::logic_error("no key comes in a benchmark"); }
  std::int64_t time_of_day_hundredths() override { return ++hundredths_ % 8640000; }
  void short_pause() override {}
  void fatal_error_shown(const std::string&, const std::string&) override {}

 private:
  std::int64_t hundredths_ = 4320000;
};

// The tank in row 2 drives east into a wall and is pushed back in every pass; the orb, in
// room 55, roams a corridor of row 5 that it cannot leave, so it never reaches the tank.
const test::RoomMap kWithOrb = {"############", "#....#.....#", "#....#.....#",
                                "############", "#.........o#", "############",
                                "#..........#", "#..........#", "############"};
const test::RoomMap kWithoutOrb = {"############", "#....#.....#", "#....#.....#",
                                   "#..........#", "#..........#", "#..........#",
                                   "#..........#", "#..........#", "############"};

class BenchGame {
 public:
  explicit BenchGame(int room) {
    std::string pattern = (fs::temp_directory_path() / "qm-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    previous_ = fs::current_path();
    fs::current_path(dir_);
    test::LevelsFile levels;
    levels.room(55, kWithOrb).room(56, kWithoutOrb);
    levels.write(dir_ / kLevelsFile);

    for (const SpriteSlotInfo& slot : sprite_slots())
      game_.sprites[slot.id] =
          Sprite(test::encode_picture(test::fixture_picture(slot.id), slot.capacity));
    game_.grid = RoomGrid(allocate_int_array(1, kCellsPerRoom));
    game_.robostat = allocate_int_array(1, kRobostatEntries);

    GameState& s = game_.state;
    s.room = static_cast<float>(room);
    s.tank_x = 75;
    s.tank_y = 70;
    for (int i = 1; i <= 4; ++i) s.key_state[i] = 1;
    s.strength = 123;
    s.speed_mode = 1;
    s.tank_facing = 9;
    s.ext_prefix = std::string(1, '\0');
    s.orb_heading = 5;
    s.move_command = s.ext_prefix + kScanRight;
    svc_.screen.set_screen_mode(12);
    svc_.screen.clear_screen();
    draw_frame(game_);
  }
  ~BenchGame() {
    std::error_code ignored;
    fs::current_path(previous_, ignored);
    fs::remove_all(dir_, ignored);
  }
  BenchGame(const BenchGame&) = delete;
  BenchGame& operator=(const BenchGame&) = delete;

  Game& game() { return game_; }
  void enter() {
    svc_.keyboard.key_pressed(KeyPress{"x"});  // the key that ends the room's wait
    enter_room(game_);
  }

 private:
  fs::path dir_;
  fs::path previous_;
  IdlePlatform platform_;
  std::unique_ptr<HostFiles> host_ = make_posix_files();
  Services svc_{platform_, *host_};
  Game game_{svc_};
};

void run_passes(benchmark::State& state, int room) {
  BenchGame bench(room);
  bench.enter();
  Game& game = bench.game();
  for (auto _ : state) {
    if (move_pass(game)) {
      state.SkipWithError("the tank left the room");
      break;
    }
  }
  if (game.state.strength != 123) state.SkipWithError("the orb reached the tank");
  state.SetItemsProcessed(state.iterations());
  state.counters["orb"] = game.state.orb_y != 0 ? 1 : 0;
}

void BM_PassWithOrb(benchmark::State& state) {
  run_passes(state, 55);
}
BENCHMARK(BM_PassWithOrb);

void BM_PassWithoutOrb(benchmark::State& state) {
  run_passes(state, 56);
}
BENCHMARK(BM_PassWithoutOrb);

void BM_PassWithoutOrbSlow(benchmark::State& state) {
  BenchGame bench(56);
  bench.enter();
  Game& game = bench.game();
  for (auto _ : state) {
    game.state.speed_mode = 2;  // the latched key is an arrow, so nothing toggles it back
    move_pass(game);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PassWithoutOrbSlow);

void BM_EnterRoom(benchmark::State& state) {
  BenchGame bench(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    bench.enter();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EnterRoom)->ArgName("room")->Arg(55)->Arg(56);

}  // namespace
}  // namespace qm

BENCHMARK_MAIN();
