// What the window shows around the picture, never in it: the title with the game's state and
// notices, the key help, the win remembered, fullscreen and screenshots.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "hosts/sdl/screenshot_folder.h"
#include "hosts/sdl/sdl_platform.h"
#include "services/host_files.h"
#include "services/indexed_png.h"
#include "services/whole_file.h"

namespace qm {

void SdlPlatform::toggle_fullscreen() {
  fullscreen_ = !fullscreen_;
  if (SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
    fullscreen_ = !fullscreen_;
    trace(std::string("fullscreen refused: ") + SDL_GetError());
  }
  SDL_ShowCursor(fullscreen_ ? SDL_DISABLE : SDL_ENABLE);
  redraw_whole_ = true;
  if (settings_.values().fullscreen != fullscreen_) settings_.change().fullscreen = fullscreen_;
}

void SdlPlatform::show_notice(const std::string& text) {
  notice_ = text;
  title_until_ = PaceClock::now() + std::chrono::seconds(2);
  update_title();
}

void SdlPlatform::update_title() {
  // A notice stands alone, as the player's own doing; the game's state follows the name.
  const std::string words = end_words_.empty() ? core_.status_text() : end_words_;
  show_line(words, !end_words_.empty());
  const std::string title = !notice_.empty() ? notice_
                            : words.empty()  ? "Quellmarsh"
                                             : "Quellmarsh - " + words;
  if (title == title_shown_) return;
  title_shown_ = title;
  if (window_) SDL_SetWindowTitle(window_, title.c_str());
  trace("title " + title);
}

void SdlPlatform::show_line(const std::string& words, bool lasting) {
  if (words == line_words_ && lasting == line_lasts_) return;
  line_words_ = words;
  line_lasts_ = lasting;
  // The win's figures stand with the win screen; the rest fades after a few seconds.
  if (words.empty()) {
    line_until_.reset();
  } else {
    line_until_ = lasting ? std::nullopt
                          : std::optional(PaceClock::now() + std::chrono::seconds(kLineSeconds));
  }
  draw_line(!words.empty());
}

void SdlPlatform::draw_line(bool shown) {
  if (!presenter_ || !window_) return;
  std::optional<LineImage> line;
  if (shown && !line_words_.empty()) {
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    const int scale = std::max(1, std::min(w / 640, h / 480));
    line = draw_lines(wrap_words(line_words_, std::max(1, w / (8 * scale) - 1)), scale);
  }
  if (presenter_->set_line(std::move(line))) {
    redraw_whole_ = true;
    trace(shown ? "state line " + line_words_ : "state line gone");
  }
}

void SdlPlatform::show_key_help() {
  if (help_shown_ || !presenter_ || !window_) return;
  // Drawn by the window over its picture, as the state line is, so it is seen in fullscreen
  // too; the raster never changes. The game waits while it stands.
  int w = 0;
  int h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  std::vector<std::string> lines;
  std::istringstream text(key_help_text());
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  LineImage help = draw_lines(lines, std::max(1, std::min(w / 640, h / 480)));
  help.centred = true;
  presenter_->set_line(std::move(help));
  help_shown_ = true;
  redraw_whole_ = true;
  present_if_due(true);
  trace("key help shown");
  const PaceClock::time_point shown = PaceClock::now();
  while (help_shown_ && !end_now_ && !close_seen_) {
    take_events(true, -1);
    present_if_due(false);
  }
  help_shown_ = false;
  trace("key help closed");
  draw_line(!line_words_.empty() && (line_lasts_ || line_until_));
  // The state line's seconds do not run while the help stands over it.
  if (line_until_) *line_until_ += PaceClock::now() - shown;
  // The passes start their schedule again after the box, instead of catching up.
  core_.restart_schedule();
  keys_.focus_lost();
  redraw_whole_ = true;
}

void SdlPlatform::change_volume(int step) {
  const int volume = std::clamp(settings_.values().volume + step, 0, kFullVolume);
  if (audio_) audio_->set_volume(volume);
  show_notice("Volume " + std::to_string(volume));
  if (volume != settings_.values().volume) settings_.change().volume = volume;
}

void SdlPlatform::remember_win() {
  const WinFigures won = core_.tally().figures(raster_ ? strength_shown(*raster_).value_or(0) : 0);
  if (options_.best_time_path.empty()) {
    end_words_ = win_words(won, std::nullopt, core_.tally().restored());
    return;
  }
  auto files = make_posix_files();
  // The best time can be the first file of a save folder not made yet.
  const std::filesystem::path folder = std::filesystem::path(options_.best_time_path).parent_path();
  if (!folder.empty() && make_folders_durably(*files, folder.string()) != HostError::None)
    std::cerr << "quellmarsh: cannot make " << folder.string() << " for the best time" << std::endl;
  const WinRemembered remembered =
      qm::remember_win(*files, options_.best_time_path, won, core_.tally().restored());
  end_words_ = remembered.words;
  if (!remembered.error.empty()) std::cerr << "quellmarsh: " << remembered.error << std::endl;
}

void SdlPlatform::take_screenshot() {
  if (!raster_) return;
  const ScreenshotPlace place = screenshot_place_of_this_process();
  const std::optional<std::filesystem::path> folder = screenshot_folder(place);
  if (!folder) {
    std::cerr << "quellmarsh: no folder for screenshots: the current one cannot be written "
                 "and HOME is not set"
              << std::endl;
    return;
  }
  const bool here = *folder == place.current;
  if (!here) {
    std::error_code error;
    std::filesystem::create_directories(*folder, error);
    if (error) {
      std::cerr << "quellmarsh: cannot make " << folder->string() << ": " << error.message()
                << std::endl;
      return;
    }
  }
  for (int number = 1; number <= 99999; ++number) {
    char name[32];
    std::snprintf(name, sizeof name, "screenshot-%03d.png", number);
    const std::string path = here ? std::string(name) : (*folder / name).string();
    // Taking the name first, so an existing file is never written over.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      std::cerr << "quellmarsh: cannot write " << path << ": " << std::strerror(errno) << std::endl;
      return;
    }
    ::close(fd);
    const IndexedImage image{raster_->width, raster_->height, raster_->pixels};
    std::string error;
    if (!write_indexed_png(path, image, error)) {
      std::cerr << "quellmarsh: " << error << std::endl;
      ::unlink(path.c_str());
    } else {
      trace("wrote " + path);
      // The player sees that the shot was taken, without a word reaching the raster.
      std::string shown = path;
      if (!place.home.empty() && shown.rfind(place.home + "/", 0) == 0) {
        shown = "~" + shown.substr(place.home.size());
      }
      show_notice(shown + " written");
    }
    return;
  }
}

}  // namespace qm
