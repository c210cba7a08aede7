#include "app/report.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/sha256.h"
#include "game/game.h"
#include "script/script.h"
#include "services/whole_file.h"

namespace qm {

nlohmann::ordered_json game_number(float value) {
  // JSON has no way to write infinity or NaN, so they become null.
  if (!std::isfinite(value)) return nullptr;
  // The size limit keeps the cast well inside the range of a 64-bit integer. 12.0f is written as
  // 12, while 1e16f, though whole, takes the decimal route below.
  if (std::trunc(value) == value && std::fabs(value) < 9.0e15f) {
    return static_cast<std::int64_t>(value);
  }
  // The float's own shortest form, so 0.1f shows as 0.1 and not as its widened double.
  std::array<char, 64> text{};
  // The last byte of the buffer is held back for the terminator that strtod needs.
  auto result = std::to_chars(text.data(), text.data() + text.size() - 1, value);
  *result.ptr = '\0';
  return std::strtod(text.data(), nullptr);
}

namespace {

const char* at_name(RunAt at) {
  switch (at) {
    case RunAt::Pass:
      return "pass";
    case RunAt::Wait:
      return "wait";
    case RunAt::Ended:
      break;
  }
  return "ended";
}

nlohmann::ordered_json state_json(const GameState& s) {
  nlohmann::ordered_json keys = nlohmann::ordered_json::array();
  // The reported keys are elements 1 to 4; element 0 is left out.
  for (int i = 1; i <= 4; ++i)
    keys.push_back(game_number(s.key_state[static_cast<std::size_t>(i)]));
  return nlohmann::ordered_json{
      {"room", game_number(s.room)},
      {"tank_x", game_number(s.tank_x)},
      {"tank_y", game_number(s.tank_y)},
      {"tank_facing", game_number(s.tank_facing)},
      {"prev_tank_x", game_number(s.prev_tank_x)},
      {"prev_tank_y", game_number(s.prev_tank_y)},
      {"tank_row", game_number(s.tank_row)},
      {"tank_col", game_number(s.tank_col)},
      {"strength", game_number(s.strength)},
      {"key_state", keys},
      {"orb_x", game_number(s.orb_x)},
      {"orb_y", game_number(s.orb_y)},
      {"orb_heading", game_number(s.orb_heading)},
      {"orb_state", game_number(s.orb_state)},
      {"orb_row", game_number(s.orb_row)},
      {"orb_col", game_number(s.orb_col)},
      {"game_event", game_number(s.game_event)},
      {"show_debug", game_number(s.show_debug)},
      {"speed_mode", game_number(s.speed_mode)},
      {"move_command", key_name(s.move_command)},
      {"key_read", key_name(s.key_read)},
      {"command", key_name(s.command)},
  };
}

nlohmann::ordered_json robostat_json(const IntArray& table) {
  // Before start-up creates the table its entries are the program-start zeros.
  nlohmann::ordered_json entries = nlohmann::ordered_json::array();
  for (int i = 1; i <= kRobostatEntries; ++i) {
    // An entry outside the table's bounds is given as 0 without calling at, so the list has
    // kRobostatEntries values whether or not the table exists yet.
    const bool present = i >= table.lower_bound() && i <= table.upper_bound() && table.size() > 0;
    entries.push_back(present ? table.at(i) : 0);
  }
  return entries;
}

nlohmann::ordered_json grid_json(const RoomGrid& grid) {
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  // The grid counts from 1 and JSON arrays from 0: the cell at(1, 1) is the first item of the
  // first row.
  for (int r = 1; r <= kGridRows; ++r) {
    nlohmann::ordered_json row = nlohmann::ordered_json::array();
    for (int c = 1; c <= kGridColumns; ++c) row.push_back(grid.at(r, c));
    rows.push_back(std::move(row));
  }
  return rows;
}

nlohmann::ordered_json sounds_json(std::span<const HeardSound> sounds) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const HeardSound& heard : sounds) {
    nlohmann::ordered_json item{{"pass", heard.pass},
                                {"event", sound_event_name(heard.sound.event)}};
    // The set is written only when it is not 0, so a reader of the report must take a missing
    // field as 0.
    if (heard.sound.set != 0) item["set"] = heard.sound.set;
    list.push_back(std::move(item));
  }
  return list;
}

nlohmann::ordered_json error_json(const RunTimeError* error) {
  if (!error) return nullptr;
  // A break has no error number, so number is null and the message is fixed here instead of looked
  // up.
  if (error->is_break()) return nlohmann::ordered_json{{"number", nullptr}, {"message", "*Break*"}};
  return nlohmann::ordered_json{{"number", error->number},
                                {"message", error_message(error->number)}};
}

}  // namespace

nlohmann::ordered_json build_report(const Game& game, const RunProgress& progress,
                                    std::optional<Ending> ended,
                                    std::span<const HeardSound> sounds) {
  const Services& svc = game.svc;
  const Screen& screen = svc.screen;
  // Mode 0 means no screen mode is set yet. The report then keeps the same fields, with
  // screen_mode and screen_sha256 null and text an empty list.
  const bool mode_set = screen.mode() != 0;
  // An ending for which ending_name has no name is reported as null, just like no ending at all.
  std::optional<std::string> ending = ended ? ending_name(*ended) : std::nullopt;

  nlohmann::ordered_json report;
  report["at"] = at_name(progress.at);
  report["ended"] = ending ? nlohmann::ordered_json(*ending) : nlohmann::ordered_json(nullptr);
  report["error"] = error_json(svc.shown_error());
  report["passes"] = progress.passes;
  report["screen_mode"] =
      mode_set ? nlohmann::ordered_json(screen.mode()) : nlohmann::ordered_json(nullptr);
  report["state"] = state_json(game.state);
  report["robostat"] = robostat_json(game.robostat);
  report["grid"] = grid_json(game.grid);
  nlohmann::ordered_json text = nlohmann::ordered_json::array();
  if (mode_set) {
    for (const std::string& row : screen.text_rows()) text.push_back(row);
  }
  report["text"] = std::move(text);
  if (mode_set) {
    const Raster& raster = screen.raster();
    // One byte per pixel is hashed. Widening the first factor makes the multiplication run in
    // size_t.
    const std::size_t size = static_cast<std::size_t>(raster.width) * raster.height;
    report["screen_sha256"] = sha256_hex(raster.pixels.data(), size);
  } else {
    report["screen_sha256"] = nullptr;
  }
  report["sounds"] = sounds_json(sounds);
  return report;
}

std::string report_text(const nlohmann::ordered_json& report) {
  // The replace handler puts a substitute character where a string is not valid UTF-8; the default
  // handler would throw and lose the report. Characters outside ASCII are written as they are, not
  // escaped.
  return report.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

bool write_report_file(const std::string& path, const nlohmann::ordered_json& report,
                       std::string& error) {
  const std::string text = report_text(report);
  return write_whole_file(path, text.data(), text.size(), error);
}

}  // namespace qm
