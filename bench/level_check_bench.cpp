// The level check's figures on a labyrinth (the shipped one by default): a full check from
// scratch and the replay of its route, then a table of one-room edits each checked and its
// route replayed after the full check and its replay, as an editor checks them. A timed
// command, run on a quiet core:
//
//   taskset -c 0 build/bench/level_check_bench [--dir DIR] [--threads N] [--edits N]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/room_grid.h"
#include "level_check/incremental_check.h"
#include "level_check/route_replay.h"

namespace qm {
namespace {

// Each edit holds its own full copy of the labyrinth's files, so edits never build on one another
// and each differs from the checked labyrinth in one room.
struct Edit {
  std::string name;
  LabyrinthFiles labyrinth;
};

// Byte offset of a cell's record in the levels file. Rooms, rows and columns count from 1 and the
// columns run fastest: room 2, row 1, column 3 is record kCellsPerRoom + 2, counted from 0.
std::size_t record_at(int room, int row, int column) {
  return (static_cast<std::size_t>(room - 1) * kCellsPerRoom +
          static_cast<std::size_t>(row - 1) * kGridColumns + static_cast<std::size_t>(column - 1)) *
         kLevelRecordLength;
}

// The code is the record's first two bytes, low byte first, and the cast restores the sign: FF FF
// reads as -1. The index is not checked, so the file must reach past both bytes.
std::int16_t code_at(const std::vector<std::uint8_t>& levels, int room, int row, int column) {
  const std::size_t at = record_at(room, row, column);
  return static_cast<std::int16_t>(levels[at] | (levels[at + 1] << 8));
}

// The inverse of code_at. Only the two code bytes change, and the rest of the record stays as it
// was read.
void set_code(std::vector<std::uint8_t>& levels, int room, int row, int column, std::int16_t code) {
  const std::size_t at = record_at(room, row, column);
  levels[at] = static_cast<std::uint8_t>(code & 0xFF);
  levels[at + 1] = static_cast<std::uint8_t>((code >> 8) & 0xFF);
}

// True for cells off the outermost rows and columns. find_cell uses it to keep the walls and keys
// inside a room apart from the openings on its edge.
bool inner(int row, int column) {
  return row > 1 && row < kGridRows && column > 1 && column < kGridColumns;
}

// The first cell of a room (inner or on its edge) holding one of codes, row by row.
bool find_cell(const std::vector<std::uint8_t>& levels, int room, bool want_inner,
               const std::vector<std::int16_t>& codes, int& row, int& column) {
  // The caller's row and column are the loop counters themselves, so on success they already name
  // the cell found. After a failure they lie past the grid and must not be used.
  for (row = 1; row <= kGridRows; ++row)
    for (column = 1; column <= kGridColumns; ++column)
      if (inner(row, column) == want_inner &&
          std::find(codes.begin(), codes.end(), code_at(levels, room, row, column)) != codes.end())
        return true;
  return false;
}

// The edits of the table: a wall moved, a key moved, a door closed, a room emptied and a
// corridor cut, each in rooms spread over the labyrinth, where the room has what it needs.
std::vector<Edit> edit_table(const LabyrinthFiles& labyrinth, std::size_t most) {
  const std::vector<std::uint8_t>& levels = labyrinth.files.at(kLevelsFile);
  const std::vector<std::int16_t> walls = {SqWall01, SqWall02, SqWall03, SqWall04,
                                           HWall01,  VWall01,  HWall02,  VWall02};
  const std::vector<std::int16_t> keys = {Key01, Key02, Key03, Key04};
  std::vector<Edit> edits;
  // The limit is tested before the labyrinth is copied. A change that returns false found no
  // suitable cell, and its copy is dropped, so the table can end up shorter than asked.
  auto add = [&](const std::string& name, int room, auto change) {
    if (edits.size() >= most) return;
    Edit e{name + " in room " + std::to_string(room), labyrinth};
    if (change(e.labyrinth.files.at(kLevelsFile))) edits.push_back(std::move(e));
  };
  // Both cells are found before anything is written. The wall's code must be copied to the empty
  // cell before the wall is cleared, or the code would be lost.
  auto wall_moved = [&](int room, std::vector<std::uint8_t>& l) {
    int wr, wc, er, ec;
    if (!find_cell(l, room, true, walls, wr, wc) || !find_cell(l, room, true, {Empty}, er, ec))
      return false;
    set_code(l, room, er, ec, code_at(l, room, wr, wc));
    set_code(l, room, wr, wc, Empty);
    return true;
  };
  auto key_moved = [&](int room, std::vector<std::uint8_t>& l) {
    int kr, kc, er, ec;
    if (!find_cell(l, room, true, keys, kr, kc) || !find_cell(l, room, true, {Empty}, er, ec))
      return false;
    set_code(l, room, er, ec, code_at(l, room, kr, kc));
    set_code(l, room, kr, kc, Empty);
    return true;
  };
  // An empty cell on the edge is the opening filled here. corridor_cut picks its cell by the same
  // search but puts a wall there instead of a door.
  auto door_closed = [&](int room, std::vector<std::uint8_t>& l) {
    int r, c;
    if (!find_cell(l, room, false, {Empty}, r, c)) return false;
    set_code(l, room, r, c, DoorG);
    return true;
  };
  // Clears the edge as well as the inside. It needs nothing from the room, so it cannot be
  // refused.
  auto room_emptied = [&](int room, std::vector<std::uint8_t>& l) {
    for (int r = 1; r <= kGridRows; ++r)
      for (int c = 1; c <= kGridColumns; ++c) set_code(l, room, r, c, Empty);
    return true;
  };
  auto corridor_cut = [&](int room, std::vector<std::uint8_t>& l) {
    int r, c;
    if (!find_cell(l, room, false, {Empty}, r, c)) return false;
    set_code(l, room, r, c, SqWall01);
    return true;
  };
  // The rooms with a key, for the key moved; the other edits take rooms in turn.
  std::vector<int> key_rooms;
  // Uses the same search as key_moved, for a key off the edge, so a listed room can only be
  // refused for want of an empty inner cell.
  for (int room = 1; room <= kRoomCount; ++room) {
    int r, c;
    if (find_cell(levels, room, true, keys, r, c)) key_rooms.push_back(room);
  }
  const std::vector<int> rooms = {45, 64, 12, 37, 73, 86, 28, 5, 91, 52, 17, 100, 33, 66, 58};
  std::size_t next_key_room = 0;
  // Turn i picks both the kind of edit and the room: turn 0 moves a wall in room 45, turn 2 closes
  // a door in room 12, turn 5 moves a wall in room 86. A refused edit still uses up its turn, and
  // the bound of 75 turns ends the loop when most is larger than the table can get.
  for (std::size_t i = 0; edits.size() < most && i < 5 * rooms.size(); ++i) {
    const int room = rooms[i % rooms.size()];
    switch (i % 5) {
      case 0:
        add("a wall moved", room, [&](auto& l) { return wall_moved(room, l); });
        break;
      case 1:
        // Key rooms are taken in rising order, one per turn, whether or not the edit succeeds.
        // Once they run out, these turns add nothing.
        if (next_key_room < key_rooms.size()) {
          const int key_room = key_rooms[next_key_room++];
          add("a key moved", key_room, [&](auto& l) { return key_moved(key_room, l); });
        }
        break;
      case 2:
        add("a door closed", room, [&](auto& l) { return door_closed(room, l); });
        break;
      case 3:
        add("a room emptied", room, [&](auto& l) { return room_emptied(room, l); });
        break;
      case 4:
        add("a corridor cut", room, [&](auto& l) { return corridor_cut(room, l); });
        break;
    }
  }
  return edits;
}

double ms_since(std::chrono::steady_clock::time_point began) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began)
      .count();
}

// ru_maxrss is the highest resident size the process has reached so far and never falls, so the
// moment of the call decides what the figure covers.
long peak_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;  // kilobytes on Linux
}

// Returns 2 for a bad command line, 1 when the labyrinth cannot be read or checked, and otherwise
// 0. The full check and its replay are kept to the end, because every edit is checked and replayed
// against them.
int run(int argc, char** argv) {
  std::string dir = QM_BENCH_DATA_DIR;
  IncrementalCheckOptions options;
  std::size_t most_edits = 10;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::printf(
          "usage: level_check_bench [--dir DIR] [--threads N] [--edits N]\n"
          "  --dir DIR    the data directory (default %s)\n"
          "  --threads N  threads of the search (default 1; 0: the CPUs it may run on)\n"
          "  --edits N    one-room edits to check after the full check (default 10)\n",
          QM_BENCH_DATA_DIR);
      return 0;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "level_check_bench: %s wants a value\n", arg.c_str());
      return 2;
    }
    const std::string value = argv[++i];
    char* end = nullptr;
    const long number = std::strtol(value.c_str(), &end, 10);
    // strtol stops at the first character it cannot use, so "12x" fails the test on end. An empty
    // value would pass that test, hence the separate check. For --dir the result is ignored.
    const bool is_number = !value.empty() && *end == '\0' && number >= 0;
    if (arg == "--dir") {
      dir = value;
    } else if ((arg == "--threads" || arg == "--edits") && is_number) {
      if (arg == "--threads")
        options.threads = static_cast<int>(number);
      else
        most_edits = static_cast<std::size_t>(number);
    } else {
      std::fprintf(stderr, "level_check_bench: cannot read %s %s\n", arg.c_str(), value.c_str());
      return 2;
    }
  }

  LabyrinthFiles labyrinth;
  std::string error;
  if (!LabyrinthFiles::read_directory(dir, labyrinth, error)) {
    std::fprintf(stderr, "level_check_bench: %s\n", error.c_str());
    return 1;
  }
  const auto began = std::chrono::steady_clock::now();
  const IncrementalCheckResult full = check_labyrinth(labyrinth, nullptr, options);
  const double full_ms = ms_since(began);
  // Read before the replay and the edits, whose memory could raise the peak.
  const long full_peak = peak_mb();
  // Only unusable input stops the run. A labyrinth without a winning route is still timed, edits
  // included.
  if (full.verdict.status == LevelCheckResult::Status::BadInput) {
    std::fprintf(stderr, "level_check_bench: %s\n", full.verdict.error.c_str());
    return 1;
  }
  const std::string verdict = level_check_text(full.verdict);
  std::printf("%s", verdict.substr(0, verdict.find('\n') + 1).c_str());
  const double states = static_cast<double>(full.verdict.states_searched);
  std::printf("full check: %.0f ms, %ld MB peak\n", full_ms, full_peak);
  // For example, 2,000,000 states in 4000 ms with a 500 MB peak give 500,000 a second and 262
  // bytes each. The peak is the whole process's, so the bytes cover more than the states alone.
  std::printf("states: %.0f, %.0f a second, %.0f bytes of peak memory each\n", states,
              states / (full_ms / 1000), static_cast<double>(full_peak) * 1024 * 1024 / states);

  const auto replay_began = std::chrono::steady_clock::now();
  const RouteReplayResult replay = replay_route_script(labyrinth, full.verdict.script, nullptr);
  const double replay_ms = ms_since(replay_began);
  std::printf("full replay: %.0f ms, %d runs, %s\n", replay_ms, replay.outcome.runs,
              replay.outcome.won ? "won" : replay.outcome.failure.c_str());

  std::vector<double> times;
  // Check time plus replay time. An edit with no route adds its check time alone, so both lists
  // keep one entry per edit.
  std::vector<double> verdict_times;
  int reused = 0;
  long rooms_kept = 0, rooms_searched = 0;
  for (const Edit& edit : edit_table(labyrinth, most_edits)) {
    const auto edit_began = std::chrono::steady_clock::now();
    // The earlier result passed in is the full check's, not the previous edit's, so the order of
    // the edits does not change what each is compared with.
    const IncrementalCheckResult after = check_labyrinth(edit.labyrinth, &full, options);
    times.push_back(ms_since(edit_began));
    std::string replayed = "no route to replay";
    if (after.verdict.status == LevelCheckResult::Status::Winnable) {
      const auto edit_replay_began = std::chrono::steady_clock::now();
      const RouteReplayResult again =
          replay_route_script(edit.labyrinth, after.verdict.script, &replay);
      const double ms = ms_since(edit_replay_began);
      replayed = "replay " + std::to_string(static_cast<long>(ms)) + " ms, " +
                 std::to_string(again.outcome.runs) + " runs" + (again.reused ? " (kept)" : "") +
                 (again.outcome.won ? ", won" : ", not won: " + again.outcome.failure);
      verdict_times.push_back(times.back() + ms);
    } else {
      verdict_times.push_back(times.back());
    }
    // An edit counts as answered from the check before only if not one room had to be searched; a
    // single searched room makes it "searched again".
    const bool hit = after.progress.rooms_searched == 0;
    reused += hit;
    rooms_kept += after.progress.rooms_reused;
    rooms_searched += after.progress.rooms_searched;
    const std::string text = level_check_text(after.verdict);
    std::printf("  %s: %.0f ms, %s (%d rooms' looks searched, %d kept), %s; %s\n",
                edit.name.c_str(), times.back(), hit ? "from the check before" : "searched again",
                after.progress.rooms_searched, after.progress.rooms_reused,
                text.substr(0, text.find('\n')).c_str(), replayed.c_str());
  }
  // With --edits 0 or no edit that fits there is nothing to sum up, and the median, the maximum
  // and the percentage below all need at least one time.
  if (times.empty()) return 0;
  // Takes its list by value, so sorting leaves the caller's order alone. An even count averages
  // the middle two: 10, 40, 20, 30 gives 25.
  auto median_and_max = [](std::vector<double> sorted, const char* what) {
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted.size() % 2
                              ? sorted[sorted.size() / 2]
                              : (sorted[sorted.size() / 2 - 1] + sorted[sorted.size() / 2]) / 2;
    std::printf("%s: median %.0f ms, max %.0f ms over %zu edits\n", what, median, sorted.back(),
                sorted.size());
  };
  median_and_max(times, "one-room edit");
  median_and_max(verdict_times, "one-room edit, check and replay");
  std::printf("edits answered from the check before: %d of %zu (%.0f %%)\n", reused, times.size(),
              100.0 * reused / static_cast<double>(times.size()));
  // Guards the division: the sum is 0 if no edit reported a room as kept or searched.
  if (rooms_kept + rooms_searched > 0)
    std::printf(
        "rooms reached whose looks came from the check before: %ld of %ld (%.0f %%)\n", rooms_kept,
        rooms_kept + rooms_searched,
        100.0 * static_cast<double>(rooms_kept) / static_cast<double>(rooms_kept + rooms_searched));
  return 0;
}

}  // namespace
}  // namespace qm

int main(int argc, char** argv) {
  return qm::run(argc, argv);
}
