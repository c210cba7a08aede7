// A game with real services over a scripted platform, in a temporary directory, with small
// pictures of known colours, for driving the play operations one by one.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "services/host_files.h"
#include "services/services.h"
#include "game/game.h"

namespace qm::test {

// Thrown by the platform when a test has nothing more to give a wait or a pass.
struct OutOfScript {};

class ScriptedPlatform : public Platform {
 public:
  void attach(const Raster&) override {}
  void pass_start(KeySink& keys, bool slow_pass) override;
  void wait_for_key(KeySink& keys) override;
  std::int64_t time_of_day_hundredths() override { return time_hundredths; }
  void short_pause() override {}
  void fatal_error_shown(const std::string& line, const std::string&) override {
    fatal_lines.push_back(line);
  }

  // Keys delivered at the start of pass n (1-based), and one key per wait for a key.
  std::map<int, std::vector<std::string>> keys_at_pass;
  std::deque<std::string> keys_for_waits;
  std::optional<int> last_pass;  // pass_start of the pass after it throws OutOfScript
  std::int64_t time_hundredths = 12 * 360000;
  std::function<void()> on_wait;  // runs at every wait, before its key is given

  int passes = 0;
  int waits = 0;
  std::vector<bool> slow_flags;
  std::vector<std::string> fatal_lines;
};

// Colours of the test pictures, one per picture so a pixel tells which one lies there.
namespace colour {
inline constexpr int tankn = 1, tanks = 2, tankw = 3, tanke = 5;
inline constexpr int orb = 13;
inline constexpr int wall = 7, door = 6, key = 14, exit = 12;
inline constexpr int border = 8, status = 4, room55 = 11;
}  // namespace colour

// A picture of w x h pixels in one colour, in a slot of at least capacity words.
Sprite solid_sprite(int width, int height, int colour, int capacity = 0);

// Writes rooms into "levels.001" in the current directory. Each map is 9 rows of 12
// symbols of the tile legend ('.' empty, '#' wall, 'o' orb start, 'E' exit, ...).
void write_levels(const std::map<int, std::vector<std::string>>& rooms);

// The saved game's text file with the given lines, as a user or a program may write it.
void write_text_file(const std::string& name, const std::string& content);
std::string read_file(const std::string& name);

class PlayWorld {
 public:
  // host: the file system under the services (the real one unless a test injects faults).
  explicit PlayWorld(std::unique_ptr<HostFiles> host = make_posix_files());
  ~PlayWorld();
  PlayWorld(const PlayWorld&) = delete;
  PlayWorld& operator=(const PlayWorld&) = delete;

  // A new game as start_new_game and set_up_game leave it, screen and frame drawn, without
  // entering the game loop.
  void set_up_new_game();
  // Fills the grid in memory from a 9-row map (no file involved).
  void set_grid(const std::vector<std::string>& rows);
  void press(const std::string& key_string);
  void type_line(const std::string& text);  // the characters, then Enter

  int pixel(int x, int y) const { return game.svc.screen.read_pixel(x, y); }
  // Pixels of colour c inside the rectangle from (x1, y1) to (x2, y2).
  int count(int x1, int y1, int x2, int y2, int c) const;
  bool all(int x1, int y1, int x2, int y2, int c) const {
    return count(x1, y1, x2, y2, c) == (x2 - x1 + 1) * (y2 - y1 + 1);
  }

  // The d that the orb's next step draws at the platform's present time, from a copy of
  // the generator: the same reseeding, without touching the game's.
  int next_orb_draw() const;
  // A time of day at which the next orb draw is within [low, high].
  void choose_time_for_draw(int low, int high);

  std::filesystem::path previous_directory;
  std::filesystem::path directory;
  ScriptedPlatform platform;
  std::unique_ptr<HostFiles> host_files;
  std::unique_ptr<Services> services;
  std::unique_ptr<Game> game_ptr;
  Game& game;
};

inline std::string arrow(char scan_code) {
  return extended_key(scan_code);
}

}  // namespace qm::test
