// The one test world: a game over real services and the scripted platform, for driving the
// operations of every layer one by one or whole, in the tests, fuzz targets and benchmarks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/game.h"
#include "services/host_files.h"
#include "services/key_codes.h"
#include "services/services.h"
#include "services/sound_events.h"
#include "support/fixture_data.h"
#include "support/scripted_platform.h"
#include "support/temp_dir.h"

namespace qm::test {

// What a test sees of the screen at one moment.
struct Shot {
  int mode = 0;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
  std::vector<std::string> text_rows;
  int pixel(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// Colours of the solid pictures, one per picture so a pixel tells which one lies there.
namespace colour {
inline constexpr int tankn = 1, tanks = 2, tankw = 3, tanke = 5;
inline constexpr int orb = 13;
inline constexpr int wall = 7, door = 6, key = 14, exit = 12;
inline constexpr int border = 8, status = 4, room55 = 11;
}  // namespace colour

// The pictures a world starts with in its slots.
enum class Pictures {
  None,     // the slots empty, as before start-up
  Fixture,  // the fixture's pictures (fixture_picture), the grid and orb table made
  Solid,    // one colour per picture (colour::), the grid and orb table made
};

// Every game sound raised, in order.
struct SoundLog final : SoundSink {
  void game_sound(const GameSound& sound) override { heard.push_back(sound); }
  bool has(SoundEvent event) const {
    return std::ranges::any_of(heard, [event](const GameSound& s) { return s.event == event; });
  }
  std::vector<GameSound> heard;
};

class World {
 public:
  // The POSIX files in a fresh scratch directory, the current directory while the world lives.
  explicit World(Pictures pictures = Pictures::None);
  // The given host's files (faults injected into the POSIX ones) in a fresh scratch directory.
  explicit World(std::unique_ptr<HostFiles> host, Pictures pictures = Pictures::None);
  // The given host's files (in memory, say) in the current directory as it is.
  explicit World(HostFiles& host, Pictures pictures = Pictures::None);
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // Pictures straight into the slots (no files), the grid and the orb table made.
  void fill_slots(Pictures pictures);
  // Puts a picture of its own into one slot.
  void set_picture(SpriteId id, const Picture& picture);
  // The grid in memory from a map of legend symbols (9 rows of 12).
  void set_grid(const RoomMap& map);
  void set_grid(const std::vector<std::string>& rows);

  // A new game as start_new_game leaves it before the game loop: its values, the screen and
  // the frame drawn.
  void set_up_new_game();

  // Runs body as the program does: failures become the fatal error report, every end
  // returns here.
  ProgramEnded run(const std::function<void()>& body);

  // Straight into the keyboard buffer, without a wait.
  void press(const std::string& key_string);
  void type_line(const std::string& text);  // the characters, then Enter

  Shot shot() const;
  int pixel(int x, int y) const { return game.svc.screen.read_pixel(x, y); }
  // Pixels of colour c in the rectangle (x1, y1)..(x2, y2).
  int count(int x1, int y1, int x2, int y2, int c) const;
  bool all(int x1, int y1, int x2, int y2, int c) const {
    return count(x1, y1, x2, y2, c) == (x2 - x1 + 1) * (y2 - y1 + 1);
  }
  // The set of colours in the rectangle.
  std::vector<int> colours(int x1, int y1, int x2, int y2) const;
  // Whether the rectangle at (x, y) shows the picture exactly (inset pixels off each side).
  bool shows(int x, int y, const Picture& picture, int inset = 0) const;
  // Text row r (1-based) as printing left it.
  std::string text_row(int row) const;

  // The d that the orb's next step draws at the platform's present time, from a copy of
  // the generator: the same reseeding, without touching the game's.
  int next_orb_draw() const;
  // Moves the platform's clock to a time of day at which the next orb draw is within
  // [low, high].
  void choose_time_for_draw(int low, int high);

  // The scratch directory (only for a world that made one).
  const TempDir& dir() const { return scratch_.value(); }

  ScriptedPlatform platform;
  SoundLog sounds;

 private:
  std::optional<TempDir> scratch_;
  std::optional<CurrentDirectory> cwd_;
  std::unique_ptr<HostFiles> owned_host_;

 public:
  HostFiles& host_files;
  Services services;
  Game game;
};

// A picture of w x h pixels in one colour, in a slot of at least capacity words.
Sprite solid_sprite(int width, int height, int colour, int capacity = 0);

// Writes rooms into "levels.001" in the current directory, only the records of the rooms
// given. Each map is 9 rows of 12 symbols of the tile legend.
void write_levels(const std::map<int, std::vector<std::string>>& rooms);

inline std::string arrow(char scan_code) {
  return extended_key(scan_code);
}

}  // namespace qm::test
