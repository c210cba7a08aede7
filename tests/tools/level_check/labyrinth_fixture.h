// A fixture labyrinth as the check in memory takes it: written to a folder with the fixture
// pictures, then read back as the editor hands a labyrinth over.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "level_check/incremental_check.h"
#include "support/fixture_data.h"

namespace qm::test {

inline LabyrinthFiles fixture_labyrinth(const std::filesystem::path& dir,
                                        const std::map<int, RoomMap>& rooms) {
  write_fixture_sprites(dir);
  write_levels_file(dir, rooms);
  LabyrinthFiles files;
  std::string error;
  EXPECT_TRUE(LabyrinthFiles::read_directory(dir.string(), files, error)) << error;
  return files;
}

}  // namespace qm::test
