/*
 * Sets up a game over the scripted platform and lets a test act on it and look at the result. A
 * world fills the picture slots, grid and orb table in memory, then keys go in through the
 * keyboard buffer and the screen is read back as pixels or text. The orb's draw follows the clock,
 * so tests steer it by moving the platform's time. The free functions at the end build a picture
 * or a levels file byte by byte.
 */
#include "support/world.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <stdexcept>

#include "labyrinth/frame.h"
#include "labyrinth/room_grid.h"
#include "level_map/tile_legend.h"

namespace qm::test {

namespace {

// The fixture's pictures as the slots hold them once loaded: made once, copied per world.
const SpriteCatalogue& fixture_catalogue() {
  static const SpriteCatalogue catalogue = [] {
    SpriteCatalogue made;
    for (const SpriteSlotInfo& slot : sprite_slots())
      made[slot.id] = Sprite(encode_picture(fixture_picture(slot.id), slot.capacity));
    return made;
  }();
  return catalogue;
}

// Sets just the slots named here; the others keep what they held.
void fill_solid(SpriteCatalogue& sprites) {
  using enum SpriteId;
  sprites[Tankn] = solid_sprite(41, 41, colour::tankn);
  sprites[Tanks] = solid_sprite(41, 41, colour::tanks);
  sprites[Tankw] = solid_sprite(41, 41, colour::tankw);
  sprites[Tanke] = solid_sprite(41, 41, colour::tanke);
  sprites[Tbot02] = solid_sprite(41, 41, colour::orb);
  for (SpriteId id : {Sqwall01, Sqwall02, Sqwall03, Sqwall04, Hwall01, Vwall01, Hwall02, Vwall02})
    sprites[id] = solid_sprite(50, 50, colour::wall);
  for (SpriteId id : {DoorG, DoorM, DoorP, DoorY}) sprites[id] = solid_sprite(50, 50, colour::door);
  for (SpriteId id : {Key01, Key02, Key03, Key04}) sprites[id] = solid_sprite(50, 50, colour::key);
  sprites[Exit01] = solid_sprite(50, 50, colour::exit);
  sprites[Border01] = solid_sprite(20, 15, colour::border);
  sprites[Energy01] = solid_sprite(200, 17, colour::status);
  sprites[Qmzkeys1] = solid_sprite(100, 60, colour::room55);
}

}  // namespace

World::World(Pictures pictures) : World(make_posix_files(), pictures) {}

// Members are made in the order of their declaration: the folder exists and is current before the
// services and game are built. They go in reverse, so the old directory is back before the folder
// is removed, and the host outlives the services that use it.
World::World(std::unique_ptr<HostFiles> host, Pictures pictures)
    : scratch_(std::in_place),
      cwd_(std::in_place, scratch_->path()),
      owned_host_(std::move(host)),
      host_files(*owned_host_),
      services(platform, host_files, &sounds),
      game(services) {
  fill_slots(pictures);
}

// scratch_ stays empty here, so dir() throws.
World::World(HostFiles& host, Pictures pictures)
    : host_files(host), services(platform, host_files, &sounds), game(services) {
  fill_slots(pictures);
}

World::~World() = default;

void World::fill_slots(Pictures pictures) {
  // Leaves before the grid and orb table are made, so a world without pictures has neither from
  // here.
  if (pictures == Pictures::None) return;
  if (pictures == Pictures::Fixture)
    game.sprites = fixture_catalogue();
  else
    fill_solid(game.sprites);
  game.grid = RoomGrid(allocate_int_array(1, kCellsPerRoom));
  game.robostat = allocate_int_array(1, kRobostatEntries);
}

void World::set_picture(SpriteId id, const Picture& picture) {
  game.sprites[id] = Sprite(encode_picture(picture, slot_info(id).capacity));
}

// Goes through a LevelsFile, with room 1 as a mere holding place, so that the symbols become the
// codes a levels file would have.
void World::set_grid(const RoomMap& map) {
  LevelsFile levels;
  levels.room(1, map);
  for (int row = 1; row <= kGridRows; ++row)
    for (int column = 1; column <= kGridColumns; ++column)
      game.grid.at(row, column) = levels.code(1, row, column);
}

void World::set_grid(const std::vector<std::string>& rows) {
  // Checked before the copy, which would run past the end of the map with more rows.
  if (rows.size() != kGridRows) throw std::invalid_argument("a room has 9 rows");
  RoomMap map;
  std::copy(rows.begin(), rows.end(), map.begin());
  set_grid(map);
}

void World::set_up_new_game() {
  set_new_game_values(game.state);
  set_game_start_values(game.state);
  game.svc.screen.set_screen_mode(12);
  game.svc.screen.clear_screen();
  draw_frame(game);
}

ProgramEnded World::run(const std::function<void()>& body) {
  return run_program(services, body);
}

void World::press(const std::string& key_string) {
  game.svc.keyboard.key_pressed(KeyPress{key_string});
}

void World::type_line(const std::string& text) {
  for (char ch : text) press(std::string(1, ch));
  press("\r");
}

Shot World::shot() const {
  const Raster& raster = game.svc.screen.raster();
  return Shot{raster.mode, raster.width, raster.height, raster.pixels, game.svc.screen.text_rows()};
}

// Both corners belong to the rectangle, as all() relies on: (0, 0)..(1, 1) looks at 4 pixels.
int World::count(int x1, int y1, int x2, int y2, int c) const {
  int n = 0;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) n += pixel(x, y) == c;
  return n;
}

// The result is ascending and without repeats, so it can be compared with a plain list.
std::vector<int> World::colours(int x1, int y1, int x2, int y2) const {
  std::set<int> seen;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) seen.insert(pixel(x, y));
  return {seen.begin(), seen.end()};
}

// A 50 x 50 picture with inset 1 is compared from 1 to 48 both ways. An inset of 25 leaves nothing
// to compare and gives true.
bool World::shows(int x, int y, const Picture& picture, int inset) const {
  for (int r = inset; r < picture.height - inset; ++r)
    for (int j = inset; j < picture.width - inset; ++j)
      if (pixel(x + j, y + r) != picture.at(j, r)) return false;
  return true;
}

std::string World::text_row(int row) const {
  const std::vector<std::string> rows = game.svc.screen.text_rows();
  std::string line = rows.at(static_cast<std::size_t>(row - 1));
  // On a blank row the search gives npos, and npos + 1 is 0, so the whole line is erased.
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

int World::next_orb_draw() const {
  RandomGenerator copy = game.svc.random;
  copy.seed_random(static_cast<double>(game.svc.clock.seconds_since_midnight()));
  // Cuts off the fraction: a unit draw of 0.5 gives 4.5, so 4.
  return static_cast<int>(9.0f * copy.random_unit());
}

// Keeps the present time if it already fits, else steps on by a hundredth, past midnight to 0. The
// 100000 tries cover 1000 seconds; a range that no draw meets throws, with the clock left moved.
void World::choose_time_for_draw(int low, int high) {
  for (int step = 0; step < 100000; ++step) {
    const int d = next_orb_draw();
    if (d >= low && d <= high) return;
    platform.hundredths = (platform.hundredths + 1) % kDay;
  }
  throw std::runtime_error("no time of day gives that draw");
}

// Layout: width and height as two bytes each, low byte first, then for each row four plane lines,
// one per colour bit. 41 x 41 takes 6 bytes a line, so 4 + 41 * 4 * 6 = 988 bytes or 494 words;
// capacity can only raise that.
Sprite solid_sprite(int width, int height, int colour, int capacity) {
  const int row_bytes = (width + 7) / 8;
  const int bytes = 4 + height * 4 * row_bytes;
  const int words = std::max((bytes + 1) / 2, capacity);
  IntArray array = allocate_int_array(1, words);
  array.set_byte(0, static_cast<std::uint8_t>(width & 0xFF));
  array.set_byte(1, static_cast<std::uint8_t>(width >> 8));
  array.set_byte(2, static_cast<std::uint8_t>(height & 0xFF));
  array.set_byte(3, static_cast<std::uint8_t>(height >> 8));
  for (int r = 0; r < height; ++r) {
    for (int plane = 0; plane < 4; ++plane) {
      // Colour 5 sets planes 0 and 2; the skipped ones count on the new array being zero.
      if (((colour >> plane) & 1) == 0) continue;
      for (int j = 0; j < width; ++j) {
        // With 6-byte lines, row 2, plane 1, pixel 10 lies in byte 4 + 9 * 6 + 1 = 59, under mask
        // 0x20.
        const std::size_t at = 4 + static_cast<std::size_t>((r * 4 + plane) * row_bytes + j / 8);
        array.set_byte(at, static_cast<std::uint8_t>(array.byte(at) | (0x80 >> (j % 8))));
      }
    }
  }
  return Sprite(std::move(array));
}

void write_levels(const std::map<int, std::vector<std::string>>& rooms) {
  // trunc also creates the file, which in and out alone would not.
  std::fstream file(kLevelsFile, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
  if (!file) throw std::runtime_error("cannot write levels.001");
  for (const auto& [room, rows] : rooms) {
    if (rows.size() != kGridRows) throw std::runtime_error("a room has 9 rows");
    for (int row = 1; row <= kGridRows; ++row) {
      const std::string& line = rows[static_cast<std::size_t>(row - 1)];
      if (line.size() != kGridColumns) throw std::runtime_error("a row has 12 cells: " + line);
      for (int column = 1; column <= kGridColumns; ++column) {
        const auto code = tile_code(line[static_cast<std::size_t>(column - 1)]);
        if (!code) throw std::runtime_error("unknown tile symbol in " + line);
        std::string record(kLevelRecordLength, '\0');
        record[0] = static_cast<char>(*code & 0xFF);
        record[1] = static_cast<char>((*code >> 8) & 0xFF);
        // Record numbers start at 1, so record 1 lies at byte 0. Seeking for each cell lets rooms
        // be skipped; a gap before a later record reads as zeros.
        file.seekp((room_record_number(room, row, column) - 1) * kLevelRecordLength);
        file.write(record.data(), static_cast<std::streamsize>(record.size()));
      }
    }
  }
}

}  // namespace qm::test
