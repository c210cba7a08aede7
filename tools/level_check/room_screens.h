// A room's screen as the search sees it: the configurations a room can be drawn in, what
// tells the cells a pass looks at apart, where the tank's picture would lie over colour, and
// the pieces of screen put back between passes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/game.h"
#include "labyrinth/room_grid.h"
#include "level_check/kept_screen.h"
#include "level_check/level_check.h"
#include "services/screen.h"
#include "services/sprite.h"

namespace qm::level_check {

// The step of step_tank by direction, to find the cell a pass will look at.
struct Step {
  float dx;
  float dy;
};
inline constexpr std::array<Step, 5> kSteps = {{{0, 0}, {0, -4}, {0, 4}, {-4, 0}, {4, 0}}};

enum class Origin : std::uint8_t { Start, Entered, Redrawn };

// A piece of screen to put back with Copy.
struct Patch {
  float x = 0;
  float y = 0;
  Sprite picture;
};

// Whole positions the search's tables cover; others are worked out each time.
inline constexpr int kLargestCellX = 1024;
inline constexpr int kLargestCellY = 512;
Cell whole_cell(int x, int y);

inline constexpr int kOutsideClass = 30;  // a cell the clamp leaves outside the grid
inline constexpr int kNoMerging = 31;     // a grid of too many codes: facings kept apart

// One way a room's screen can look. Entered rooms are drawn again from scratch when needed;
// the start room and rooms redrawn after a key or door keep their screen, since they come
// from a history that cannot be drawn afresh.
struct Config {
  int room = 0;
  std::array<float, 5> keys{};
  Origin origin = Origin::Entered;
  std::vector<std::int16_t> grid;  // the grid in memory once the room is drawn
  // Each cell's code as a small number, for telling states apart by the cells they look at.
  std::array<std::uint8_t, kCellsPerRoom> cell_class{};
  bool mergeable = true;
  std::optional<KeptScreen> kept;   // start and redrawn: the screen, strength bar drawn
  std::optional<Patch> before_bar;  // what the screen held where the first pass draws
  std::optional<Screen> reference;  // verify_screens: the screen every pass must leave
  std::string name;                 // orders the search's work the same way on every run
  // By tank size: one bit per place of a tank picture's corner, set where the picture's
  // rectangle would hold a pixel that is not black on the screen with the strength bar.
  // A row of kWordsPerRow words each, the rows alike held once among all the looks.
  std::vector<std::pair<std::pair<int, int>, std::vector<std::shared_ptr<const Row>>>> under_tank;
};

inline constexpr int kWordsPerRow = 640 / 64;
inline constexpr int kBitRows = 480;

// For every corner (x, y): whether the width x height rectangle there holds colour.
std::vector<std::uint64_t> colour_under(const Raster& raster, int width, int height);

// Gives each cell its class (see kFewCells in the source), or finds the grid too varied to
// merge facings; merge false keeps them apart anyway.
void classify_cells(Config& c, bool merge);

// The grid index of the cell check_tank_move looks at for a tank at whole (x, y) that faced
// facing: its cell, then one ahead, clamped; -1 off the grid.
int cell_index_ahead(int x, int y, int facing);

// For every arrow, the code (as its class) of the cell the next pass would look at.
std::uint32_t signature(const Config& c, int x, int y, int facing);

// The smallest piece of screen a that holds every pixel where a and b differ.
std::optional<Patch> difference(const Raster& a, const Raster& b);

// The real tank picture drawn with Or at (x, y): the services refuse a picture that does not
// lie wholly on the screen, and coloured pixels under it wear away when the tank is next
// erased with Xor.
bool fits_on_screen(const Raster& raster, const Sprite& tank, float x, float y);
bool brushes(const Raster& raster, const Sprite& tank, float x, float y);

std::vector<std::int16_t> grid_cells(const RoomGrid& grid);
void set_grid(RoomGrid& grid, const std::vector<std::int16_t>& cells);
bool same_grid(const RoomGrid& grid, const std::vector<std::int16_t>& cells);
bool same_pixels(const Screen& a, const Screen& b);
// Whether n bytes are the same, compared eight at a time: the browser build's own compare
// goes byte by byte. Natively the C library's is faster.
bool same_bytes_by_words(const std::uint8_t* p, const std::uint8_t* q, std::size_t n);

// For the summary only: which key and door codes belong to which key set. The search never
// looks at it; it sees keys and doors only through what the game does with them.
struct KeySetNames {
  std::int16_t key;
  std::int16_t door;
};
inline constexpr std::array<KeySetNames, 5> kKeySets = {
    {{0, 0}, {Key02, DoorG}, {Key03, DoorM}, {Key01, DoorP}, {Key04, DoorY}}};

// The strength the search plays at: the start's, which no pass without an orb changes.
inline constexpr float kStartStrength = 123;

// Draws an entered room the way a room change leaves it: the frame and strength bar of the
// room before, the play area blanked, then the room entered.
void draw_entered(Game& game, int room, const std::array<float, 5>& keys);

// The name a configuration is ordered by: room, origin and key states.
std::string config_name(int room, const std::array<float, 5>& keys, Origin origin);

// The game's state at a state of the search, the tank facing as given.
void set_state(GameState& s, const Config& c, int x, int y, int facing);

// Notes under_tank for every size of the real tank pictures (by facing, 1..4).
void map_under_tanks(Config& c, const Raster& raster, const std::array<Sprite, 5>& tanks,
                     RowStore& rows);

// Whether the tank picture, at (x, y), would lie over any coloured pixel's rectangle: the
// quick test before the exact one.
bool tank_over_colour(const Config& c, const Sprite& tank, int x, int y);

// Which keys were taken and doors opened by a pass that redrew configuration from as to.
std::vector<RouteEvent> events_between(const Config& from, const Config& to);

}  // namespace qm::level_check
