// Where the program finds its data files and keeps the saved game, the same for the window
// and the headless run.
#pragma once

#include <filesystem>
#include <string>

namespace qm {

struct FolderRequest {
  std::string data_option;  // --data DIR, empty when not given
  std::string save_option;  // --save-dir DIR, empty when not given
  std::filesystem::path current;
  // The running program's own file; empty when the host cannot tell.
  std::filesystem::path executable;
  std::string xdg_data_home;  // the environment's, empty when unset
  std::string home;
};

// Empty folders are the current folder.
struct Folders {
  std::string data;   // where the data files are read (the file services' data folder)
  std::string saves;  // where the saved pair lives (the game's save directory)
};

struct FolderChoice {
  bool found = false;
  Folders folders;
  std::string error;  // when nothing was found: one line saying where it looked
};

// The data folder: --data; else the current folder when it holds any data file (a partial
// set is reported by the game as the file it misses); else the installed data folder beside
// the program, else the build tree's data folder, each only when whole. The save folder:
// --save-dir; else the current folder when it is the data folder and writable; else
// $XDG_DATA_HOME/quellmarsh ($HOME/.local/share/quellmarsh).
FolderChoice choose_folders(const FolderRequest& request);

// The installed data folder for a program installed at executable.
std::filesystem::path installed_data_folder(const std::filesystem::path& executable);

// The request of this process: its current folder, its program file and its environment.
FolderRequest request_of_this_process(std::string data_option, std::string save_option);

}  // namespace qm
