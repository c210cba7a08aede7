// The data folder the file services read plain names from, and the making of a save folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "services/files.h"
#include "support/temp_dir.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

// The mask drops the file type and the set-id and sticky bits. A path that cannot be read gives 0,
// which fails against the modes expected here.
unsigned mode_of(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 0777;
}

// Files is built on *host, so host has to be declared first: members are constructed in this order
// and destroyed in reverse, which keeps host alive as long as files.
class DataFolder : public ::testing::Test {
 protected:
  TempDir data;
  TempDir elsewhere;
  std::unique_ptr<HostFiles> host = make_posix_files();
  Files files{*host};
};

TEST_F(DataFolder, PlainNamesAreReadThereAndWritesStayWhereTheyAreNamed) {
  // The lengths are given because the data holds NUL bytes, at which a plain C string would end.
  write_file(data / "levels.001", std::string("\x07\x00", 2));
  write_file(data / "key01.001", std::string("\xFD\0\0\0\0\x02\0\x05\0", 9));
  write_file(elsewhere / "savegame.001", "45\r\n");
  files.set_data_folder(data.path().string());

  files.open_file("levels.001", 1, FileMode::Random);
  EXPECT_EQ(files.get_record(1, 1), 7);
  files.close_file(1);
  IntArray slot(1, 4);
  files.load_memory_image("key01.001", slot);
  EXPECT_EQ(slot.at(1), 5);

  // A name with its own folder is taken as it stands.
  const std::string save = (elsewhere / "savegame.001").string();
  files.open_file(save, 1, FileMode::Input);
  EXPECT_EQ(files.read_number(1), 45);
  files.close_file(1);
  // Opening for output drops the old contents, so the file holds just the new line, 55 with CR LF.
  files.open_file(save, 1, FileMode::Output);
  files.write_numbers_line(1, 55);
  files.close_file(1);
  EXPECT_EQ(read_file(save), "55\r\n");
  EXPECT_EQ(data.names(), (std::set<std::string>{"levels.001", "key01.001"}))
      << "nothing is written into the data folder";
}

TEST_F(DataFolder, AMissingDataFileIsNamedWithItsFolder) {
  files.set_data_folder(data.path().string());
  IntArray slot(1, 4);
  // Caught by hand because the fields of the error are checked, not only its type.
  try {
    files.load_memory_image("tankn.001", slot);
    FAIL() << "a missing file loaded";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.number, err::file_not_found);
    EXPECT_EQ(error.detail, (data / "tankn.001").string());
  }
}

TEST_F(DataFolder, WithoutOneNamesStayInTheCurrentDirectory) {
  test::CurrentDirectory here(elsewhere.path());
  // No data folder is set here. Opening in Random mode creates a missing file, so where levels.001
  // appears shows which folder the plain name was resolved in.
  files.open_file("levels.001", 1, FileMode::Random);
  files.close_file(1);
  EXPECT_TRUE(fs::exists(elsewhere / "levels.001"));
  EXPECT_TRUE(data.names().empty());
}

TEST_F(DataFolder, MakeFoldersMakesEveryMissingFolderForItsOwnerAlone) {
  const fs::path saves = elsewhere / ".local/share/quellmarsh";
  files.make_folders(saves.string(), ErrorSite::SaveGame);
  // The single call had three levels to make, and the parents must be as private as the last
  // folder.
  for (const fs::path& made : {saves, elsewhere / ".local/share", elsewhere / ".local"})
    EXPECT_EQ(mode_of(made), 0700u) << made;
  // Made already: no error, and the mode of a folder that existed is left alone.
  fs::permissions(saves, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  files.make_folders(saves.string(), ErrorSite::SaveGame);
  // 0750 is what the line above set: 0700 for the owner plus read and execute for the group. A
  // return to 0700 would mean the second call had changed an existing folder.
  EXPECT_EQ(mode_of(saves), 0750u);
}

struct Refusal {
  const char* name;
  const char* file;  // a plain file in the way, inside the scratch folder
  const char* folder;
};

std::ostream& operator<<(std::ostream& out, const Refusal& r) {
  return out << r.name;
}

// DataFolder already derives from Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class FoldersRefused : public DataFolder, public ::testing::WithParamInterface<Refusal> {};

TEST_P(FoldersRefused, WithThePathNotFoundErrorAndTheWholePath) {
  write_file(elsewhere / GetParam().file, "x");
  const std::string folder = (elsewhere / GetParam().folder).string();
  try {
    files.make_folders(folder, ErrorSite::SaveGame);
    FAIL() << "a folder was made through a file";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.number, err::path_not_found);
    // The detail is the full path asked for, even when the plain file in the way is its parent, as
    // with plain/quellmarsh.
    EXPECT_EQ(error.detail, folder);
  }
}

INSTANTIATE_TEST_SUITE_P(, FoldersRefused,
                         ::testing::Values(Refusal{"AFileOnTheWay", "plain", "plain/quellmarsh"},
                                           Refusal{"AFileInItsPlace", "quellmarsh", "quellmarsh"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qm
