// The comparison of the level check's route with the sounds the real program heard.
#include "route/route_sounds.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qm::route {
namespace {

const char* const kCheck =
    "winnable in 100 passes through 3 rooms\n"
    "along the route:\n"
    "  pass 10: key Key02 (set 1) taken in room 91\n"
    "  pass 20: door DoorG (set 1) opened in room 45\n"
    "  pass 30: key Key03 (set 2) taken in room 1\n"
    "  pass 40: door DoorM (set 2) opened in room 15\n"
    "  pass 50: key Key01 (set 3) taken in room 10\n"
    "  pass 60: door DoorP (set 3) opened in room 38\n"
    "  pass 70: key Key04 (set 4) taken in room 80\n"
    "  pass 80: door DoorY (set 4) opened in room 77\n"
    "  pass 100: exit reached in room 100\n"
    "replay: won in 108 passes with strength 71\n";

nlohmann::json report_of(const std::vector<RouteEvent>& events) {
  nlohmann::json sounds = nlohmann::json::array();
  sounds.push_back({{"pass", 0}, {"event", "room_entered"}});
  for (const RouteEvent& e : events) {
    nlohmann::json sound = {{"pass", e.pass}, {"event", e.event}};
    if (e.set) sound["set"] = e.set;
    sounds.push_back(sound);
    sounds.push_back({{"pass", e.pass}, {"event", "room_entered"}});
  }
  return {{"ended", "win"}, {"sounds", sounds}};
}

TEST(RouteSounds, ReadsTheRouteAndItsPasses) {
  const CheckedRoute route = read_check_text(kCheck);
  EXPECT_EQ(route.route_passes, 100);
  EXPECT_EQ(route.replay_passes, 108);
  ASSERT_EQ(route.events.size(), 9u);
  EXPECT_EQ(route.events[0], (RouteEvent{"key_taken", 1, 10}));
  EXPECT_EQ(route.events[7], (RouteEvent{"door_opened", 4, 80}));
  EXPECT_EQ(route.events[8], (RouteEvent{"win", 0, 100}));
}

TEST(RouteSounds, AcceptsTheRouteHeardWithinTheStopsTheReplayAdded) {
  const CheckedRoute route = read_check_text(kCheck);
  std::vector<RouteEvent> heard = route.events;
  EXPECT_EQ(compare(route, heard_events(report_of(heard))), "");
  for (RouteEvent& e : heard) e.pass += 8;  // every one late by all 8 added passes
  EXPECT_EQ(compare(route, heard_events(report_of(heard))), "");
}

TEST(RouteSounds, RefusesWhatTheRouteDoesNotHave) {
  const CheckedRoute route = read_check_text(kCheck);
  struct Case {
    const char* what;
    std::function<void(std::vector<RouteEvent>&)> change;
    const char* says;
  };
  const Case cases[] = {
      {"heard before the route found it", [](auto& h) { h[2].pass -= 1; },
       "route key_taken 2 in pass 30, heard key_taken 2 in pass 29"},
      {"later than the added stops", [](auto& h) { h[3].pass += 9; },
       "route door_opened 2 in pass 40, heard door_opened 2 in pass 49"},
      {"another key set", [](auto& h) { h[4].set = 1; },
       "route key_taken 3 in pass 50, heard key_taken 1 in pass 50"},
      {"two swapped", [](auto& h) { std::swap(h[0], h[1]); },
       "route key_taken 1 in pass 10, heard door_opened 1 in pass 20"},
      {"the win missing", [](auto& h) { h.pop_back(); }, "route win 0 in pass 100, not heard"},
      {"a door more",
       [](auto& h) {
         h.push_back({"door_opened", 1, 101});
       },
       "heard 1 keys, doors or wins more than the route's"},
  };
  for (const Case& c : cases) {
    std::vector<RouteEvent> heard = route.events;
    c.change(heard);
    EXPECT_EQ(compare(route, heard_events(report_of(heard))), c.says) << c.what;
  }
  EXPECT_EQ(compare(read_check_text("winnable in 5 passes\n"), {}),
            "the check's text gives no passes");
}

}  // namespace
}  // namespace qm::route
