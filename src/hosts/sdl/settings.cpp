#include "hosts/sdl/settings.h"

#include <charconv>
#include <cstdint>
#include <sstream>
#include <vector>

#include "services/quoting.h"
#include "services/whole_file.h"

namespace qm {
namespace {

// The result is a view into text, so it lives no longer than the caller's buffer. Counting '\r' as
// a blank lets lines that end in CRLF parse like the others.
std::string_view trim(std::string_view text) {
  const char* blanks = " \t\r";
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::optional<bool> yes_no(std::string_view value) {
  if (value == "yes") return true;
  if (value == "no") return false;
  return std::nullopt;
}

// from_chars takes no leading blanks or plus sign, and the check on end refuses trailing
// characters, so "12a", an empty text and a number too large for int all give nullopt. A minus
// sign does parse, so callers check the range themselves.
std::optional<int> whole_number(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Writes to settings only once both numbers have passed, so a refused value leaves the size as it
// was. The split is at the first 'x': "640x480x2" fails because "480x2" is no whole number.
bool window_size(std::string_view value, Settings& settings) {
  const std::size_t by = value.find('x');
  if (by == std::string_view::npos) return false;
  const auto w = whole_number(trim(value.substr(0, by)));
  const auto h = whole_number(trim(value.substr(by + 1)));
  if (!w || !h) return false;
  // 0 x 0 means the default size and lies below the smallest one, so it has to be let through
  // before the range check. 0 x 480 is still refused.
  if (*w == 0 && *h == 0) {
    settings.window_width = settings.window_height = 0;
    return true;
  }
  if (*w < kSmallestWindowWidth || *h < kSmallestWindowHeight || *w > kLargestWindowSide ||
      *h > kLargestWindowSide) {
    return false;
  }
  settings.window_width = *w;
  settings.window_height = *h;
  return true;
}

}  // namespace

// Names and words here must match those parse_settings accepts, or a saved file would not load.
// The blanks around the 'x' are fine because window_size trims both halves.
std::string format_settings(const Settings& s) {
  std::ostringstream out;
  out << "# Quellmarsh's window settings, written by the game when they change.\n"
      << "window = " << s.window_width << " x " << s.window_height << '\n'
      << "fullscreen = " << (s.fullscreen ? "yes" : "no") << '\n'
      << "scaling = " << (s.scaling == Scaling::Sharp ? "sharp" : "whole") << '\n'
      << "mute = " << (s.mute ? "yes" : "no") << '\n'
      << "volume = " << s.volume << '\n';
  return out.str();
}

ParsedSettings parse_settings(std::string_view text) {
  ParsedSettings parsed;
  Settings& s = parsed.settings;
  int number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    ++number;
    if (line.empty() || line.front() == '#') continue;
    const std::size_t equals = line.find('=');
    bool sound = equals != std::string_view::npos;
    if (sound) {
      const std::string_view name = trim(line.substr(0, equals));
      const std::string_view value = trim(line.substr(equals + 1));
      if (name == "window") {
        sound = window_size(value, s);
      } else if (name == "fullscreen" || name == "mute") {
        const auto flag = yes_no(value);
        sound = flag.has_value();
        if (flag) (name == "mute" ? s.mute : s.fullscreen) = *flag;
      } else if (name == "volume") {
        const auto volume = whole_number(value);
        sound = volume && *volume >= 0 && *volume <= kFullVolume;
        if (sound) s.volume = *volume;
      } else if (name == "scaling") {
        sound = value == "sharp" || value == "whole";
        if (sound) s.scaling = value == "sharp" ? Scaling::Sharp : Scaling::Whole;
      }
    }
    if (!sound) {
      return {Settings{},
              "line " + std::to_string(number) + " is not a setting: " + quote_safely(line)};
    }
  }
  return parsed;
}

std::optional<std::filesystem::path> settings_path(const char* xdg_config_home, const char* home) {
  std::filesystem::path base;
  // Relative values are to be ignored, as the XDG base directory rules say.
  if (xdg_config_home && xdg_config_home[0] == '/') {
    base = xdg_config_home;
  } else if (home && home[0] == '/') {
    // With XDG_CONFIG_HOME unset or empty and HOME as /home/player, the result is
    // /home/player/.config/quellmarsh/settings.
    base = std::filesystem::path(home) / ".config";
  } else {
    return std::nullopt;
  }
  return base / "quellmarsh" / "settings";
}

Settings SettingsFile::load(std::string& problem) {
  problem.clear();
  if (!path_) return {};
  std::vector<std::uint8_t> bytes;
  std::string why;
  // A failed read stays silent only when nothing stands at the path. symlink_status does not
  // follow links, so a link to a missing file is still reported.
  if (!read_whole_file(path_->string(), kMaxSettingsBytes, bytes, why)) {
    // No settings file yet is no problem.
    if (std::filesystem::symlink_status(*path_).type() != std::filesystem::file_type::not_found)
      problem = why + "; the defaults are used";
    return {};
  }
  ParsedSettings parsed = parse_settings(std::string(bytes.begin(), bytes.end()));
  if (!parsed.problem.empty()) {
    problem = path_->string() + ": " + parsed.problem + "; the defaults are used";
  }
  return parsed.settings;
}

bool SettingsFile::save(const Settings& settings, std::string& why) const {
  return save(*make_posix_files(), settings, why);
}

bool SettingsFile::save(HostFiles& host, const Settings& settings, std::string& why) const {
  if (!path_) {
    why = "neither XDG_CONFIG_HOME nor HOME names a directory";
    return false;
  }
  const std::string folder = path_->parent_path().string();
  if (const HostError made = make_folders_durably(host, folder); made != HostError::None) {
    why = "cannot make " + folder + ": " + host_error_text(made);
    return false;
  }
  const std::string text = format_settings(settings);
  return write_whole_file(host, path_->string(), text.data(), text.size(), why);
}

}  // namespace qm
