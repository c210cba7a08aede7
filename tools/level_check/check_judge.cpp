#include "level_check/check_judge.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <vector>

#include "level_check/level_check_internal.h"
#include "level_check/memory_files.h"

namespace qm::level_check {

namespace {

std::string rooms_list(const std::set<int>& rooms) {
  std::string text;
  for (int room : rooms) text += (text.empty() ? "" : " ") + std::to_string(room);
  return text.empty() ? "none" : text;
}

std::string sets_list(const std::array<bool, 5>& sets) {
  std::string text;
  for (int i = 1; i <= 4; ++i)
    if (sets[static_cast<std::size_t>(i)]) text += std::to_string(i);
  return text.empty() ? "none" : text;
}

bool covers(const std::set<int>& all, const std::set<int>& some) {
  return std::includes(all.begin(), all.end(), some.begin(), some.end());
}

bool covers(const std::array<bool, 5>& all, const std::array<bool, 5>& some) {
  for (std::size_t i = 1; i < all.size(); ++i)
    if (some[i] && !all[i]) return false;
  return true;
}

}  // namespace

Judged judge_labyrinth(const LabyrinthFiles& pictures, const LevelCodes& levels,
                       const JudgeOptions& options) {
  std::map<std::string, std::vector<std::uint8_t>> files = pictures.files;
  std::string error;
  if (!levels_file_bytes(levels, files["levels.001"], error)) throw std::invalid_argument(error);

  Judged judged;
  const auto t0 = std::chrono::steady_clock::now();
  {
    MemoryFiles memory(files);
    LevelCheckOptions fast;
    fast.threads = options.threads;
    fast.explore_all = true;
    const FilesChecked checked = check_files(memory, fast, judged.fast);
    judged.fast_keys = checked.key_taken;
    judged.fast_doors = checked.door_opened;
  }
  const auto t1 = std::chrono::steady_clock::now();
  if (judged.fast.states_searched > options.most_fast_states) return judged;
  if (judged.fast.status == LevelCheckResult::Status::SearchLimit && judged.fast.stopped_by_wear) {
    judged.unproven = true;
    return judged;
  }
  {
    MemoryFiles memory(files);
    judged.reference = reference_search(memory, options.reference);
  }
  const auto t2 = std::chrono::steady_clock::now();
  judged.fast_seconds = std::chrono::duration<double>(t1 - t0).count();
  judged.reference_seconds = std::chrono::duration<double>(t2 - t1).count();
  const ReferenceFound& ref = judged.reference;
  if (ref.limit_hit || !ref.error.empty()) return judged;
  judged.judged = true;

  using Status = LevelCheckResult::Status;
  const Status status = judged.fast.status;
  const std::set<int> fast_rooms(judged.fast.rooms_reachable.begin(),
                                 judged.fast.rooms_reachable.end());
  std::string& d = judged.disagreement;
  // On rooms worn as far as they could be, the fast check reaches all the game can, and maybe
  // more.
  const bool worn = judged.fast.searched_wear;
  if (status != Status::Winnable && status != Status::NotWinnable) {
    d = "the fast check gave no verdict: " + level_check_text(judged.fast);
  } else if ((status == Status::Winnable) != ref.won) {
    d = ref.won ? "the fast check says not winnable; the plain search wins in " +
                      std::to_string(ref.win_passes) + " passes"
                : "the fast check says winnable; the plain search finds no win";
  } else if (worn ? !covers(fast_rooms, ref.rooms_reached) : fast_rooms != ref.rooms_reached) {
    d = "rooms reached: the fast check " + rooms_list(fast_rooms) + ", the plain search " +
        rooms_list(ref.rooms_reached);
  } else if (worn ? !covers(judged.fast_keys, ref.key_taken) : judged.fast_keys != ref.key_taken) {
    d = "keys taken: the fast check " + sets_list(judged.fast_keys) + ", the plain search " +
        sets_list(ref.key_taken);
  } else if (worn ? !covers(judged.fast_doors, ref.door_opened)
                  : judged.fast_doors != ref.door_opened) {
    d = "doors opened: the fast check " + sets_list(judged.fast_doors) + ", the plain search " +
        sets_list(ref.door_opened);
  }
  return judged;
}

}  // namespace qm::level_check
