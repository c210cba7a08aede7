/*
 * Runs game operations on real services with scripted keys and a clock the test can set. A
 * PlayWorld makes a temporary directory, builds the services on its platform and the game on the
 * services, then makes that directory current, so files with plain names land in it. Keys reach
 * the game through the platform, at the start of a pass or at a wait, or straight through the
 * keyboard by press. When the script has nothing left, OutOfScript carries control back to the
 * test. Solid pictures in known colours let pixel counts tell what lies on the screen.
 */
#include "play_world.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "labyrinth/frame.h"
#include "labyrinth/room_grid.h"
#include "level_map/tile_legend.h"

namespace qm::test {

namespace fs = std::filesystem;

// The count rises before the checks, so passes are numbered from 1. With last_pass 3 the fourth
// call throws before its keys are delivered, and passes and slow_flags already include it.
void ScriptedPlatform::pass_start(KeySink& keys, bool slow_pass) {
  ++passes;
  slow_flags.push_back(slow_pass);
  if (last_pass && passes > *last_pass) throw OutOfScript{};
  if (auto it = keys_at_pass.find(passes); it != keys_at_pass.end()) {
    for (const std::string& key : it->second) keys.key_pressed(KeyPress{key});
  }
}

void ScriptedPlatform::wait_for_key(KeySink& keys) {
  ++waits;
  // Runs before the queue is checked, so it can still supply the key for this very wait.
  if (on_wait) on_wait();
  if (keys_for_waits.empty()) throw OutOfScript{};
  keys.key_pressed(KeyPress{keys_for_waits.front()});
  keys_for_waits.pop_front();
}

// The layout is width and height as 16-bit values, low byte first, then four planes of row_bytes
// each for every row. For 41 x 41, row_bytes is 6 and the whole takes 4 + 41 * 24 = 988 bytes, or
// 494 words.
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
      // Bit n of the colour decides whether plane n is filled: 13 is 1101 in binary, so plane 1
      // stays as allocated.
      if (((colour >> plane) & 1) == 0) continue;
      for (int j = 0; j < width; ++j) {
        const std::size_t at = 4 + static_cast<std::size_t>((r * 4 + plane) * row_bytes + j / 8);
        array.set_byte(at, static_cast<std::uint8_t>(array.byte(at) | (0x80 >> (j % 8))));
      }
    }
  }
  return Sprite(std::move(array));
}

void write_levels(const std::map<int, std::vector<std::string>>& rooms) {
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
        // Record numbers count from 1, so record 1 lies at offset 0. The seek places each cell by
        // its number, whatever rooms are given.
        file.seekp((room_record_number(room, row, column) - 1) * kLevelRecordLength);
        file.write(record.data(), static_cast<std::streamsize>(record.size()));
      }
    }
  }
}

void write_text_file(const std::string& name, const std::string& content) {
  std::ofstream file(name, std::ios::binary | std::ios::trunc);
  file << content;
  if (!file) throw std::runtime_error("cannot write " + name);
}

std::string read_file(const std::string& name) {
  std::ifstream file(name, std::ios::binary);
  if (!file) return {};
  return std::string(std::istreambuf_iterator<char>(file), {});
}

namespace {

fs::path make_directory() {
  std::string pattern = (fs::temp_directory_path() / "qm-play-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

}  // namespace

PlayWorld::PlayWorld(std::unique_ptr<HostFiles> host)
    : previous_directory(fs::current_path()),
      directory(make_directory()),
      host_files(std::move(host)),
      services(std::make_unique<Services>(platform, *host_files)),
      game_ptr(std::make_unique<Game>(*services)),
      game(*game_ptr) {
  fs::current_path(directory);
  using enum SpriteId;
  game.sprites[tankn] = solid_sprite(41, 41, colour::tankn);
  game.sprites[tanks] = solid_sprite(41, 41, colour::tanks);
  game.sprites[tankw] = solid_sprite(41, 41, colour::tankw);
  game.sprites[tanke] = solid_sprite(41, 41, colour::tanke);
  game.sprites[tbot02] = solid_sprite(41, 41, colour::orb);
  for (SpriteId id : {sqwall01, sqwall02, sqwall03, sqwall04, hwall01, vwall01, hwall02, vwall02})
    game.sprites[id] = solid_sprite(50, 50, colour::wall);
  for (SpriteId id : {door_g, door_m, door_p, door_y})
    game.sprites[id] = solid_sprite(50, 50, colour::door);
  for (SpriteId id : {key01, key02, key03, key04})
    game.sprites[id] = solid_sprite(50, 50, colour::key);
  game.sprites[exit01] = solid_sprite(50, 50, colour::exit);
  game.sprites[border01] = solid_sprite(20, 15, colour::border);
  game.sprites[energy01] = solid_sprite(200, 17, colour::status);
  game.sprites[qmzkeys1] = solid_sprite(100, 60, colour::room55);
  game.grid = RoomGrid(allocate_int_array(1, kCellsPerRoom));
  game.robostat = allocate_int_array(1, kRobostatEntries);
}

PlayWorld::~PlayWorld() {
  // The directory is left before it is removed, and the error_code forms keep a failure here from
  // throwing out of the destructor.
  std::error_code ignored;
  fs::current_path(previous_directory, ignored);
  fs::remove_all(directory, ignored);
}

void PlayWorld::set_up_new_game() {
  GameState& s = game.state;
  s.room = 55;
  s.tank_y = 70;
  s.tank_x = 75;
  for (int i = 1; i <= 4; ++i) s.key_state[i] = 1;
  s.strength = 123;
  s.speed_mode = 1;
  s.tank_facing = 9;
  s.show_debug = 0;
  // Built by length, as a "\0" literal would give an empty string. The start command below is made
  // from this prefix, so it has to be set first.
  s.ext_prefix = std::string(1, '\0');
  s.orb_heading = 5;
  s.game_event = 0;
  s.move_command = s.ext_prefix + kScanDown;
  game.svc.screen.set_screen_mode(12);
  game.svc.screen.clear_screen();
  draw_frame(game);
}

void PlayWorld::set_grid(const std::vector<std::string>& rows) {
  for (int row = 1; row <= kGridRows; ++row) {
    for (int column = 1; column <= kGridColumns; ++column) {
      const char symbol =
          rows.at(static_cast<std::size_t>(row - 1)).at(static_cast<std::size_t>(column - 1));
      // A map that is too small or a symbol without a code throws here; surplus rows and cells are
      // ignored.
      game.grid.at(row, column) = tile_code(symbol).value();
    }
  }
}

void PlayWorld::press(const std::string& key_string) {
  game.svc.keyboard.key_pressed(KeyPress{key_string});
}

void PlayWorld::type_line(const std::string& text) {
  for (char ch : text) press(std::string(1, ch));
  press("\r");
}

int PlayWorld::count(int x1, int y1, int x2, int y2, int c) const {
  int n = 0;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) n += pixel(x, y) == c ? 1 : 0;
  return n;
}

int PlayWorld::next_orb_draw() const {
  // The copy takes the reseeding, so the game's own generator does not move on. Truncating 9 *
  // unit gives the draw: a unit of 0.5 gives 4.5, so 4.
  RandomGenerator copy = game.svc.random;
  copy.seed_random(static_cast<double>(game.svc.clock.seconds_since_midnight()));
  return static_cast<int>(9.0f * copy.random_unit());
}

// Keeps the present time if its draw fits, else advances by a hundredth of a second at a time and
// wraps at midnight, 24 * 360000 = 8640000. The chosen time stays set on the platform for the orb
// step that follows.
void PlayWorld::choose_time_for_draw(int low, int high) {
  for (int step = 0; step < 100000; ++step) {
    const int d = next_orb_draw();
    if (d >= low && d <= high) return;
    platform.time_hundredths = (platform.time_hundredths + 1) % 8640000;
  }
  throw std::runtime_error("no time of day gives that draw");
}

}  // namespace qm::test
