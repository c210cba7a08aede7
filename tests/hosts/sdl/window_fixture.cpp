/*
 * Fills a folder with the fixture sprites and a levels file in which only room 55 is laid out by
 * hand.
 */
#include "window_fixture.h"

#include "support/fixture_data.h"

namespace qm::test {

void write_window_fixture(const std::filesystem::path& dir) {
  write_fixture_sprites(dir);
  LevelsFile levels;
  levels.room(55, {"............", "#..........#", "............", "............", "............",
                   "............", "............", "..........o.", "............"});
  levels.write(dir / "levels.001");
}

}  // namespace qm::test
