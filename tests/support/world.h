// A game over real services and a scripted platform, in a scratch directory holding the
// fixture pictures, for driving the shell and labyrinth operations one by one or whole.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "services/host_files.h"
#include "services/services.h"
#include "game/game.h"
#include "support/fixture_data.h"

namespace qm::test {

// Delivers one scripted key per wait for a key; with none left the run ends as a script
// that ran out. A test sees the screen at every wait through on_wait.
class ScriptPlatform : public Platform {
 public:
  void attach(const Raster&) override {}
  void pass_start(KeySink&, bool) override;
  void wait_for_key(KeySink& keys) override;
  std::int64_t time_of_day_hundredths() override { return 12 * 360000; }
  void short_pause() override {}
  void fatal_error_shown(const std::string& line, const std::string&) override {
    fatal_lines.push_back(line);
  }

  std::deque<std::string> keys_for_waits;
  std::function<void()> on_wait;  // called before each key is delivered
  int max_passes = 0;             // passes of the game loop allowed before the run ends
  int passes = 0;
  int waits = 0;
  std::vector<std::string> fatal_lines;
};

// What a test sees of the screen at one moment.
struct Shot {
  int mode = 0;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
  std::vector<std::string> text_rows;
  int pixel(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

class GameWorld {
 public:
  GameWorld();
  ~GameWorld();
  GameWorld(const GameWorld&) = delete;
  GameWorld& operator=(const GameWorld&) = delete;

  // Fixture pictures straight into the slots (no files), the grid and the orb table made.
  void fill_slots();
  // Puts a picture of its own into one slot (after fill_slots).
  void set_picture(SpriteId id, const Picture& picture);
  // The grid in memory from a map of legend symbols.
  void set_grid(const RoomMap& map);

  // Runs body as the program does: failures become the fatal error report, every end
  // returns here.
  ProgramEnded run(const std::function<void()>& body);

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

  TempDir dir;
  std::unique_ptr<CurrentDirectory> cwd;  // made with the game, before it
  ScriptPlatform platform;
  std::unique_ptr<HostFiles> host_files;
  std::unique_ptr<Services> services;
  std::unique_ptr<Game> game_ptr;
  Game& game;

 private:
  static Game& make(GameWorld& world);
};

}  // namespace qm::test
