#include "game_world.h"

#include <algorithm>
#include <set>

namespace qm::test {

void ScriptPlatform::pass_start(KeySink&, bool) {
  if (++passes > max_passes) throw ProgramEnded{0, Ending::script_end};
}

void ScriptPlatform::wait_for_key(KeySink& keys) {
  ++waits;
  if (on_wait) on_wait();
  if (keys_for_waits.empty()) throw ProgramEnded{0, Ending::script_end};
  const std::string key = keys_for_waits.front();
  keys_for_waits.pop_front();
  keys.key_pressed(KeyPress{key});
}

GameWorld::GameWorld() : game(make(*this)) {}

Game& GameWorld::make(GameWorld& world) {
  world.cwd = std::make_unique<CurrentDirectory>(world.dir.path());
  world.host_files = make_posix_files();
  world.services = std::make_unique<Services>(world.platform, *world.host_files);
  world.game_ptr = std::make_unique<Game>(*world.services);
  return *world.game_ptr;
}

GameWorld::~GameWorld() {
  game_ptr.reset();
  services.reset();
  host_files.reset();
  cwd.reset();
}

void GameWorld::fill_slots() {
  for (const SpriteSlotInfo& slot : sprite_slots())
    game.sprites[slot.id] = Sprite(encode_picture(fixture_picture(slot.id), slot.capacity));
  game.grid = RoomGrid(IntArray(1, kCellsPerRoom));
  game.robostat = IntArray(1, kRobostatEntries);
}

void GameWorld::set_picture(SpriteId id, const Picture& picture) {
  game.sprites[id] = Sprite(encode_picture(picture, slot_info(id).capacity));
}

void GameWorld::set_grid(const RoomMap& map) {
  LevelsFile levels;
  levels.room(1, map);
  for (int row = 1; row <= kGridRows; ++row)
    for (int column = 1; column <= kGridColumns; ++column)
      game.grid.at(row, column) = levels.code(1, row, column);
}

ProgramEnded GameWorld::run(const std::function<void()>& body) {
  return run_program(game.svc, body);
}

Shot GameWorld::shot() const {
  const Raster& raster = game.svc.screen.raster();
  return Shot{raster.mode, raster.width, raster.height, raster.pixels, game.svc.screen.text_rows()};
}

int GameWorld::count(int x1, int y1, int x2, int y2, int c) const {
  int n = 0;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) n += pixel(x, y) == c;
  return n;
}

std::vector<int> GameWorld::colours(int x1, int y1, int x2, int y2) const {
  std::set<int> seen;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) seen.insert(pixel(x, y));
  return {seen.begin(), seen.end()};
}

bool GameWorld::shows(int x, int y, const Picture& picture, int inset) const {
  for (int r = inset; r < picture.height - inset; ++r)
    for (int j = inset; j < picture.width - inset; ++j)
      if (pixel(x + j, y + r) != picture.at(j, r)) return false;
  return true;
}

std::string GameWorld::text_row(int row) const {
  const std::vector<std::string> rows = game.svc.screen.text_rows();
  std::string line = rows.at(static_cast<std::size_t>(row - 1));
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

}  // namespace qm::test
