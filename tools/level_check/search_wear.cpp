// The wear of the tank's picture. A tank drawn with Or over coloured pixels takes its bits out
// of them when it is erased with Xor, so a room can lose pixels that stopped the tank. The
// search on rooms as drawn leaves that out; here is what makes its "not winnable" sure: either
// no probe of any state reads a pixel the wear could blacken, or a search on rooms worn as far
// as the tank could wear them, with every step free to be undone as if blocked, finds no win
// either. Wear only ever takes colour away, so that search holds every way the game has.
#include <array>
#include <utility>

#include "labyrinth/frame.h"
#include "level_check/search_internal.h"
#include "play/tank.h"

namespace qm::level_check {

namespace {

bool in_play_area(int x, int y) {
  return x >= 20 && x < 620 && y >= 15 && y < 465;
}

}  // namespace

// Whether the wear the search on rooms as drawn leaves out could change what a pass sees: a
// pixel whose colour has no bits but those of the tank pictures that lie over it in states
// searched (so that erasing them can turn it black), and that a probe of a state searched
// reads. Without one, every pass goes as on the room as drawn, whatever was worn, and what
// that search found is what the game can do. Wear outside the play area, which no room
// change clears, is not followed: it counts as seen.
bool Search::wear_is_seen() {
  Worker& w = *workers_.front();
  for (auto& [id, look] : looks_by_id_) {
    const LookGraph& graph = look->graphs[kBrushing];
    if (graph.brushing == 0) continue;
    SearchGame& g = game_for(w, *look);
    if (g.before_bar) restore(w, g);
    const Screen* screen = &g.svc.screen;
    const Raster& raster = screen->raster();
    std::vector<std::uint8_t> wear(raster.pixels.size(), 0);  // the bits erasing may take
    bool outside = false;
    graph.table.for_each([&](const LookState& s) {
      const State st = state_of_key(s.key());
      if (!st.brushing) return;
      const Sprite& tank = tanks_[static_cast<std::size_t>(st.sig & 0x7FFF)];
      const int width = tank.width();
      const int height = tank.height();
      if (!in_play_area(st.x, st.y) || !in_play_area(st.x + width - 1, st.y + height - 1)) {
        outside = true;
        return;
      }
      const std::uint8_t* picture = tank.pixels().data();
      for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
          wear[static_cast<std::size_t>(st.y + r) * raster.width + st.x + c] |=
              picture[static_cast<std::size_t>(r) * width + c];
    });
    if (outside) return true;
    bool seen = false;
    graph.table.for_each([&](const LookState& s) {
      const State st = state_of_key(s.key());
      for (int d = 1; d <= 4 && !seen; ++d) {
        const int x = st.x + static_cast<int>(kSteps[static_cast<std::size_t>(d)].dx);
        const int y = st.y + static_cast<int>(kSteps[static_cast<std::size_t>(d)].dy);
        for (const ProbePoint& probe : kProbePoints) {
          const int px = x + static_cast<int>(probe.dx);
          const int py = y + static_cast<int>(probe.dy);
          if (px < 0 || py < 0 || px >= raster.width || py >= raster.height) continue;
          const auto at = static_cast<std::size_t>(py) * raster.width + px;
          const std::uint8_t colour = raster.pixels[at];
          if (colour != 0 && (colour & ~wear[at]) == 0) seen = true;
        }
      }
    });
    if (seen) return true;
  }
  return false;
}

// A look's screen as drawn, whatever the search holds it as.
Screen Search::drawn_screen(const Look& look) {
  if (look.config.kept) return look.config.kept->screen();
  std::lock_guard lock(files_mutex_);
  Game& game = builder_->game;
  draw_entered(game, look.config.room, look.config.keys);
  draw_strength_bar(game);
  return game.svc.screen;
}

// The games' screens are of the looks as an earlier search held them.
void Search::forget_drawn_looks() {
  for (auto& w : workers_) {
    w->slot_of.clear();
    w->last = nullptr;
    for (auto& g : w->pool) g->look = nullptr;
  }
}

// Wears each look further where the states of the search in mode have had the tank: a pixel
// every bit of whose colour some tank picture drawn there holds can be made black. Whether
// any look lost a pixel it had.
bool Search::wear_further(int mode) {
  bool further = false;
  std::vector<std::uint8_t> outside = wearable_outside_;
  for (auto& [id, look] : looks_by_id_) {
    const LookGraph& graph = look->graphs[mode];
    if (graph.table.size() == 0) continue;
    const Screen drawn = drawn_screen(*look);
    const Raster& raster = drawn.raster();
    std::vector<std::uint8_t> bits(raster.pixels.size(), 0);  // what erasing may take there
    graph.table.for_each([&](const LookState& s) {
      const State st = state_of_key(s.key());
      for (int f = 1; f <= 4; ++f) {
        const Sprite& tank = tanks_[static_cast<std::size_t>(f)];
        const int width = tank.width();
        const int height = tank.height();
        if (tank.pixels().size() != static_cast<std::size_t>(width) * height) continue;
        for (int r = 0; r < height; ++r) {
          const int y = st.y + r;
          if (y < 0 || y >= raster.height) continue;
          for (int c = 0; c < width; ++c) {
            const int x = st.x + c;
            if (x < 0 || x >= raster.width) continue;
            bits[static_cast<std::size_t>(y) * raster.width + x] |=
                tank.pixels()[static_cast<std::size_t>(r) * width + c];
          }
        }
      }
    });
    if (look->wearable.size() != raster.pixels.size())
      look->wearable.assign(raster.pixels.size(), 0);
    if (outside.size() != raster.pixels.size()) outside.assign(raster.pixels.size(), 0);
    bool grew = false;
    for (int y = 0; y < raster.height; ++y) {
      for (int x = 0; x < raster.width; ++x) {
        const auto at = static_cast<std::size_t>(y) * raster.width + x;
        const std::uint8_t colour = raster.pixels[at];
        if (colour == 0 || (colour & ~bits[at]) != 0) continue;
        // Outside the play area no room change clears the wear: it counts for every look.
        if (!in_play_area(x, y)) outside[at] = 1;
        if (!look->wearable[at]) {
          look->wearable[at] = 1;
          grew = true;
        }
      }
    }
    if (grew) further = true;
  }
  if (outside != wearable_outside_) {
    further = true;
    wearable_outside_ = std::move(outside);
  }
  // The worn screens: every pixel that can be made black, black.
  for (auto& [id, look] : looks_by_id_) {
    if (look->wearable.empty() && wearable_outside_.empty()) continue;
    Screen screen = drawn_screen(*look);
    std::vector<std::uint8_t> pixels = screen.raster().pixels;
    for (std::size_t at = 0; at < pixels.size(); ++at) {
      const bool here = at < look->wearable.size() && look->wearable[at];
      const bool outside_here = at < wearable_outside_.size() && wearable_outside_[at];
      if (here || outside_here) pixels[at] = 0;
    }
    for (int y = 0; y < screen.raster().height; ++y)
      screen.put_row(y, pixels.data() + static_cast<std::size_t>(y) * screen.raster().width);
    look->worn = std::move(screen);
  }
  return further;
}

// Searches rooms worn as far as the tank could wear them, wearing them further with each
// search until the tank reaches no pixel it could wear that it could not before. Whether that
// search wins; when it does not, neither can the game.
bool Search::search_worn() {
  wear_further(kBrushing);
  for (;;) {
    mode_ = kWorn;
    for (auto& [id, look] : looks_by_id_) {
      look->graphs[kWorn] = LookGraph{};
      look->segments[kWorn].clear();
    }
    forget_drawn_looks();
    found_.rooms_reached.clear();
    found_.key_taken = {};
    found_.door_opened = {};
    found_.states = found_.table_bytes = found_.brushing_states = 0;
    if (solve()) return true;
    if (!wear_further(kWorn)) return false;
  }
}

}  // namespace qm::level_check
