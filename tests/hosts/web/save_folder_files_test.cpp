// The page's two folders under the game's plain names: the data package read where the save
// folder has no such file, every save made in the save folder, and one sync asked for per save.
#include "hosts/web/save_folder_files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "services/files.h"
#include "services/int_array.h"
#include "support/temp_dir.h"

namespace qm {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;

// Gives each test an empty save folder and an empty data folder inside one temporary root, and a
// SaveFolderFiles over the two. The tests put files straight on disk, work through the game's
// Files on top of that host, and then look at the disk again to see which folder was read or
// written. root has to be declared before saves and data, whose paths are built from it.
struct Folders : ::testing::Test {
  TempDir root;
  std::string saves = (root / "saves").string();
  std::string data = (root / "data").string();
  void SetUp() override {
    std::filesystem::create_directory(saves);
    std::filesystem::create_directory(data);
  }
  SaveFolderFiles files() { return SaveFolderFiles(make_posix_files(), saves, data); }
};

TEST_F(Folders, ReadsTheSaveFolderFirstThenThePackage) {
  // The explicit length keeps the zero byte. The two bytes, low one first, are the number 7 that
  // get_record returns below.
  write_file(data + "/levels.001", std::string("\x07\x00", 2));
  write_file(data + "/savegame.001", "shipped");
  write_file(saves + "/savegame.001", "saved");
  SaveFolderFiles host = files();
  Files game(host);
  EXPECT_TRUE(host.exists("levels.001"));
  EXPECT_FALSE(host.exists("robostat.001"));
  EXPECT_EQ(host.path_of("levels.001"), data + "/levels.001");
  EXPECT_EQ(host.path_of("savegame.001"), saves + "/savegame.001");
  // A name in neither folder resolves to the save folder, so a new file is made there.
  EXPECT_EQ(host.path_of("robostat.001"), saves + "/robostat.001");
  game.open_file("levels.001", 1, FileMode::Random, 2);
  EXPECT_EQ(game.get_record(1, 1), 7);
  game.close_all();
  EXPECT_FALSE(std::filesystem::exists(saves + "/levels.001"));
}

TEST_F(Folders, AStagedSaveLandsWholeInTheSaveFolderAndAsksForOneSync) {
  // Puts a file of the same name in the package, to show that saving leaves it untouched.
  write_file(data + "/robostat.001", "package copy");
  SaveFolderFiles host = files();
  EXPECT_FALSE(host.sync_wanted());
  {
    Files game(host);
    IntArray robostat(1, 108);
    game.begin_staged_writes(FileSet{"", {"savegame.001", "robostat.001"}});
    game.open_file("savegame.001", 1, FileMode::Output);
    game.write_numbers_line(1, 55.0f);
    game.close_file(1);
    game.save_memory_image("robostat.001", robostat, 216);
    game.commit_staged_writes();
  }
  EXPECT_EQ(read_file(saves + "/savegame.001"), "55\r\n");
  EXPECT_EQ(read_file(saves + "/robostat.001")->size(), 7u + 216u);
  EXPECT_EQ(read_file(data + "/robostat.001"), "package copy");
  // Listing both the root and the save folder shows that staging leaves no temporary files behind.
  EXPECT_EQ(root.names(), (std::set<std::string>{"saves", "data"}));
  std::set<std::string> in_saves;
  for (const auto& entry : std::filesystem::directory_iterator(saves))
    in_saves.insert(entry.path().filename().string());
  EXPECT_EQ(in_saves, (std::set<std::string>{"savegame.001", "robostat.001"}));
  // Asking also clears the request: two files were committed, yet the first call gives true and
  // the second false.
  EXPECT_TRUE(host.sync_wanted());
  EXPECT_FALSE(host.sync_wanted()) << "one sync per save";
}

}  // namespace
}  // namespace qm
