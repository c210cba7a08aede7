// The level check's route against what the real program heard playing it: the four keys,
// the four doors and the win, in the route's order, each in the pass the search found it in
// or later by no more than the stops the replay added.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace qm::route {

struct RouteEvent {
  std::string event;  // key_taken, door_opened or win
  int set = 0;
  long pass = 0;
  friend bool operator==(const RouteEvent&, const RouteEvent&) = default;
};

// The "along the route" lines of qmz levels check's text ("  pass 1020: key ... (set 1)
// ..."), and its passes: "winnable in N passes", "replay: won in M passes".
struct CheckedRoute {
  std::vector<RouteEvent> events;
  long route_passes = -1;
  long replay_passes = -1;
};
CheckedRoute read_check_text(const std::string& text);

// The keys, doors and the win among a report's sounds.
std::vector<RouteEvent> heard_events(const nlohmann::json& report);

// Empty when every event was heard as the route has it; else one line saying the first
// that was not.
std::string compare(const CheckedRoute& route, const std::vector<RouteEvent>& heard);

}  // namespace qm::route
