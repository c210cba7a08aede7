// The level check's text report and exit status.
#include <algorithm>
#include <sstream>

#include "level_check/level_check.h"
#include "level_map/tile_legend.h"
#include "script/script.h"

namespace qm {

namespace {

// The range check comes before the lookup because the code is signed and indexes kTileLegend
// directly; a negative code or one past the table's end prints as "?".
const char* tile_name(std::int16_t code) {
  if (code >= 0 && code < static_cast<std::int16_t>(kTileLegend.size()))
    return kTileLegend[static_cast<std::size_t>(code)].name;
  return "?";
}

// The separator goes in only once text holds something, so rooms 3 and 7 give "3 7" with no space
// at either end.
std::string room_list(const std::vector<int>& rooms) {
  if (rooms.empty()) return "none";
  std::string text;
  for (int room : rooms) text += (text.empty() ? "" : " ") + std::to_string(room);
  return text;
}

// An empty list is answered here, before room_list could put its "none" after "rooms". One room
// gives "room 5", two give "rooms 5 9".
std::string rooms_phrase(const std::vector<int>& rooms) {
  if (rooms.empty()) return "none in the labyrinth";
  return (rooms.size() == 1 ? "room " : "rooms ") + room_list(rooms);
}

}  // namespace

std::string level_check_text(const LevelCheckResult& r) {
  using Status = LevelCheckResult::Status;
  std::ostringstream out;
  if (r.status == Status::BadInput) {
    out << "bad input: " << r.error << "\n";
    return out.str();
  }
  if (r.status == Status::Winnable) {
    out << "winnable in " << r.passes << " passes through " << r.route_rooms.size() << " rooms\n";
  } else if (r.status == Status::SearchLimit) {
    if (r.stopped_by_wear)
      out << "not proven: the tank's picture can wear away drawn pixels that stop it, and with "
             "them worn the labyrinth could be won; only the game can tell ("
          << r.states_searched << " states searched)\n";
    else if (r.stopped_by_memory)
      out << "not proven: the search stopped at its memory limit of "
          << (r.max_memory + 500'000) / 1'000'000 << " MB, after " << r.states_searched
          << " states, before it had followed every way the tank can go\n";
    else
      out << "not proven: the search stopped at its limit of " << r.states_searched
          << " states before it had followed every way the tank can go\n";
    out << "rooms entered so far (" << r.rooms_reachable.size()
        << "): " << room_list(r.rooms_reachable) << "\n";
  } else {
    std::vector<std::string> parts;
    if (r.exit_rooms.empty()) {
      parts.push_back("there is no Exit in the labyrinth");
    } else {
      bool entered = false;
      for (int room : r.exit_rooms)
        if (std::find(r.rooms_reachable.begin(), r.rooms_reachable.end(), room) !=
            r.rooms_reachable.end())
          entered = true;
      parts.push_back(std::string("the exit is never reached (Exit in ") +
                      rooms_phrase(r.exit_rooms) +
                      (entered ? ", entered but the exit not reached)" : ", never entered)"));
    }
    std::string keys;
    for (const UnreachedItem& k : r.keys_never_taken)
      keys += (keys.empty() ? "" : ", ") + std::string(tile_name(k.code)) + " (" +
              rooms_phrase(k.rooms) + ")";
    if (!keys.empty()) parts.push_back("keys never taken: " + keys);
    std::string doors;
    for (const UnreachedItem& d : r.doors_never_opened)
      doors += (doors.empty() ? "" : ", ") + std::string(tile_name(d.code)) + " (" +
               rooms_phrase(d.rooms) + ")";
    if (!doors.empty()) parts.push_back("doors never opened: " + doors);
    out << "not winnable: ";
    for (std::size_t i = 0; i < parts.size(); ++i) out << (i ? "; " : "") << parts[i];
    out << "\n";
  }
  if (r.status == Status::Winnable) {
    // The search stops at the first win: rooms it did not enter may well be reachable.
    out << "rooms entered before the win (" << r.rooms_reachable.size()
        << "): " << room_list(r.rooms_reachable) << "\n";
    out << "rooms not entered before the win, not all out of reach ("
        << r.rooms_never_reached.size() << "): " << room_list(r.rooms_never_reached) << "\n";
  } else if (r.status != Status::SearchLimit) {
    out << "rooms reachable (" << r.rooms_reachable.size() << "): " << room_list(r.rooms_reachable)
        << "\n";
    out << "rooms never reached (" << r.rooms_never_reached.size()
        << "): " << room_list(r.rooms_never_reached) << "\n";
  }
  if (r.status == Status::Winnable) {
    out << "route rooms: " << room_list(r.route_rooms) << "\n";
    out << "along the route:";
    for (const RouteEvent& e : r.route_events) {
      out << "\n  pass " << e.pass << ": ";
      switch (e.kind) {
        case RouteEvent::Kind::Key:
          out << "key " << tile_name(e.code) << " (set " << e.key_set << ") taken in room "
              << e.room;
          break;
        case RouteEvent::Kind::Door:
          out << "door " << tile_name(e.code) << " (set " << e.key_set << ") opened in room "
              << e.room;
          break;
        case RouteEvent::Kind::Exit:
          out << "exit reached in room " << e.room;
          break;
      }
    }
    out << "\n";
    if (r.route_brushes_pixels)
      out << "note: only a route on which the tank's picture lies over drawn pixels wins\n";
  }
  out << "searched " << r.states_searched << " states in " << std::fixed;
  out.precision(2);
  out << r.seconds << " s (" << r.screens_drawn << " room screens drawn, " << r.brushing_states
      << " states with the tank over drawn pixels"
      << (r.searched_brushing ? ", searched on from them" : "")
      << (r.searched_wear ? ", and on rooms worn as far as the tank could wear them" : "") << ")\n";
  if (r.replay) {
    const ReplayOutcome& p = *r.replay;
    if (p.won) {
      out << "replay: won in " << p.passes << " passes with strength "
          << static_cast<long long>(p.strength) << ", clock " << format_clock(p.clock);
      if (p.changes.empty()) {
        out << ", as found";
      } else {
        out << ", after " << p.runs << " runs, with ";
        for (std::size_t i = 0; i < p.changes.size(); ++i) out << (i ? ", " : "") << p.changes[i];
      }
      out << "\n";
    } else {
      out << "replay: no run won (" << p.failure << "; " << p.runs << " runs)\n";
    }
  }
  return out.str();
}

// A winnable labyrinth gives 1 when a replay was made and lost, but 0 when none was asked for. A
// search stopped at its limit also gives 1, so the status alone does not tell it from a labyrinth
// that cannot be won.
int level_check_exit_status(const LevelCheckResult& result) {
  switch (result.status) {
    case LevelCheckResult::Status::Winnable:
      return result.replay && !result.replay->won ? 1 : 0;
    case LevelCheckResult::Status::NotWinnable:
    case LevelCheckResult::Status::SearchLimit:
      return 1;
    case LevelCheckResult::Status::BadInput:
      return 2;
  }
  return 2;
}

}  // namespace qm
