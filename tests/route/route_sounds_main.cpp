// qm_route_sounds CHECK.txt REPORT.json: whether the real program heard the level check's
// route as the route has it (see route_sounds.h); one line and status 1 when not.
#include <fstream>
#include <iostream>
#include <sstream>

#include "route/route_sounds.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: qm_route_sounds CHECK.txt REPORT.json\n";
    return 2;
  }
  std::ifstream check(argv[1]);
  std::ifstream report(argv[2]);
  if (!check || !report) {
    std::cerr << "qm_route_sounds: cannot read " << (check ? argv[2] : argv[1]) << '\n';
    return 2;
  }
  std::stringstream text;
  text << check.rdbuf();
  const nlohmann::json json = nlohmann::json::parse(report, nullptr, false);
  if (!json.is_object() || json.value("ended", "") != "win") {
    std::cerr << "the level check's route does not win in the real program\n";
    return 1;
  }
  const qm::route::CheckedRoute route = qm::route::read_check_text(text.str());
  const std::vector<qm::route::RouteEvent> heard = qm::route::heard_events(json);
  if (const std::string why = qm::route::compare(route, heard); !why.empty()) {
    std::cerr << "the route's sounds are not its keys, doors and win in order: " << why << '\n';
    return 1;
  }
  std::cout << "route sounds:";
  for (std::size_t i = 0; i < heard.size(); ++i)
    std::cout << (i ? ", " : " ") << heard[i].event << ' ' << heard[i].set << '@' << heard[i].pass;
  std::cout << '\n';
  return 0;
}
