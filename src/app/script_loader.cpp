#include "app/script_loader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "hosts/common/win_record.h"
#include "saves/saved_game.h"
#include "services/quoting.h"

namespace qm {

namespace fs = std::filesystem;

namespace {

bool starts_with(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

std::string folder_of(const std::string& file) {
  const fs::path parent = fs::path(file).parent_path();
  return parent.empty() ? "." : parent.string();
}

// Closes the folder's descriptor however the write ends.
class OpenFolder {
 public:
  explicit OpenFolder(const std::string& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  ~OpenFolder() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

bool is_saved_game_name(const std::string& name) {
  for (const std::string base : {kSaveFile, kOrbTableFile, kBestTimeFile}) {
    if (name == base || starts_with(name, base + ".qm-")) return true;
  }
  return false;
}

bool names_saved_game_file(const std::string& file, const std::string& save_folder) {
  if (!is_saved_game_name(fs::path(file).filename().string())) return false;
  std::error_code ec;
  return fs::equivalent(folder_of(file), save_folder.empty() ? "." : save_folder, ec);
}

std::optional<Script> load_script(const std::string& path, const std::string& save_folder,
                                  std::string& error) {
  std::string text;
  if (!read_script_file(path, text, error)) {
    error = "quellmarsh: " + error;
    return std::nullopt;
  }
  ParsedScript parsed = parse_script(text);
  if (parsed.error) {
    error = parsed.error->text();
    return std::nullopt;
  }
  // Refused before the run as well as at the write, so a script that would fail late fails
  // at once.
  for (const ScriptLine& line : parsed.script.lines) {
    if (line.file.empty() || !names_saved_game_file(line.file, save_folder)) continue;
    const char* command = line.command == ScriptCommand::Shot ? "shot" : "report";
    error = ScriptError{line.number, std::string(command) + ": " + quote_safely(line.file) +
                                         " is a file of the saved game"}
                .text();
    return std::nullopt;
  }
  return std::move(parsed.script);
}

bool write_script_output(const std::string& file, const std::string& save_folder,
                         const OutputWrite& write, std::string& error) {
  const std::string name = fs::path(file).filename().string();
  // The folder is held open from the check to the write, so it cannot be swapped meanwhile
  // for the save folder by a rename or a link.
  const OpenFolder folder(folder_of(file));
  if (folder.fd() < 0) {
    error = "cannot write " + quote_safely(file) + ": " + std::strerror(errno);
    return false;
  }
  if (is_saved_game_name(name)) {
    struct stat written {};
    struct stat saves {};
    const std::string save_path = save_folder.empty() ? "." : save_folder;
    if (::fstat(folder.fd(), &written) != 0 ||
        (::stat(save_path.c_str(), &saves) == 0 && written.st_dev == saves.st_dev &&
         written.st_ino == saves.st_ino)) {
      error = quote_safely(file) + " is a file of the saved game";
      return false;
    }
  }
  const std::string through = "/proc/self/fd/" + std::to_string(folder.fd()) + "/" + name;
  if (write(through, error)) return true;
  // The message names the file as the script did.
  if (const auto at = error.find(through); at != std::string::npos)
    error.replace(at, through.size(), file);
  return false;
}

}  // namespace qm
