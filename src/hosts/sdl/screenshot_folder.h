// Where F12 writes its pictures: the current folder, unless that is the home folder (a game
// started from the desktop) or cannot be written; then the desktop's pictures folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace qm {

struct ScreenshotPlace {
  std::filesystem::path current;  // the current folder
  bool current_writable = false;
  std::string home;              // $HOME
  std::string xdg_pictures_dir;  // $XDG_PICTURES_DIR, empty when unset
  std::string user_dirs;         // the text of $XDG_CONFIG_HOME/user-dirs.dirs, if any
};

// The folder to write into: the current one, or $XDG_PICTURES_DIR/Quellmarsh (from the
// environment, else from user-dirs.dirs), else ~/Pictures/Quellmarsh. nullopt when the
// current folder will not do and no home is known.
std::optional<std::filesystem::path> screenshot_folder(const ScreenshotPlace& place);

// This process's place: its current folder, its environment and its user-dirs.dirs.
ScreenshotPlace screenshot_place_of_this_process();

}  // namespace qm
