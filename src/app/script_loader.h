// The script a host plays (the headless run, the window, the page), read and checked in one
// place, and the writes of its shot and report lines, which never land on the saved game.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "script/script.h"

namespace qm {

// The script at path, or none and one line in error (a file that cannot be read, the first
// bad line, or a shot or report naming a file of the saved game in save_folder).
std::optional<Script> load_script(const std::string& path, const std::string& save_folder,
                                  std::string& error);

// Whether a name is one of the save folder's own: the pair, its lock, its marker, a
// temporary of ours, or the best time and its temporaries.
bool is_saved_game_name(const std::string& name);

// Whether a shot or a report written to file would land on the saved game in save_folder
// ("" the current one), as the folders stand now.
bool names_saved_game_file(const std::string& file, const std::string& save_folder);

// Writes file through write(path, error), where path reaches file's folder as opened now:
// refused when that folder is the save folder (found again at this moment, so one made
// during the run counts) and the name is one of its own. False and one line in error.
using OutputWrite = std::function<bool(const std::string& path, std::string& error)>;
bool write_script_output(const std::string& file, const std::string& save_folder,
                         const OutputWrite& write, std::string& error);

}  // namespace qm
