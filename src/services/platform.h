// What the services need from a host: a place to show the raster, key-down events,
// the time of day and a few pauses. The hosts in src/hosts implement it (the headless run,
// the window, the page), as do the tools that boot the game and the tests' fake platform.
// Nothing above the services sees this interface.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace qm {

// The screen as the host shows it: one colour index (0..15) per pixel, row by row.
// mode 0 is the host's text screen (80 x 25 cells of 8 x 16 pixels, 640 x 400).
struct Raster {
  Raster() = default;
  Raster(const Raster&) = default;
  Raster(Raster&&) noexcept = default;
  Raster& operator=(Raster&&) noexcept = default;
  // Copies the pixels with memcpy, not the vector's memmove, which the sanitized build runs
  // as a byte loop: the tools put back whole screens many times.
  Raster& operator=(const Raster& other) {
    if (this == &other) return *this;
    mode = other.mode;
    width = other.width;
    height = other.height;
    copy_bytes(pixels, other.pixels);
    version = other.version;
    copy_bytes(row_versions, other.row_versions);
    return *this;
  }

  int mode = 0;
  int width = 640;
  int height = 400;
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(640 * 400, 0);
  // Bumped by every change of pixels or mode, so a host presents only when needed.
  std::uint64_t version = 0;
  // The version at which each row was last drawn, so a host compares only the rows drawn
  // since it last looked; empty when not kept (every row may have changed).
  std::vector<std::uint64_t> row_versions;

  std::uint8_t* row(int y) { return pixels.data() + static_cast<std::size_t>(y) * width; }
  const std::uint8_t* row(int y) const {
    return pixels.data() + static_cast<std::size_t>(y) * width;
  }

 private:
  template <typename T>
  static void copy_bytes(std::vector<T>& to, const std::vector<T>& from) {
    to.resize(from.size());
    if (!from.empty()) std::memcpy(to.data(), from.data(), from.size() * sizeof(T));
  }
};

// One key-down event. key_string is what the keyboard buffer receives (one character,
// or character 0 and a scan code); it is empty for a key that yields no key string
// (Shift alone), which still ends a wait for a key press.
struct KeyPress {
  std::string key_string;
};

// Where the host delivers key-down events: the keyboard service.
class KeySink {
 public:
  virtual ~KeySink() = default;
  virtual void key_pressed(const KeyPress& press) = 0;
  // Whether keys are queued, so that one handed over now is not the next one read.
  virtual bool holds_keys() const { return false; }
  // Whether a line of text is being read (the quit question's answer).
  virtual bool reading_line() const { return false; }
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Called once by the services before anything is drawn; the raster outlives the platform's use.
  virtual void attach(const Raster& raster) = 0;

  // The game is about to start a pass of the per-move loop. The window takes its events,
  // paces and presents here; the headless run carries out script lines here.
  // slow_pass: the pass belongs to a room without an orb in slow mode.
  virtual void pass_start(KeySink& keys, bool slow_pass) = 0;

  // The game waits for a key press. Blocks (never spins) until at least one key-down event
  // has been delivered to keys, then returns; the caller decides whether it ends its wait.
  virtual void wait_for_key(KeySink& keys) = 0;

  // Time of day in hundredths of a second since midnight, 0 .. 8639999.
  virtual std::int64_t time_of_day_hundredths() = 0;

  // A short pause, as before the final key wait of the fatal error report.
  virtual void short_pause() = 0;

  // The fatal error report's first line, for hosts that also tell a terminal (stderr).
  // detail is extra context (a file name) that only this copy carries.
  virtual void fatal_error_shown(const std::string& line, const std::string& detail) = 0;
};

}  // namespace qm
