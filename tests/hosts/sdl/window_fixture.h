// The data set of the window tests and benchmarks.
#pragma once

#include <filesystem>

namespace qm::test {

// The 28 fixture pictures and "levels.001": room 55 walled at both ends of its second row
// (where the tank starts), with an orb; every other room open.
void write_window_fixture(const std::filesystem::path& dir);

}  // namespace qm::test
