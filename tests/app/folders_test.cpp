// Where the program looks for its data files and keeps its saved game, over folder layouts
// made in a scratch folder: the current folder, an installed tree, a build tree, options.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/folders.h"
#include "support/fixture_data.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// A scratch folder with a place for every part of a layout.
struct Layout {
  // mkdtemp fills in the X's of pattern in place, which is why it gets the string's own buffer and
  // root is set only afterwards. The data folders are not made here, so every layout starts with
  // no data anywhere until a test calls fill.
  Layout() {
    std::string pattern = (fs::temp_directory_path() / "qm-folders-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root = pattern;
    for (const fs::path& p : {cwd(), prefix() / "bin", home()}) fs::create_directories(p);
  }
  // Write permission on the current folder comes back first, because a folder's entries cannot be
  // removed without it and one test takes it away. The error_code overloads keep a failed cleanup
  // from throwing out of the destructor.
  ~Layout() {
    std::error_code ignored;
    fs::permissions(cwd(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root, ignored);
  }
  fs::path cwd() const { return root / "somewhere"; }
  fs::path prefix() const { return root / "usr"; }
  fs::path executable() const { return prefix() / "bin" / "quellmarsh"; }
  // Asks the program's own function, so the tests do not repeat where an installed tree keeps its
  // data.
  fs::path installed() const { return installed_data_folder(executable()); }
  fs::path build_data() const { return prefix() / "bin" / "data"; }
  fs::path home() const { return root / "home"; }

  // Makes dir a data folder of fixture sprites and an empty levels.001. With whole false it then
  // takes out tankn.001, the file the not-found test expects to see named.
  static void fill(const fs::path& dir, bool whole = true) {
    fs::create_directories(dir);
    test::write_fixture_sprites(dir);
    std::ofstream(dir / "levels.001", std::ios::binary);
    if (!whole) fs::remove(dir / "tankn.001");
  }
  // The options and xdg_data_home stay at their defaults for a test to set. No file is ever made
  // at the executable's path; only its location matters.
  FolderRequest request() const {
    FolderRequest r;
    r.current = cwd();
    r.executable = executable();
    r.home = home().string();
    return r;
  }
  fs::path root;
};

// The expected folders are functions rather than strings because the scratch root's name is not
// known until the test has made its Layout.
struct Case {
  const char* name;
  std::function<void(Layout&, FolderRequest&)> arrange;
  // The folders expected, from the layout; empty strings mean the current folder.
  std::function<std::string(const Layout&)> data;
  std::function<std::string(const Layout&)> saves;
};

// GoogleTest prints a failing row through this; without it the row would appear as raw bytes.
std::ostream& operator<<(std::ostream& out, const Case& c) {
  return out << c.name;
}

// The choice gives the current folder as an empty string, so comparing with cwd() would fail.
std::string current(const Layout&) {
  return "";
}
// The save folder expected when no usable xdg_data_home or save option is given: a home of
// /tmp/x/home gives /tmp/x/home/.local/share/quellmarsh.
std::string xdg_default(const Layout& l) {
  return (l.home() / ".local/share/quellmarsh").string();
}

class ChooseFolders : public ::testing::TestWithParam<Case> {};

// arrange runs after the request is filled in, so a row can override any field of it. The ASSERT
// stops a failed choice before its folders are compared and prints its error.
TEST_P(ChooseFolders, TheDataAndSaveFoldersFollowTheRules) {
  Layout layout;
  FolderRequest request = layout.request();
  GetParam().arrange(layout, request);
  const FolderChoice choice = choose_folders(request);
  ASSERT_TRUE(choice.found) << choice.error;
  EXPECT_EQ(choice.folders.data, GetParam().data(layout));
  EXPECT_EQ(choice.folders.saves, GetParam().saves(layout));
}

// The last argument turns each row's name into the end of its test name, so names must be unique
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    , ChooseFolders,
    ::testing::Values(Case{"CurrentFolderWithTheData",
                           [](Layout& l, FolderRequest&) {
                             Layout::fill(l.cwd());
                             // A complete installation is there as well, so the row shows that the
                             // current folder wins.
                             Layout::fill(l.installed());
                           },
                           current, current},
                      Case{"CurrentFolderWithOneDataFileIsStillTheDataFolder",
                           [](Layout& l, FolderRequest&) {
                             // A single file claims the current folder, even with the sprites
                             // missing and a whole installation at hand.
                             std::ofstream(l.cwd() / "levels.001");
                             Layout::fill(l.installed());
                           },
                           current, current},
                      Case{"InstalledDataWhenTheCurrentFolderHasNone",
                           [](Layout& l, FolderRequest&) {
                             Layout::fill(l.installed());
                             // With both trees whole, the installed one is taken first.
                             Layout::fill(l.build_data());
                           },
                           [](const Layout& l) { return l.installed().string(); }, xdg_default},
                      Case{"BuildTreeDataWhenNothingIsInstalled",
                           [](Layout& l, FolderRequest&) { Layout::fill(l.build_data()); },
                           [](const Layout& l) { return l.build_data().string(); }, xdg_default},
                      Case{"AnIncompleteInstallationIsPassedOver",
                           [](Layout& l, FolderRequest&) {
                             // Unlike the current folder, an installed folder lacking just one
                             // file does not count, and the search goes on to the build tree.
                             Layout::fill(l.installed(), false);
                             Layout::fill(l.build_data());
                           },
                           [](const Layout& l) { return l.build_data().string(); }, xdg_default},
                      Case{"DataOptionNamesTheFolder",
                           [](Layout& l, FolderRequest& r) {
                             // Data in the current folder must lose to the option. The saves then
                             // go to the XDG folder, as the data is no longer in the current one.
                             Layout::fill(l.cwd());
                             Layout::fill(l.root / "mine");
                             r.data_option = (l.root / "mine").string();
                           },
                           [](const Layout& l) { return (l.root / "mine").string(); }, xdg_default},
                      Case{"DataOptionNamingTheCurrentFolderSavesThere",
                           [](Layout& l, FolderRequest& r) {
                             Layout::fill(l.cwd());
                             // The dot comes back as the empty string, so it is treated as the
                             // current folder for the saves too.
                             r.data_option = ".";
                           },
                           current, current},
                      Case{"SaveDirOptionOverridesTheCurrentFolder",
                           [](Layout& l, FolderRequest& r) {
                             Layout::fill(l.cwd());
                             // This folder is never created here, yet the choice still succeeds.
                             r.save_option = (l.root / "saves").string();
                           },
                           current, [](const Layout& l) { return (l.root / "saves").string(); }},
                      Case{
                          "XdgDataHomeIsTheSavePlace",
                          [](Layout& l, FolderRequest& r) {
                            Layout::fill(l.installed());
                            // The program adds its own folder name below this one, and the home
                            // folder, though set, is not used.
                            r.xdg_data_home = (l.root / "xdg").string();
                          },
                          [](const Layout& l) { return l.installed().string(); },
                          [](const Layout& l) { return (l.root / "xdg" / "quellmarsh").string(); }},
                      Case{"ARelativeXdgDataHomeIsIgnored",
                           [](Layout& l, FolderRequest& r) {
                             Layout::fill(l.installed());
                             r.xdg_data_home = "relative/xdg";
                           },
                           [](const Layout& l) { return l.installed().string(); }, xdg_default}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChooseFoldersNotFound, NothingFoundIsOneLineSayingWhereItLooked) {
  Layout layout;
  // Incomplete rather than absent, so the error has a missing file to name beside the folder.
  Layout::fill(layout.installed(), false);
  const FolderChoice choice = choose_folders(layout.request());
  EXPECT_FALSE(choice.found);
  EXPECT_EQ(choice.error.find('\n'), std::string::npos);
  EXPECT_THAT(choice.error, HasSubstr("the current folder " + layout.cwd().string()));
  EXPECT_THAT(choice.error, HasSubstr(layout.installed().string() + " (no tankn.001)"));
  EXPECT_THAT(choice.error, HasSubstr(layout.build_data().string()));
  EXPECT_THAT(choice.error, HasSubstr("--data DIR"));
}

TEST(ChooseFoldersNotFound, ADataOptionWithoutDataFilesIsRefused) {
  Layout layout;
  // A whole installation is present, which shows that a bad data option is an error and not a
  // reason to search elsewhere.
  Layout::fill(layout.installed());
  FolderRequest request = layout.request();
  request.data_option = (layout.root / "empty").string();
  // The folder exists but is empty, so the refusal is about its files and not its path.
  fs::create_directories(request.data_option);
  const FolderChoice choice = choose_folders(request);
  EXPECT_FALSE(choice.found);
  EXPECT_THAT(choice.error, HasSubstr("no data files"));
  EXPECT_THAT(choice.error, HasSubstr(request.data_option));
}

TEST(ChooseFoldersNotFound, NoHomeAndNoXdgDataHomeLeavesNoSaveFolder) {
  Layout layout;
  Layout::fill(layout.installed());
  FolderRequest request = layout.request();
  // The data is still found in the installation, so the failure can come only from having nowhere
  // to save.
  request.home.clear();
  const FolderChoice choice = choose_folders(request);
  EXPECT_FALSE(choice.found);
  EXPECT_THAT(choice.error, HasSubstr("--save-dir DIR"));
}

TEST(ChooseFoldersReadOnly, AnUnwritableCurrentFolderKeepsTheSaveInTheXdgFolder) {
  // Permission bits do not stop root from writing, so the change below would have no effect.
  if (::geteuid() == 0)
    GTEST_SKIP() << "root writes anywhere; the installed run's rows as an "
                    "ordinary user cover this";
  Layout layout;
  Layout::fill(layout.cwd());
  // This must follow fill, which writes into the same folder.
  fs::permissions(layout.cwd(), fs::perms::owner_write, fs::perm_options::remove);
  const FolderChoice choice = choose_folders(layout.request());
  ASSERT_TRUE(choice.found) << choice.error;
  // Data and saves part ways here: the folder can still be read from, but not saved to.
  EXPECT_EQ(choice.folders.data, "");
  EXPECT_EQ(choice.folders.saves, xdg_default(layout));
}

}  // namespace
}  // namespace qm
