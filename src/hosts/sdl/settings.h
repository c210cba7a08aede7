// The window's settings kept between runs in $XDG_CONFIG_HOME/quellmarsh/settings (or
// ~/.config/quellmarsh/settings): one "name = value" line per field. A damaged file gives
// the defaults and one line on stderr; the file is replaced atomically when a setting changes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "hosts/sound/mixer.h"
#include "services/host_files.h"

namespace qm {

// How the picture fills a window that no whole factor fills well.
enum class Scaling {
  Sharp,  // the largest whole factor, then a smooth scale to fill
  Whole,  // whole factors only, black bars around
};

// Every field, its line name and its range.
struct Settings {
  int window_width = 0;  // window, size = W x H: the size outside fullscreen; 0 x 0 the default
  int window_height = 0;
  bool fullscreen = false;           // fullscreen = yes | no
  Scaling scaling = Scaling::Sharp;  // scaling = sharp | whole
  bool mute = false;                 // mute = yes | no (the sound)
  int volume = kFullVolume;          // volume = 0..100 (the sound's level, kept while muted)
  friend bool operator==(const Settings&, const Settings&) = default;
};

inline constexpr int kSmallestWindowWidth = 320;
inline constexpr int kSmallestWindowHeight = 240;
inline constexpr int kLargestWindowSide = 16384;

std::string format_settings(const Settings& settings);

struct ParsedSettings {
  Settings settings;
  std::string problem;  // empty when the text was sound; else what was wrong (defaults kept)
};
// Unknown names are skipped, so a newer program's file still reads.
ParsedSettings parse_settings(std::string_view text);

// Where the file lives, from XDG_CONFIG_HOME and HOME; nullopt when neither is usable.
std::optional<std::filesystem::path> settings_path(const char* xdg_config_home, const char* home);

// A settings file is a few short lines; a larger one is not read.
inline constexpr std::size_t kMaxSettingsBytes = 64 * 1024;

class SettingsFile {
 public:
  explicit SettingsFile(std::optional<std::filesystem::path> path) : path_(std::move(path)) {}

  // The settings on the disk; the defaults when there are none. A damaged or unreadable file
  // gives the defaults and sets problem to one line.
  Settings load(std::string& problem);
  // Writes settings as every whole file is written (write_whole_file: a temporary flushed
  // and renamed, the folder flushed, a killed run's temporaries removed); the folder is made
  // when missing. False and why on failure.
  bool save(const Settings& settings, std::string& why) const;
  bool save(HostFiles& host, const Settings& settings, std::string& why) const;
  const std::optional<std::filesystem::path>& path() const { return path_; }

 private:
  std::optional<std::filesystem::path> path_;
};

}  // namespace qm
