#include "app/folders.h"

#include <unistd.h>

#include <cstdlib>
#include <system_error>
#include <vector>

#include "game/room_grid.h"
#include "game/sprite_catalogue.h"

#ifndef QM_DATA_FROM_BINARY
#define QM_DATA_FROM_BINARY "../share/quellmarsh"
#endif

namespace qm {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> data_files() {
  std::vector<std::string> names{kLevelsFile};
  for (const SpriteSlotInfo& slot : sprite_slots()) names.emplace_back(slot.file_name);
  return names;
}

bool is_file(const fs::path& path) {
  // The error_code overload does not throw, so a path that is missing or cannot be examined simply
  // counts as no file.
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

bool holds_any(const fs::path& folder) {
  for (const std::string& name : data_files()) {
    if (is_file(folder / name)) return true;
  }
  return false;
}

// The first data file the folder lacks, or empty when it holds them all.
std::string first_missing(const fs::path& folder) {
  for (const std::string& name : data_files()) {
    if (!is_file(folder / name)) return name;
  }
  return {};
}

bool same_folder(const fs::path& a, const fs::path& b) {
  // Compares the folders themselves, not their spelling, so "." and the full path of the current
  // folder match. A failed comparison gives false.
  std::error_code ec;
  return fs::equivalent(a, b, ec);
}

bool writable(const fs::path& folder) {
  // Creating a file in a folder takes both write and search permission on it, hence the two bits.
  return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

std::string save_folder(const FolderRequest& request) {
  if (!request.save_option.empty()) return request.save_option;
  // Relative values are to be ignored, as the base directory rules ask.
  if (!request.xdg_data_home.empty() && fs::path(request.xdg_data_home).is_absolute()) {
    return (fs::path(request.xdg_data_home) / "quellmarsh").string();
  }
  if (!request.home.empty()) return (fs::path(request.home) / ".local/share/quellmarsh").string();
  return {};
}

}  // namespace

FolderChoice choose_folders(const FolderRequest& request) {
  FolderChoice choice;

  bool in_current = false;
  std::string data;
  if (!request.data_option.empty()) {
    // Joining with an absolute option yields the option alone; a relative one is taken from the
    // current folder, so /games and "lv" give /games/lv.
    const fs::path named = request.current / request.data_option;
    if (!holds_any(named)) {
      choice.error =
          "quellmarsh: no data files (levels.001 and the 28 pictures) in " + request.data_option;
      return choice;
    }
    // With --data . the folder counts as the current one and data stays empty, which lets the
    // saves go there too.
    in_current = same_folder(named, request.current);
    if (!in_current) data = request.data_option;
  } else if (holds_any(request.current)) {
    in_current = true;
  } else {
    std::string looked = "the current folder " + request.current.string();
    std::vector<fs::path> candidates;
    if (!request.executable.empty()) {
      const fs::path bin = request.executable.parent_path();
      candidates.push_back(installed_data_folder(request.executable));
      candidates.push_back(bin / "data");  // the build tree, the program at its top
    }
    for (const fs::path& candidate : candidates) {
      // An installed candidate must be complete, unlike the folders above, where one data file is
      // enough. A partial one is passed over, and the error text names the first file it lacks.
      const std::string missing = first_missing(candidate);
      if (missing.empty()) {
        data = candidate.string();
        break;
      }
      looked += ", " + candidate.string();
      if (holds_any(candidate)) looked += " (no " + missing + ")";
    }
    // In this branch the current folder is already ruled out, so empty can mean that no candidate
    // was accepted.
    if (data.empty()) {
      choice.error = "quellmarsh: no data files (levels.001 and the 28 pictures) in " + looked +
                     "; name their folder with --data DIR";
      return choice;
    }
  }
  choice.folders.data = data;

  if (request.save_option.empty() && in_current && writable(request.current)) {
    choice.folders.saves = data;  // the current folder, or the same folder named by --data
  } else {
    choice.folders.saves = save_folder(request);
    if (choice.folders.saves.empty()) {
      choice.error =
          "quellmarsh: no folder for the saved game: neither HOME nor XDG_DATA_HOME is set; "
          "name one with --save-dir DIR";
      return choice;
    }
  }
  choice.found = true;
  return choice;
}

fs::path installed_data_folder(const fs::path& executable) {
  // With the default, /usr/local/bin/quellmarsh gives /usr/local/bin/../share/quellmarsh,
  // normalised to /usr/local/share/quellmarsh. This works on the text of the path and needs no
  // folder to exist.
  return (executable.parent_path() / QM_DATA_FROM_BINARY).lexically_normal();
}

FolderRequest request_of_this_process(std::string data_option, std::string save_option) {
  FolderRequest request;
  request.data_option = std::move(data_option);
  request.save_option = std::move(save_option);
  std::error_code ec;
  request.current = fs::current_path(ec);
  if (ec) request.current = ".";
  request.executable = fs::read_symlink("/proc/self/exe", ec);
  // An empty path makes choose_folders skip the candidates beside the program.
  if (ec) request.executable.clear();
  // getenv gives null for an unset variable, and a string must not be assigned from null; the
  // field then stays empty.
  if (const char* xdg = std::getenv("XDG_DATA_HOME")) request.xdg_data_home = xdg;
  if (const char* home = std::getenv("HOME")) request.home = home;
  return request;
}

}  // namespace qm
