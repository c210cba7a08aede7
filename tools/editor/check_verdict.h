// A level check's verdict as the editor page reads it: a plain object, with the route traced
// in the real game over the data folder the check ran on.
#pragma once

#include <emscripten/val.h>

#include <cstdint>
#include <string>
#include <vector>

#include "level_check/level_check.h"

namespace qm {

emscripten::val verdict_object(const LevelCheckResult& result, const std::string& data_folder);

// Puts the page's levels.001 into the data folder; false when it cannot be written.
bool put_levels_file(const emscripten::val& levels_file, const std::string& data_folder,
                     std::vector<std::uint8_t>& bytes);

}  // namespace qm
