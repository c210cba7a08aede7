// The real program in a real window: a virtual X display (Xvfb), the game started on it,
// and the desktop tools a person's hands and eyes stand in for (xdotool presses keys,
// ImageMagick's import takes the window's picture, a WM_DELETE_WINDOW message closes it).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "services/indexed_png.h"

namespace qm::test {

// A program found on PATH, or empty.
std::filesystem::path find_program(const std::string& name);

// A child process with extra environment variables and its output in files.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::filesystem::path& dir,
        const std::vector<std::string>& environment, const std::filesystem::path& out,
        const std::filesystem::path& err);
  ~Child();  // killed if still running
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  void send(int signal_number) const;
  // The exit status once it exits within timeout; -2 for a death by a signal; nullopt if it
  // is still running.
  std::optional<int> wait_for(std::chrono::milliseconds timeout);

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

struct ToolResult {
  int status = -1;  // -1: did not end in time, or died by a signal
  std::string out;
};

// Runs a tool to its end (killed after timeout), its standard output kept.
ToolResult run_tool(const std::vector<std::string>& argv,
                    const std::vector<std::string>& environment,
                    std::chrono::milliseconds timeout = std::chrono::seconds(20));

// Xvfb on a display number it picks itself, so tests run side by side.
class VirtualDisplay {
 public:
  VirtualDisplay(int width, int height);  // throws std::runtime_error
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  const std::string& name() const { return name_; }  // ":N"
  std::vector<std::string> environment() const;

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// quellmarsh in its window on a virtual display.
class WindowGame {
 public:
  WindowGame(const VirtualDisplay& display, const std::filesystem::path& dir,
             const std::vector<std::string>& arguments,
             const std::vector<std::string>& environment = {});
  ~WindowGame();
  WindowGame(const WindowGame&) = delete;
  WindowGame& operator=(const WindowGame&) = delete;

  // Waits until the window is on the screen; its X id. Throws when it does not come.
  const std::string& window();
  // Width and height of the window.
  std::pair<int, int> size();
  // The window's picture as colour indices; false (and why) when it has colours outside
  // the palette or cannot be taken.
  bool capture(IndexedImage& image, std::string& why);
  // xdotool key NAME ..., into the focused window, delay_ms between the keys; throws, with
  // xdotool's words, when it fails.
  void press(const std::vector<std::string>& keys, int delay_ms = 40);
  // The window's title now.
  std::string title();
  // What a window manager does when the user drags the window's edge.
  void resize(int width, int height);
  // What a window manager sends when the user closes the window.
  void close_window();
  void send(int signal_number) { child_.send(signal_number); }
  std::optional<int> wait_for_exit(std::chrono::milliseconds timeout) {
    return child_.wait_for(timeout);
  }
  std::string error_output() const;

 private:
  const VirtualDisplay& display_;
  std::filesystem::path scratch_;
  Child child_;
  std::string window_;
};

// Pixels of a window picture that differ from a shot of the raster scaled by whole factors
// into it (each raster pixel a factor x factor block at the top left); -1 when the sizes do
// not fit.
long differing_pixels(const IndexedImage& window, const IndexedImage& shot, int factor);

}  // namespace qm::test
