// Where F12 writes: the current folder, or the pictures folder when the current one is the
// home folder or cannot be written.
#include "hosts/sdl/screenshot_folder.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace qm {
namespace {

// Each row is one call of screenshot_folder, with the folder, its writability, the home and the
// pictures settings passed in as values. The two temporary folders play the home and an ordinary
// folder to start from.
TEST(ScreenshotFolder, TheCurrentFolderUnlessItIsHomeOrCannotBeWritten) {
  test::TempDir home;
  test::TempDir elsewhere;
  const std::string h = home.path().string();
  struct Row {
    const char* what;
    std::filesystem::path current;
    bool writable;
    // Empty means no value from the environment; an empty user_dirs likewise gives no pictures
    // line.
    std::string pictures_env;
    std::string user_dirs;
    std::optional<std::filesystem::path> folder;
  };
  // The order the rows pin down: an absolute environment path, then the user-dirs.dirs line with
  // $HOME filled in, then Pictures under the home. A line that names the home itself falls through
  // to Pictures. A "Quellmarsh" folder is added to whichever is chosen, never to the current
  // folder.
  const Row rows[] = {
      {"a writable folder of its own", elsewhere.path(), true, "", "", elsewhere.path()},
      {"home", home.path(), true, "", "", home.path() / "Pictures" / "Quellmarsh"},
      {"home, written with a slash at the end", home.path() / "", true, "", "",
       home.path() / "Pictures" / "Quellmarsh"},
      {"not writable", elsewhere.path(), false, "", "", home.path() / "Pictures" / "Quellmarsh"},
      {"home, XDG_PICTURES_DIR set", home.path(), true, "/srv/pics", "",
       std::filesystem::path("/srv/pics/Quellmarsh")},
      {"home, a relative XDG_PICTURES_DIR is ignored", home.path(), true, "pics", "",
       home.path() / "Pictures" / "Quellmarsh"},
      {"home, user-dirs.dirs", home.path(), true, "",
       "# written by xdg-user-dirs\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
       "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n",
       home.path() / "Bilder" / "Quellmarsh"},
      {"home, the environment before user-dirs.dirs", home.path(), true, "/srv/pics",
       "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", std::filesystem::path("/srv/pics/Quellmarsh")},
      {"home, pictures switched off (the home folder itself)", home.path(), true, "",
       "XDG_PICTURES_DIR=\"$HOME/\"\n", home.path() / "Pictures" / "Quellmarsh"},
  };
  for (const Row& row : rows) {
    ScreenshotPlace place{row.current, row.writable, h, row.pictures_env, row.user_dirs};
    EXPECT_EQ(screenshot_folder(place), row.folder) << row.what;
  }
  // An unwritable current folder and an empty home leave no base for any path, so the result is
  // nullopt.
  EXPECT_EQ(screenshot_folder({elsewhere.path(), false, "", "", ""}), std::nullopt)
      << "nowhere to write without a home";
}

}  // namespace
}  // namespace qm
