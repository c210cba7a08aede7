#include "route/route_sounds.h"

#include <regex>
#include <sstream>

namespace qm::route {

CheckedRoute read_check_text(const std::string& text) {
  CheckedRoute route;
  static const std::regex along(R"(^  pass (\d+): (key|door|exit)\b(?:.*\(set (\d+)\))?)");
  static const std::regex winnable(R"(^winnable in (\d+) passes)");
  static const std::regex replay(R"(^replay: won in (\d+) passes)");
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_search(line, m, along)) {
      const std::string what = m[2];
      route.events.push_back({what == "key"    ? "key_taken"
                              : what == "door" ? "door_opened"
                                               : "win",
                              m[3].matched ? std::stoi(m[3]) : 0, std::stol(m[1])});
    } else if (std::regex_search(line, m, winnable)) {
      route.route_passes = std::stol(m[1]);
    } else if (std::regex_search(line, m, replay)) {
      route.replay_passes = std::stol(m[1]);
    }
  }
  return route;
}

std::vector<RouteEvent> heard_events(const nlohmann::json& report) {
  std::vector<RouteEvent> heard;
  if (!report.is_object() || !report.contains("sounds") || !report["sounds"].is_array())
    return heard;
  for (const auto& sound : report["sounds"]) {
    const std::string event = sound.value("event", "");
    if (event != "key_taken" && event != "door_opened" && event != "win") continue;
    heard.push_back({event, sound.value("set", 0), sound.value("pass", -1L)});
  }
  return heard;
}

std::string compare(const CheckedRoute& route, const std::vector<RouteEvent>& heard) {
  if (route.route_passes < 0 || route.replay_passes < 0) return "the check's text gives no passes";
  if (route.events.size() != 9) {
    return "the route has " + std::to_string(route.events.size()) +
           " keys, doors and wins, not 4 keys, 4 doors and the win";
  }
  const long added = route.replay_passes - route.route_passes;
  for (std::size_t i = 0; i < route.events.size(); ++i) {
    const RouteEvent& want = route.events[i];
    const std::string where =
        want.event + " " + std::to_string(want.set) + " in pass " + std::to_string(want.pass);
    if (i >= heard.size()) return "route " + where + ", not heard";
    const RouteEvent& got = heard[i];
    if (got.event != want.event || got.set != want.set || got.pass < want.pass ||
        got.pass > want.pass + added) {
      return "route " + where + ", heard " + got.event + " " + std::to_string(got.set) +
             " in pass " + std::to_string(got.pass);
    }
  }
  if (heard.size() > route.events.size()) {
    return "heard " + std::to_string(heard.size() - route.events.size()) +
           " keys, doors or wins more than the route's";
  }
  return {};
}

}  // namespace qm::route
