// How fast the game itself runs without a window: passes of the per-move loop in a room
// with an orb and in one without, and entering a room (the file read and the drawing).
#include <benchmark/benchmark.h>

#include "play/game_loop.h"
#include "services/key_codes.h"
#include "support/world.h"

namespace qm {
namespace {

// The tank in row 2 drives east into a wall and is pushed back in every pass; the orb, in
// room 55, roams a corridor of row 5 that it cannot leave, so it never reaches the tank.
const test::RoomMap kWithOrb = {"############", "#....#.....#", "#....#.....#",
                                "############", "#.........o#", "############",
                                "#..........#", "#..........#", "############"};
const test::RoomMap kWithoutOrb = {"############", "#....#.....#", "#....#.....#",
                                   "#..........#", "#..........#", "#..........#",
                                   "#..........#", "#..........#", "############"};

// The test world with the fixture's pictures; passes start at once, no key ever comes to a
// wait, and the clock moves a hundredth at every read.
class BenchGame {
 public:
  explicit BenchGame(int room) : world_(test::Pictures::Fixture) {
    test::LevelsFile levels;
    levels.room(55, kWithOrb).room(56, kWithoutOrb);
    levels.write(world_.dir() / kLevelsFile);
    test::ScriptedPlatform& platform = world_.platform;
    platform.hundredths = 4320000;
    platform.clock_step = 1;
    platform.clock_moves = test::ScriptedPlatform::ClockMoves::AtRead;

    world_.set_up_new_game();
    world_.game.state.room = static_cast<float>(room);
    world_.game.state.move_command = extended_key(kScanRight);
  }

  Game& game() { return world_.game; }
  void enter() {
    world_.press("x");  // the key that ends the room's wait
    enter_room(world_.game);
  }

 private:
  test::World world_;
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
