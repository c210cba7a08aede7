#include "hosts/sdl/screenshot_folder.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string_view>
#include <vector>

#include "services/whole_file.h"

namespace qm {
namespace {

// xdg-user-dirs writes a few hundred bytes.
constexpr std::size_t kMaxUserDirsBytes = 64 * 1024;

// The XDG_PICTURES_DIR line of user-dirs.dirs: XDG_PICTURES_DIR="$HOME/Pictures", where
// only a leading $HOME is expanded, as xdg-user-dirs writes it.
std::string pictures_of_user_dirs(const std::string& text, const std::string& home) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    constexpr std::string_view name = "XDG_PICTURES_DIR=\"";
    if (line.rfind(name, 0) != 0) continue;
    const std::size_t end = line.find('"', name.size());
    if (end == std::string::npos) return {};
    std::string value = line.substr(name.size(), end - name.size());
    if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
    return value;
  }
  return {};
}

bool absolute(const std::string& path) {
  return !path.empty() && path.front() == '/';
}

// The same folder by name, "/home/p/" being "/home/p".
bool same_name(const std::filesystem::path& a, const std::filesystem::path& b) {
  auto plain = [](const std::filesystem::path& p) {
    std::filesystem::path normal = p.lexically_normal();
    return normal.has_filename() || normal == normal.root_path() ? normal : normal.parent_path();
  };
  return plain(a) == plain(b);
}

}  // namespace

std::optional<std::filesystem::path> screenshot_folder(const ScreenshotPlace& place) {
  std::error_code error;
  const bool at_home = absolute(place.home) &&
                       std::filesystem::equivalent(place.current, place.home, error) && !error;
  if (!at_home && place.current_writable) return place.current;
  std::string pictures = place.xdg_pictures_dir;
  if (!absolute(pictures)) pictures = pictures_of_user_dirs(place.user_dirs, place.home);
  // A pictures folder that is the home folder itself would put the shots back there.
  if (absolute(pictures) && absolute(place.home) && same_name(pictures, place.home)) {
    pictures.clear();
  }
  if (!absolute(pictures)) {
    if (!absolute(place.home)) return std::nullopt;
    pictures = place.home + "/Pictures";
  }
  return std::filesystem::path(pictures) / "Quellmarsh";
}

ScreenshotPlace screenshot_place_of_this_process() {
  ScreenshotPlace place;
  std::error_code error;
  place.current = std::filesystem::current_path(error);
  place.current_writable = !error && ::access(".", W_OK) == 0;
  const char* home = std::getenv("HOME");
  place.home = home ? home : "";
  const char* pictures = std::getenv("XDG_PICTURES_DIR");
  place.xdg_pictures_dir = pictures ? pictures : "";
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const std::string config_dir =
      absolute(config ? config : "") ? std::string(config) : place.home + "/.config";
  if (absolute(config_dir)) {
    // A missing, odd or oversized file is no folder named: the home's Pictures then.
    std::vector<std::uint8_t> bytes;
    std::string why;
    if (read_whole_file(config_dir + "/user-dirs.dirs", kMaxUserDirsBytes, bytes, why))
      place.user_dirs.assign(bytes.begin(), bytes.end());
  }
  return place;
}

}  // namespace qm
