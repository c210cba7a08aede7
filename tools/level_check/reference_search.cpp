// The plain search. Screens are kept by their rows: every distinct row of pixels is held
// once, a screen is the list of its rows' numbers and its extras (text, colours, cursor),
// and a state is the state record with the numbers of its grid and screen. Each is looked up
// by a hash and compared whole, so two states are one only when the game cannot tell them
// apart. A pass changes few rows; only those are put back and looked up again.
#include "level_check/reference_search.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

#include "game/game.h"
#include "level_check/byte_hash.h"
#include "level_check/level_check_internal.h"
#include "level_check/room_screens.h"
#include "play/game_loop.h"
#include "services/key_codes.h"
#include "tool_platform/tool_platform.h"

namespace qm::level_check {

namespace {

// Every key whose pass differs from another's: none (the latched command again), the arrows,
// space (and so any key that is no command: the tank stands), S, G and g. P's pause ends on a
// key that stays queued for the next pass, so it is a pass that stands followed by that key;
// Q ends the game.
struct Input {
  KeyPress press;
  const char* name;  // as a script names it
};
const std::array<Input, 9> kInputs = {{
    {KeyPress{""}, ""},
    {KeyPress{extended_key(kScanUp)}, "up"},
    {KeyPress{extended_key(kScanDown)}, "down"},
    {KeyPress{extended_key(kScanLeft)}, "left"},
    {KeyPress{extended_key(kScanRight)}, "right"},
    {KeyPress{" "}, "space"},
    {KeyPress{"S"}, "S"},
    {KeyPress{"G"}, "G"},
    {KeyPress{"g"}, "g"},
}};

constexpr std::uint8_t kArrowsAndSpace = 6;  // the first of kInputs: none, arrows, space

// What each pass writes before it reads it.
void forget_written_fields(GameState& s) {
  s.prev_tank_x = s.prev_tank_y = 0;
  s.tank_row = s.tank_col = 0;
  s.key_read.clear();
  s.command.clear();
}

// Numbers by hash, open addressing: a number's value is compared whole by the caller, and
// numbers of one hash lie one after another along the probes.
class HashSlots {
 public:
  HashSlots() : slots_(1 << 12) {}
  template <typename Same>
  std::uint32_t find(std::uint64_t hash, Same&& same) const {
    for (std::size_t i = slot(hash); slots_[i].id != kNone; i = (i + 1) & mask())
      if (slots_[i].hash == hash && same(slots_[i].id)) return slots_[i].id;
    return kNone;
  }
  void add(std::uint64_t hash, std::uint32_t id) {
    if ((count_ + 1) * 2 > slots_.size()) grow();
    std::size_t i = slot(hash);
    while (slots_[i].id != kNone) i = (i + 1) & mask();
    slots_[i] = {hash, id};
    ++count_;
  }
  static constexpr std::uint32_t kNone = ~0u;

 private:
  struct Slot {
    std::uint64_t hash = 0;
    std::uint32_t id = kNone;
  };
  std::size_t mask() const { return slots_.size() - 1; }
  std::size_t slot(std::uint64_t hash) const {
    return static_cast<std::size_t>((hash * 0x9E3779B97F4A7C15ULL) >> 17) & mask();
  }
  void grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    for (const Slot& s : old) {
      if (s.id == kNone) continue;
      std::size_t i = slot(s.hash);
      while (slots_[i].id != kNone) i = (i + 1) & mask();
      slots_[i] = s;
    }
  }
  std::vector<Slot> slots_;
  std::size_t count_ = 0;
};

// Values held once each, by number; T is a vector of something trivially comparable.
template <typename T>
class Interned {
 public:
  std::uint32_t intern(const T& value) {
    return intern(value, hash_bytes(value.data(), value.size() * sizeof(value[0])));
  }
  std::uint32_t intern(const T& value, std::uint64_t h) {
    const std::uint32_t known =
        slots_.find(h, [&](std::uint32_t id) { return values_[id] == value; });
    if (known != HashSlots::kNone) return known;
    const auto id = static_cast<std::uint32_t>(values_.size());
    values_.push_back(value);
    slots_.add(h, id);
    return id;
  }
  const T& operator[](std::uint32_t id) const { return values_[id]; }

 private:
  std::vector<T> values_;
  HashSlots slots_;
};

// Rows of pixels held once each, by number, with a hash that is the xor of one hash per word
// of eight pixels and its place: a row changed in a few places has its hash changed in those
// words only.
class RowPool {
 public:
  explicit RowPool(std::size_t width) : width_(width), words_((width + 7) / 8) {}
  std::uint64_t hash_of(const std::uint8_t* row) const {
    std::uint64_t h = 0;
    for (std::size_t k = 0; k < words_; ++k) h ^= word_hash(k, word_at(row, k));
    return h;
  }
  // Row `was`'s hash, for row, which differs from it in columns left..right only.
  std::uint64_t hash_changed(std::uint32_t was, const std::uint8_t* row, int left,
                             int right) const {
    std::uint64_t h = hashes_[was];
    const std::uint8_t* old = data(was);
    const auto last = static_cast<std::size_t>(right) / 8;
    for (std::size_t k = static_cast<std::size_t>(left) / 8; k <= last; ++k) {
      const std::uint64_t a = word_at(old, k);
      const std::uint64_t b = word_at(row, k);
      if (a != b) h ^= word_hash(k, a) ^ word_hash(k, b);
    }
    return h;
  }
  std::uint32_t intern(const std::uint8_t* row, std::uint64_t h) {
    const std::uint32_t known =
        slots_.find(h, [&](std::uint32_t id) { return std::memcmp(data(id), row, width_) == 0; });
    if (known != HashSlots::kNone) return known;
    const auto id = static_cast<std::uint32_t>(hashes_.size());
    bytes_.insert(bytes_.end(), row, row + width_);
    hashes_.push_back(h);
    slots_.add(h, id);
    return id;
  }
  const std::uint8_t* data(std::uint32_t id) const { return bytes_.data() + id * width_; }

 private:
  // The k-th eight pixels; a last word short of eight is filled with zeros.
  std::uint64_t word_at(const std::uint8_t* row, std::size_t k) const {
    std::uint64_t w = 0;
    std::memcpy(&w, row + 8 * k, std::min<std::size_t>(8, width_ - 8 * k));
    return w;
  }
  static std::uint64_t word_hash(std::size_t k, std::uint64_t w) {
    std::uint64_t h = (w ^ (k * 0xD6E8FEB86659FD93ULL)) * 0x9E3779B97F4A7C15ULL;
    h ^= h >> 32;
    return h * 0xBF58476D1CE4E5B9ULL;
  }
  std::size_t width_;
  std::size_t words_;
  std::vector<std::uint8_t> bytes_;
  std::vector<std::uint64_t> hashes_;
  HashSlots slots_;
};

// Extras are rarely more than a handful; kept apart from the rows.
class ExtrasPool {
 public:
  std::uint32_t intern(const Screen::Extras& e) {
    for (std::uint32_t i = 0; i < values_.size(); ++i)
      if (values_[i] == e) return i;
    values_.push_back(e);
    return static_cast<std::uint32_t>(values_.size() - 1);
  }
  const Screen::Extras& operator[](std::uint32_t id) const { return values_[id]; }

 private:
  std::vector<Screen::Extras> values_;
};

struct Record {
  GameState state;
  std::uint32_t seed = 0;
  std::uint32_t grid = 0;
  std::uint32_t screen = 0;
  std::int64_t parent = -1;
  std::uint8_t input = 0;
  bool entered_room = false;  // the pass that made it ended in a room's wait
};

// The browser build's library has no std::bit_cast.
std::uint32_t bits_of(float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

std::uint64_t hash_state(const GameState& s) {
  std::uint64_t h = 0;
  for (float v : {s.room, s.tank_x, s.tank_y, s.tank_facing, s.prev_tank_x, s.prev_tank_y,
                  s.tank_row, s.tank_col, s.strength, s.orb_x, s.orb_y, s.orb_heading, s.orb_state,
                  s.orb_row, s.orb_col, s.game_event, s.show_debug, s.speed_mode})
    h = mix(h, bits_of(v));
  for (float v : s.key_state) h = mix(h, bits_of(v));
  for (const std::string* text : {&s.ext_prefix, &s.move_command, &s.key_read, &s.command})
    h = mix(h, hash_bytes(text->data(), text->size()));
  return h;
}

class Reference {
 public:
  Reference(HostFiles& files, const ReferenceOptions& options)
      : options_(options), svc_(platform_, files), game_(svc_) {}

  ReferenceFound run();

 private:
  std::vector<std::int16_t> grid_now() const { return grid_cells(game_.grid); }
  void rows_now(bool all, const std::vector<std::uint32_t>* like = nullptr);
  void put_back(const Record& r);
  void forget_screen() {
    shown_.clear();
    shown_grid_ = ~0u;
  }
  // The record of the game as it stands; its index and whether it is new.
  std::pair<std::int64_t, bool> add(Record r);
  void note(const GameState& s);

  const ReferenceOptions& options_;
  ToolPlatform platform_;
  Services svc_;
  Game game_;
  ReferenceFound found_;

  RowPool rows_{640};
  Interned<std::vector<std::uint32_t>> screens_;  // row numbers, then the extras' number
  Interned<std::vector<std::int16_t>> grids_;
  ExtrasPool extras_;
  std::vector<Record> records_;
  HashSlots states_;
  std::vector<std::uint32_t> shown_;  // the screen the game holds, by row numbers; empty: unknown
  std::uint32_t shown_grid_ = ~0u;
  struct Entered {
    std::vector<std::uint8_t> pixels;
    std::vector<std::uint32_t> shown;
  } entered_;  // the screen the last pass into another room made
};

// The screen's rows by number in shown_, which held the screen before the pass: only what
// was drawn since is looked at again (everything when all is true).
void Reference::rows_now(bool all, const std::vector<std::uint32_t>* like) {
  const Raster& raster = svc_.screen.raster();
  const auto height = static_cast<std::size_t>(raster.height);
  const std::vector<Screen::Span> drawn = svc_.screen.take_drawn();
  if (raster.width != 640) throw std::logic_error("a pass left a screen of another width");
  if (all || shown_.size() != height + 1) {
    shown_.assign(height + 1, HashSlots::kNone);
    for (std::size_t y = 0; y < height; ++y) {
      const std::uint8_t* row = raster.row(static_cast<int>(y));
      shown_[y] = rows_.intern(row, rows_.hash_of(row));
    }
  } else {
    for (std::size_t y = 0; y < drawn.size() && y < height; ++y) {
      const int left = std::max(drawn[y].left, 0);
      const int right = std::min(drawn[y].right, raster.width - 1);
      if (left > right) continue;
      std::uint32_t& id = shown_[y];
      const std::uint8_t* row = raster.row(static_cast<int>(y));
      const std::uint8_t* was = rows_.data(id);
      // Drawn over with what was there (the strength bar, mostly): the same row.
      if (std::memcmp(was + left, row + left, static_cast<std::size_t>(right - left + 1)) == 0)
        continue;
      // A room entered again: most of its rows are as the last entry drew them.
      if (like && y < like->size() &&
          std::memcmp(rows_.data((*like)[y]), row, static_cast<std::size_t>(raster.width)) == 0) {
        id = (*like)[y];
        continue;
      }
      id = rows_.intern(row, rows_.hash_changed(id, row, left, right));
    }
  }
  if (shown_.back() == HashSlots::kNone || !svc_.screen.has_extras(extras_[shown_.back()]))
    shown_.back() = extras_.intern(svc_.screen.extras());
}

// The game made to stand at r: only what differs from what it holds is put back.
void Reference::put_back(const Record& r) {
  game_.state = r.state;
  if (r.grid != shown_grid_) {
    set_grid(game_.grid, grids_[r.grid]);
    shown_grid_ = r.grid;
  }
  const std::vector<std::uint32_t>& rows = screens_[r.screen];
  const std::size_t height = rows.size() - 1;
  if (svc_.screen.mode() != 12) svc_.screen.set_screen_mode(12);
  if (shown_.size() != rows.size()) shown_.assign(rows.size(), ~0u);
  for (std::size_t y = 0; y < height; ++y) {
    if (shown_[y] == rows[y]) continue;
    svc_.screen.put_row(static_cast<int>(y), rows_.data(rows[y]));
    shown_[y] = rows[y];
  }
  if (shown_.back() != rows.back()) {
    svc_.screen.set_extras(extras_[rows.back()]);
    shown_.back() = rows.back();
  }
  svc_.keyboard.discard_queued_keys();
  svc_.screen.take_drawn();
}

std::pair<std::int64_t, bool> Reference::add(Record r) {
  r.screen = screens_.intern(shown_);
  std::uint64_t h = mix(hash_state(r.state), r.seed);
  h = mix(mix(h, r.grid), r.screen);
  const std::uint32_t known = states_.find(h, [&](std::uint32_t i) {
    const Record& o = records_[i];
    return o.grid == r.grid && o.screen == r.screen && o.seed == r.seed && o.state == r.state;
  });
  if (known != HashSlots::kNone) return {known, false};
  states_.add(h, static_cast<std::uint32_t>(records_.size()));
  records_.push_back(std::move(r));
  note(records_.back().state);
  return {static_cast<std::int64_t>(records_.size() - 1), true};
}

void Reference::note(const GameState& s) {
  found_.rooms_reached.insert(to_index(s.room));
  for (int i = 1; i <= 4; ++i) {
    if (s.key_state[i] == kKeyCarried || s.key_state[i] == kKeyUsed) found_.key_taken[i] = true;
    if (s.key_state[i] == kKeyUsed) found_.door_opened[i] = true;
  }
}

ReferenceFound Reference::run() {
  if (!boot_without_orbs(game_, platform_, found_.error)) return found_;
  {
    Record first;
    first.state = game_.state;
    if (!options_.keep_written_fields) forget_written_fields(first.state);
    first.seed = svc_.random.seed();
    first.grid = grids_.intern(grid_now());
    shown_grid_ = first.grid;
    rows_now(true);
    add(std::move(first));
  }
  std::vector<std::int64_t> passes{0};  // by record: the passes played to reach it
  const std::uint8_t inputs = options_.every_key ? kInputs.size() : kArrowsAndSpace;
  for (std::size_t at = 0; at < records_.size(); ++at) {
    for (std::uint8_t input = 0; input < inputs; ++input) {
      const Record& from = records_[at];
      put_back(from);
      const std::uint32_t grid_before = from.grid;
      platform_.arrow = &kInputs[input].press;
      Record next;
      try {
        if (move_pass(game_)) {
          next.entered_room = true;
          enter_room(game_);  // the wait's key is the platform's, and thrown away
        }
      } catch (const ProgramEnded& ended) {
        forget_screen();
        if (ended.why == Ending::Win && !found_.won) {
          found_.won = true;
          found_.win_passes = passes[at] + 1;
          found_.win_way.assign(1, {kInputs[input].name, false});
          for (auto i = static_cast<std::size_t>(at); records_[i].parent >= 0;
               i = static_cast<std::size_t>(records_[i].parent))
            found_.win_way.insert(found_.win_way.begin(),
                                  {kInputs[records_[i].input].name, records_[i].entered_room});
        }
        continue;
      } catch (const RunTimeError&) {
        forget_screen();  // the real game ends with its failure report here
        continue;
      }
      if (!svc_.keyboard.empty()) throw std::logic_error("a pass left keys in the buffer");
      next.state = game_.state;
      if (!options_.keep_written_fields) forget_written_fields(next.state);
      next.seed = svc_.random.seed();
      const std::vector<std::int16_t> grid = grid_now();
      next.grid = grid == grids_[grid_before] ? grid_before : grids_.intern(grid);
      shown_grid_ = next.grid;
      if (next.entered_room && entered_.pixels == svc_.screen.raster().pixels &&
          !entered_.shown.empty() && svc_.screen.has_extras(extras_[entered_.shown.back()])) {
        // The room entered as by the last pass that entered one, pixel for pixel: every key
        // of a pass across an edge makes the same screen.
        svc_.screen.take_drawn();
        shown_ = entered_.shown;
      } else {
        rows_now(false, next.entered_room && entered_.shown.size() == shown_.size()
                            ? &entered_.shown
                            : nullptr);
        if (next.entered_room) {
          entered_.pixels = svc_.screen.raster().pixels;
          entered_.shown = shown_;
        }
      }
      next.parent = static_cast<std::int64_t>(at);
      next.input = input;
      const auto [index, fresh] = add(std::move(next));
      if (!fresh) continue;
      passes.push_back(passes[at] + 1);
      if (static_cast<std::int64_t>(records_.size()) >= options_.max_states) {
        found_.limit_hit = true;
        found_.states = static_cast<std::int64_t>(records_.size());
        return found_;
      }
    }
  }
  found_.states = static_cast<std::int64_t>(records_.size());
  return found_;
}

}  // namespace

ReferenceFound reference_search(HostFiles& files, const ReferenceOptions& options) {
  Reference reference(files, options);
  return reference.run();
}

std::string reference_script(const ReferenceFound& found) {
  std::string script = "clock 12:00:00.00\nkey 1\nkey space\n";
  int passes = 0;  // passes with no key, not yet written
  for (const ReferenceFound::Pass& pass : found.win_way) {
    if (!pass.key.empty()) {
      if (passes > 0) script += "passes " + std::to_string(passes) + "\n";
      script += "key " + pass.key + "\n";
      passes = 0;
    }
    ++passes;
    if (pass.enters_room) {
      script += "passes " + std::to_string(passes) + "\nkey space\n";
      passes = 0;
    }
  }
  if (passes > 0) script += "passes " + std::to_string(passes) + "\n";
  return script + "key space\n";
}

}  // namespace qm::level_check
