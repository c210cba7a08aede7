// The report of a headless run: where it stands, how it ended, the state record, the orb
// table, the room grid, the text and a fingerprint of the screen, as JSON.
#pragma once

#include <optional>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "hosts/common/run_record.h"
#include "services/run_time_error.h"

namespace qm {

struct Game;

// ended: how the program ended by itself, nullopt while it runs (and when the script ran out).
// sounds: the sound events the host heard so far.
nlohmann::ordered_json build_report(const Game& game, const RunProgress& progress,
                                    std::optional<Ending> ended,
                                    std::span<const HeardSound> sounds = {});

// A game number as JSON: an integer when the value is whole, else the shortest decimal
// that reads back as the same single-precision value; null for infinities and NaN.
nlohmann::ordered_json game_number(float value);

// The report as written: indented JSON and a line end.
std::string report_text(const nlohmann::ordered_json& report);

// Writes report_text to path; false and "cannot write PATH: reason" when it cannot.
bool write_report_file(const std::string& path, const nlohmann::ordered_json& report,
                       std::string& error);

}  // namespace qm
