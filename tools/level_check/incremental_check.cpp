// A check reuses the one before wherever the edit cannot have changed what it found. A pass
// depends on nothing but the room it is made in (its cells, drawn with the key sets' state)
// and the state: leaving a room depends on the tank's place alone, entering one draws that
// room alone. So
// - when the edited rooms were never entered by the search before, the search from scratch
//   makes the very same passes: its verdict, route and rooms stand, and only the summary of
//   where keys, doors and the exit lie is read again;
// - else the labyrinth is searched again, taking every room's look the search before found
//   from its memory, so only the looks of the edited rooms are searched.
#include "level_check/incremental_check.h"

#include <array>
#include <set>

#include "game/room_grid.h"
#include "game/sprite_catalogue.h"
#include "level_check/level_check_internal.h"
#include "level_check/memory_files.h"
#include "level_check/room_screens.h"
#include "level_map/level_map.h"
#include "services/whole_file.h"

namespace qm {

// The labyrinth a check was made of, its verdict and what its search took.
class CheckMemory {
 public:
  LabyrinthFiles labyrinth;
  std::int64_t max_states = 0;
  std::int64_t max_memory = 0;
  std::int64_t clock = 0;
  LevelCheckResult verdict;
  std::array<bool, 5> key_taken{};
  std::array<bool, 5> door_opened{};
  level_check::SearchMemoryPtr looks;  // the rooms' looks its search found
};

namespace {

using Files = std::map<std::string, std::vector<std::uint8_t>>;

// Whether two labyrinths have the same pictures, so that rooms alike look alike.
bool same_pictures(const Files& before, const Files& after) {
  if (before.size() != after.size()) return false;
  for (const auto& [name, bytes] : after) {
    if (name == kLevelsFile) continue;
    auto it = before.find(name);
    if (it == before.end() || it->second != bytes) return false;
  }
  return true;
}

// The rooms whose cells differ between two room files; nullopt when more than cells differ
// (a length, a record past room 100, or a picture).
std::optional<std::set<int>> edited_rooms(const Files& before, const Files& after) {
  if (!same_pictures(before, after)) return std::nullopt;
  const auto& a = before.at(kLevelsFile);
  const auto& b = after.at(kLevelsFile);
  if (a.size() != b.size() || a.size() != kLevelsFileBytes) return std::nullopt;
  std::set<int> rooms;
  const std::size_t room_bytes = static_cast<std::size_t>(kCellsPerRoom) * kLevelRecordLength;
  for (int room = 1; room <= kRoomCount; ++room) {
    const std::size_t at = static_cast<std::size_t>(room - 1) * room_bytes;
    if (!std::equal(a.begin() + at, a.begin() + at + room_bytes, b.begin() + at))
      rooms.insert(room);
  }
  return rooms;
}

bool any_of(const std::set<int>& rooms, const std::vector<int>& among) {
  for (int room : among)
    if (rooms.count(room)) return true;
  return false;
}

// The summary of a labyrinth not won: where the exit lies, and the keys and doors the search
// never took or opened, read from the room file.
void summarise(const std::vector<std::uint8_t>& levels, const CheckMemory& was,
               LevelCheckResult& verdict) {
  using level_check::kKeySets;
  const LevelCodes codes = level_codes_of_file(levels.data(), levels.size());
  std::map<std::int16_t, std::vector<int>> where;
  for (int room = 1; room <= kRoomCount; ++room) {
    std::set<std::int16_t> here;
    for (int cell = 0; cell < kCellsPerRoom; ++cell)
      here.insert(codes.codes[static_cast<std::size_t>(room - 1) * kCellsPerRoom + cell]);
    for (std::int16_t code : here) where[code].push_back(room);
  }
  verdict.exit_rooms = where[Exit];
  verdict.keys_never_taken.clear();
  verdict.doors_never_opened.clear();
  for (int i = 1; i <= 4; ++i) {
    if (!was.key_taken[i] && !where[kKeySets[i].key].empty())
      verdict.keys_never_taken.push_back({kKeySets[i].key, i, where[kKeySets[i].key]});
    if (!was.door_opened[i] && !where[kKeySets[i].door].empty())
      verdict.doors_never_opened.push_back({kKeySets[i].door, i, where[kKeySets[i].door]});
  }
}

// The earlier check's memory made over to the edited labyrinth, when the edit leaves its
// verdict standing.
std::shared_ptr<CheckMemory> reuse(const CheckMemory& was, const LabyrinthFiles& labyrinth) {
  using Status = LevelCheckResult::Status;
  const Status status = was.verdict.status;
  if (status != Status::Winnable && status != Status::NotWinnable) return nullptr;
  const std::optional<std::set<int>> edited = edited_rooms(was.labyrinth.files, labyrinth.files);
  if (!edited) return nullptr;
  if (any_of(*edited, was.verdict.rooms_reachable)) return nullptr;
  auto memory = std::make_shared<CheckMemory>(was);
  memory->labyrinth = labyrinth;
  memory->verdict.states_searched = 0;
  memory->verdict.screens_drawn = 0;
  memory->verdict.seconds = 0;
  if (status == Status::NotWinnable)
    summarise(labyrinth.files.at(kLevelsFile), *memory, memory->verdict);
  return memory;
}

}  // namespace

// The room file of 100 rooms is 1.4 MB; a picture is far smaller.
constexpr std::size_t kMostDataFileBytes = 16u << 20;

bool LabyrinthFiles::read_directory(const std::string& dir, LabyrinthFiles& out,
                                    std::string& error) {
  std::vector<std::string> names = {kLevelsFile};
  for (const SpriteSlotInfo& slot : sprite_slots()) names.emplace_back(slot.file_name);
  LabyrinthFiles read;
  for (const std::string& name : names) {
    const std::string path = dir + "/" + name;
    // Regular files of a bounded size only, as every reader: no FIFO or device waits here.
    std::vector<std::uint8_t> bytes;
    std::string why;
    if (!read_whole_file(path, kMostDataFileBytes, bytes, why)) {
      error = path + ": cannot read it (" + why + ")";
      return false;
    }
    read.files[name] = std::move(bytes);
  }
  out = std::move(read);
  return true;
}

IncrementalCheckResult check_labyrinth(const LabyrinthFiles& labyrinth,
                                       const IncrementalCheckResult* previous,
                                       const IncrementalCheckOptions& options) {
  IncrementalCheckResult out;
  auto report = [&] {
    if (options.progress) options.progress(out.progress);
  };
  const CheckMemory* before = previous ? previous->memory.get() : nullptr;
  if (before && before->max_states == options.max_states &&
      before->max_memory == options.max_memory && before->clock == options.clock &&
      labyrinth.files.count(kLevelsFile)) {
    if (std::shared_ptr<CheckMemory> kept = reuse(*before, labyrinth)) {
      out.verdict = kept->verdict;
      out.progress.rooms_reused = kRoomCount;
      out.memory = std::move(kept);
      report();
      return out;
    }
  }

  auto memory = std::make_shared<CheckMemory>();
  memory->labyrinth = labyrinth;
  memory->max_states = options.max_states;
  memory->max_memory = options.max_memory;
  memory->clock = options.clock;
  LevelCheckResult& verdict = memory->verdict;
  if (!labyrinth.files.count(kLevelsFile)) {
    verdict.status = LevelCheckResult::Status::BadInput;
    verdict.error = std::string(kLevelsFile) + ": no such file";
  } else {
    level_check::MemoryFiles files(labyrinth.files);
    LevelCheckOptions search;
    search.max_states = options.max_states;
    search.max_memory = options.max_memory;
    search.threads = options.threads;
    search.screens_kept = options.screens_kept;
    search.clock = options.clock;
    search.progress = [&](std::int64_t states, int rooms) {
      out.progress.states = states;
      out.progress.rooms_searched = rooms;
      report();
    };
    // Looks are kept by their contents, pictures apart.
    memory->looks =
        before && before->looks && same_pictures(before->labyrinth.files, labyrinth.files)
            ? level_check::copy_search_memory(before->looks)
            : level_check::new_search_memory();
    const level_check::FilesChecked checked =
        level_check::check_files(files, search, verdict, memory->looks);
    out.progress.rooms_searched = checked.rooms_searched;
    out.progress.rooms_reused = checked.rooms_kept;
    memory->key_taken = checked.key_taken;
    memory->door_opened = checked.door_opened;
    if (checked.route)
      verdict.script = level_check::route_script(*checked.route, options.clock, {});
  }
  out.verdict = verdict;
  out.progress.states = verdict.states_searched;
  out.memory = std::move(memory);
  report();
  return out;
}

}  // namespace qm
