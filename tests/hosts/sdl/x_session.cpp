#include "x_session.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace qm::test {
namespace {

// Reads errno, so it must be called straight after the failing call, before anything else can
// change the value.
std::runtime_error system_error(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}

// The current environment with these NAME=VALUE entries put over it.
std::vector<std::string> merged_environment(const std::vector<std::string>& extra) {
  std::vector<std::string> result;
  auto name_of = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    bool replaced = false;
    // An inherited entry whose name appears in extra is dropped, so the new value does not compete
    // with the old one. Duplicates within extra itself are kept, which is why callers check before
    // adding a default.
    for (const auto& e : extra) replaced = replaced || name_of(e) == name_of(text);
    if (!replaced) result.push_back(text);
  }
  result.insert(result.end(), extra.begin(), extra.end());
  return result;
}

// Builds the null-terminated array that exec expects. The pointers borrow the strings' own
// storage, so words must stay alive and unchanged until the exec.
std::vector<char*> pointers(std::vector<std::string>& words) {
  std::vector<char*> result;
  for (auto& word : words) result.push_back(word.data());
  result.push_back(nullptr);
  return result;
}

// Polls every 10 ms until the process ends or the time is up. Gives the exit code, -2 for death by
// a signal or a failed waitpid, and nullopt if the process is still running. The status is checked
// before the deadline, so even a zero timeout looks once.
std::optional<int> reap(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    if (done < 0 && errno != EINTR) return -2;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

// The first executable match in PATH order wins; an empty path means not found. The full path is
// needed because execve and execv do not search PATH themselves.
std::filesystem::path find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::filesystem::path candidate = std::filesystem::path(dir) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

Child::Child(const std::vector<std::string>& argv, const std::filesystem::path& dir,
             const std::vector<std::string>& environment, const std::filesystem::path& out,
             const std::filesystem::path& err) {
  // All strings and arrays are prepared before the fork. If other threads exist, one of them may
  // hold the allocator's lock at that moment, and the child could then hang on its first
  // allocation.
  std::vector<std::string> args = argv;
  std::vector<std::string> env = merged_environment(environment);
  auto arg_pointers = pointers(args);
  auto env_pointers = pointers(env);
  const std::string directory = dir.string();
  const std::string out_path = out.string();
  const std::string err_path = err.string();
  pid_ = fork();
  if (pid_ < 0) throw system_error("fork");
  if (pid_ == 0) {
    // The output files are opened before chdir, so relative paths for them are resolved against
    // the parent's directory. A relative argv[0], by contrast, is resolved against dir. Setup
    // failures show up as exit codes: 125 for the files, 126 for the directory, 127 for the exec.
    const int in = open("/dev/null", O_RDONLY);
    const int o = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || o < 0 || e < 0) _exit(125);
    dup2(in, STDIN_FILENO);
    dup2(o, STDOUT_FILENO);
    dup2(e, STDERR_FILENO);
    if (chdir(directory.c_str()) != 0) _exit(126);
    // A test run from a background job inherits SIGINT ignored, as the game would honour.
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    execve(arg_pointers[0], arg_pointers.data(), env_pointers.data());
    _exit(127);
  }
}

Child::~Child() {
  // Once status_ is set the process has been collected and its number may belong to another one,
  // so it must not be signalled. Otherwise it is killed and then reaped so that no zombie is left.
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    reap(pid_, std::chrono::seconds(5));
  }
}

void Child::send(int signal_number) const {
  if (pid_ > 0 && !status_) kill(pid_, signal_number);
}

std::optional<int> Child::wait_for(std::chrono::milliseconds timeout) {
  // The result is kept because a process can be collected just once; a second waitpid would fail
  // and turn a good exit code into -2. After a timeout status_ stays empty, so the caller may wait
  // again.
  if (!status_) status_ = reap(pid_, timeout);
  return status_;
}

// Collects standard output until the tool closes it or the timeout passes; standard error is
// discarded. The timeout covers the reading, and reaping may take up to five seconds more.
ToolResult run_tool(const std::vector<std::string>& argv,
                    const std::vector<std::string>& environment,
                    std::chrono::milliseconds timeout) {
  std::vector<std::string> args = argv;
  std::vector<std::string> env = merged_environment(environment);
  auto arg_pointers = pointers(args);
  auto env_pointers = pointers(env);
  int out_pipe[2];
  // Close-on-exec shuts both original descriptors in the tool. The copy that dup2 puts on standard
  // output does not inherit the flag and stays open.
  if (pipe2(out_pipe, O_CLOEXEC) != 0) throw system_error("pipe");
  const pid_t child = fork();
  if (child < 0) throw system_error("fork");
  if (child == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(out_pipe[1], STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    execve(arg_pointers[0], arg_pointers.data(), env_pointers.data());
    _exit(127);
  }
  // The parent must give up its write end, or read would never report end of file after the tool
  // exits.
  close(out_pipe[1]);
  ToolResult result;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  bool timed_out = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    pollfd fd{out_pipe[0], POLLIN, 0};
    const int ready = poll(&fd, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    // Zero means poll ran out of time; the check at the top of the loop then records the timeout.
    if (ready <= 0) continue;
    char buffer[4096];
    const ssize_t got = read(out_pipe[0], buffer, sizeof buffer);
    if (got > 0) {
      result.out.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  close(out_pipe[0]);
  if (timed_out) kill(child, SIGKILL);
  const auto status = reap(child, std::chrono::seconds(5));
  // An exit code of 3 stays 3, while a timeout, a death by signal (-2 from reap) or a failed reap
  // all become -1. Output read before a timeout is still returned.
  result.status = timed_out || !status || *status < 0 ? -1 : *status;
  return result;
}

VirtualDisplay::VirtualDisplay(int width, int height) {
  const std::filesystem::path xvfb = find_program("Xvfb");
  if (xvfb.empty()) throw std::runtime_error("Xvfb is not installed");
  int ready[2];
  // Plain pipe, without close-on-exec, because Xvfb has to inherit the write end as descriptor 3.
  if (pipe(ready) != 0) throw system_error("pipe");
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  std::vector<std::string> args{xvfb.string(), "-displayfd", "3",   "-screen", "0",
                                screen,        "-nolisten",  "tcp", "-noreset"};
  auto arg_pointers = pointers(args);
  pid_ = fork();
  if (pid_ < 0) throw system_error("fork");
  if (pid_ == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    // Descriptor 3 needs care because the pipe itself may occupy it. If the read end is 3, dup2
    // replaces it; if the write end is already 3, it is left alone, since closing it would lose
    // the pipe.
    if (ready[0] != 3) close(ready[0]);
    if (ready[1] != 3) {
      dup2(ready[1], 3);
      close(ready[1]);
    }
    execv(arg_pointers[0], arg_pointers.data());
    _exit(127);
  }
  close(ready[1]);
  // Xvfb writes its display number once it takes connections.
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  // Reads byte by byte up to the newline, with one 15 second limit for the whole wait. If Xvfb
  // exits early, the pipe reaches end of file and the loop ends without a newline. The text "99"
  // plus newline gives the name ":99".
  while (number.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd fd{ready[0], POLLIN, 0};
    if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0) break;
    char c;
    if (read(ready[0], &c, 1) != 1) break;
    number += c;
  }
  close(ready[0]);
  if (number.find('\n') == std::string::npos) {
    // The destructor does not run when a constructor throws, so the process has to be cleaned up
    // here.
    kill(pid_, SIGKILL);
    reap(pid_, std::chrono::seconds(5));
    throw std::runtime_error("Xvfb did not start");
  }
  name_ = ":" + number.substr(0, number.find('\n'));
}

VirtualDisplay::~VirtualDisplay() {
  // SIGTERM lets Xvfb remove its own lock file and socket; SIGKILL follows if it has not gone
  // within five seconds.
  kill(pid_, SIGTERM);
  if (!reap(pid_, std::chrono::seconds(5))) {
    kill(pid_, SIGKILL);
    reap(pid_, std::chrono::seconds(5));
  }
}

std::vector<std::string> VirtualDisplay::environment() const {
  // SDL would pick another driver (or an off-screen one) without being told.
  return {"DISPLAY=" + name_, "SDL_VIDEODRIVER=x11"};
}

// Building child_ uses scratch_, and members are initialised in the order the class declares them,
// so scratch_ must be declared before child_. For process 4242 on display ":99" the directory is
// named qm-window-4242-99.
WindowGame::WindowGame(const VirtualDisplay& display, const std::filesystem::path& dir,
                       const std::vector<std::string>& arguments,
                       const std::vector<std::string>& environment)
    : display_(display),
      scratch_(std::filesystem::temp_directory_path() /
               ("qm-window-" + std::to_string(getpid()) + "-" + display.name().substr(1))),
      child_(
          [&] {
            std::vector<std::string> argv{QM_QUELLMARSH_PATH};
            argv.insert(argv.end(), arguments.begin(), arguments.end());
            // Done while the arguments are being built, since the child opens its output files
            // there and open does not create missing directories.
            std::filesystem::create_directories(scratch_);
            return argv;
          }(),
          dir,
          [&] {
            std::vector<std::string> env = display.environment();
            // A sound driver that is always there, so the game's standard error is the
            // same on machines with and without a sound card (a test may name another).
            const bool driver_named = std::any_of(
                environment.begin(), environment.end(),
                [](const std::string& e) { return e.rfind("SDL_AUDIODRIVER=", 0) == 0; });
            // Added just when the caller has not named one, as merged_environment would pass both
            // entries on.
            if (!driver_named) env.push_back("SDL_AUDIODRIVER=dummy");
            // In a sanitized build: what system libraries leak is no finding of ours.
            const char* lsan = std::getenv("LSAN_OPTIONS");
            // Options already set are kept in front: "verbosity=1" becomes
            // "verbosity=1:suppressions=..." followed by the path.
            env.push_back(std::string("LSAN_OPTIONS=") + (lsan ? std::string(lsan) + ":" : "") +
                          "suppressions=" + QM_LSAN_SUPPRESSIONS);
            // The player's own settings are neither read nor written by a test.
            const bool own_config = std::any_of(
                environment.begin(), environment.end(),
                [](const std::string& e) { return e.rfind("XDG_CONFIG_HOME=", 0) == 0; });
            if (!own_config) env.push_back("XDG_CONFIG_HOME=" + (scratch_ / "config").string());
            env.insert(env.end(), environment.begin(), environment.end());
            return env;
          }(),
          scratch_ / "out.txt", scratch_ / "err.txt") {}

WindowGame::~WindowGame() {
  // With an error_code, a failed removal does not throw out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(scratch_, ignored);
}

const std::string& WindowGame::window() {
  if (!window_.empty()) return window_;
  const auto env = display_.environment();
  // The title may already say the game's state: "Quellmarsh - ...".
  const ToolResult found = run_tool(
      {find_program("xdotool").string(), "search", "--sync", "--name", "^Quellmarsh($| - )"}, env,
      std::chrono::seconds(15));
  std::istringstream lines(found.out);
  std::getline(lines, window_);
  if (found.status != 0 || window_.empty()) {
    throw std::runtime_error("no Quellmarsh window appeared; the program said: " + error_output());
  }
  run_tool({find_program("xdotool").string(), "windowfocus", "--sync", window_}, env,
           std::chrono::seconds(5));
  return window_;
}

std::pair<int, int> WindowGame::size() {
  const ToolResult info =
      run_tool({find_program("xwininfo").string(), "-id", window()}, display_.environment());
  int width = 0;
  int height = 0;
  std::istringstream lines(info.out);
  for (std::string line; std::getline(lines, line);) {
    // A line such as "  Width: 640" leaves " 640" after the six characters of the label, and stoi
    // skips the space. A label that is not found leaves 0.
    if (auto at = line.find("Width:"); at != std::string::npos)
      width = std::stoi(line.substr(at + 6));
    if (auto at = line.find("Height:"); at != std::string::npos)
      height = std::stoi(line.substr(at + 7));
  }
  return {width, height};
}

bool WindowGame::capture(IndexedImage& image, std::string& why) {
  const std::filesystem::path file = scratch_ / "capture.png";
  // Removes the previous picture, so that an old capture cannot be taken for a new one.
  std::filesystem::remove(file);
  const ToolResult taken = run_tool({find_program("import").string(), "-window", window(), "-depth",
                                     "8", "PNG24:" + file.string()},
                                    display_.environment());
  if (taken.status != 0) {
    why = "import failed";
    return false;
  }
  return read_indexed_png(file.string(), image, why);
}

void WindowGame::press(const std::vector<std::string>& keys, int delay_ms) {
  std::vector<std::string> argv{find_program("xdotool").string(), "key", "--delay",
                                std::to_string(delay_ms)};
  argv.insert(argv.end(), keys.begin(), keys.end());
  window();
  const ToolResult sent = run_tool(argv, display_.environment());
  if (sent.status != 0) {
    std::string line;
    for (const std::string& word : argv) line += (line.empty() ? "" : " ") + word;
    throw std::runtime_error(line + " failed with status " + std::to_string(sent.status) + ": " +
                             sent.out + "; the program said: " + error_output());
  }
}

std::string WindowGame::title() {
  const ToolResult named = run_tool({find_program("xdotool").string(), "getwindowname", window()},
                                    display_.environment());
  std::string name = named.out;
  while (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

void WindowGame::resize(int width, int height) {
  // The tool's status is not passed on; size() tells what the window really measures.
  run_tool({find_program("xdotool").string(), "windowsize", "--sync", window(),
            std::to_string(width), std::to_string(height)},
           display_.environment(), std::chrono::seconds(5));
}

void WindowGame::close_window() {
  Display* x = XOpenDisplay(display_.name().c_str());
  if (!x) throw std::runtime_error("cannot open the display " + display_.name());
  const Window target = std::stoul(window());
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = target;
  event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  // Asks the program to close, the way a window manager does for its close button, so it can run
  // its own shutdown instead of being killed. With an empty event mask, the X server delivers the
  // message to the client that created the window.
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(x, target, False, NoEventMask, &event);
  XFlush(x);
  XCloseDisplay(x);
}

// May be called while the program runs and then gives what has been written so far. An absent or
// empty file gives an empty string.
std::string WindowGame::error_output() const {
  std::ifstream in(scratch_ / "err.txt");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Compares a window with a picture enlarged by a whole, positive factor; -1 means the sizes do not
// fit, which keeps it apart from a count of 0. With factor 2 and a shot 320 wide, window pixel (5,
// 3) is checked against shot pixel (2, 1), at index 1 * 320 + 2 = 322.
long differing_pixels(const IndexedImage& window, const IndexedImage& shot, int factor) {
  if (window.width != shot.width * factor || window.height != shot.height * factor) return -1;
  long differing = 0;
  for (int y = 0; y < window.height; ++y) {
    for (int x = 0; x < window.width; ++x) {
      const auto shown = window.pixels[static_cast<std::size_t>(y) * window.width + x];
      const auto drawn =
          shot.pixels[static_cast<std::size_t>(y / factor) * shot.width + x / factor];
      differing += shown != drawn;
    }
  }
  return differing;
}

}  // namespace qm::test
