// The level check's states, time and peak memory on a fixed table of labyrinths: the shipped
// one, then text maps of bench/labyrinths/ built into levels files beside the shipped
// pictures. Each labyrinth is checked in a process of its own, so that the peak memory is
// that labyrinth's alone. A timed command, run on a quiet core:
//
//   taskset -c 3 build/bench/level_check_table [--threads N] [--only NAME] [--data DIR]
//                                              [--labyrinths DIR]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "game/room_grid.h"
#include "level_check/level_check.h"
#include "level_map/level_map.h"
#include "services/whole_file.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// The shipped labyrinth first, as the figure every other is read against; the maps grow in
// key sets, which multiply the states.
constexpr std::string_view kShipped = "shipped";
constexpr std::string_view kTable[] = {kShipped, "tree-100", "doors-1x100", "doors-2x100"};

constexpr std::size_t kMaxMapBytes = 4u << 20;  // a whole map is 25 kB

struct Settings {
  int threads = 1;
  std::vector<std::string> only;
  std::string data = QM_BENCH_DATA_DIR;
  std::string labyrinths = QM_BENCH_LABYRINTHS_DIR;
};

// What a child sends back: its figures and the verdict's first line, or why it failed.
struct Figures {
  long long states = 0;
  double ms = 0;
  std::string verdict;
};

void usage() {
  std::printf(
      "usage: level_check_table [--threads N] [--only NAME]... [--data DIR] [--labyrinths DIR]\n"
      "Runs the full level check on each labyrinth of a table, each in a process of its own,\n"
      "and prints per labyrinth \"NAME: N states, T ms, M MB peak\" (MB = 1,000,000 bytes of\n"
      "peak resident memory), then the verdict's first line.\n"
      "  --threads N       threads of the search (default 1; 0: the CPUs it may run on)\n"
      "  --only NAME       check only this labyrinth (again for more): shipped, tree-100,\n"
      "                    doors-1x100, doors-2x100\n"
      "  --data DIR        the pictures and the shipped levels.001 (default %s)\n"
      "  --labyrinths DIR  the text maps NAME.txt (default %s)\n",
      QM_BENCH_DATA_DIR, QM_BENCH_LABYRINTHS_DIR);
}

// False, with one line on stderr, on input it cannot take.
bool parse(int argc, char** argv, Settings& s) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg != "--threads" && arg != "--only" && arg != "--data" && arg != "--labyrinths") {
      std::fprintf(stderr, "level_check_table: unknown option %s (see --help)\n", arg.c_str());
      return false;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "level_check_table: %s wants a value\n", arg.c_str());
      return false;
    }
    const std::string value = argv[++i];
    if (arg == "--threads") {
      char* end = nullptr;
      errno = 0;
      const long number = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || errno != 0 || number < 0 || number > 1024) {
        std::fprintf(stderr, "level_check_table: cannot read --threads %s\n", value.c_str());
        return false;
      }
      s.threads = static_cast<int>(number);
    } else if (arg == "--only") {
      if (std::find(std::begin(kTable), std::end(kTable), value) == std::end(kTable)) {
        std::fprintf(stderr,
                     "level_check_table: no labyrinth %s in the table (shipped, tree-100, "
                     "doors-1x100, doors-2x100)\n",
                     value.c_str());
        return false;
      }
      s.only.push_back(value);
    } else {
      (arg == "--data" ? s.data : s.labyrinths) = value;
    }
  }
  for (const std::string* dir : {&s.data, &s.labyrinths}) {
    std::error_code ec;
    if (!fs::is_directory(*dir, ec)) {
      std::fprintf(stderr, "level_check_table: %s is no directory\n", dir->c_str());
      return false;
    }
  }
  return true;
}

// A data directory of its own for the maps' levels files, gone when the table is done.
class ScratchData {
 public:
  ~ScratchData() {
    if (dir_.empty()) return;
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Made at the first map, with every file of data but its levels file.
  bool make(const std::string& data, std::string& error) {
    if (!dir_.empty()) return true;
    std::error_code ec;
    std::string pattern = (fs::temp_directory_path(ec) / "level_check_table.XXXXXX").string();
    if (ec || !::mkdtemp(pattern.data())) {
      error = "cannot make a scratch directory: " + std::string(std::strerror(errno));
      return false;
    }
    dir_ = pattern;
    // Stepped by hand: a range-for throws where a step fails.
    for (fs::directory_iterator it(data, ec), end; !ec && it != end; it.increment(ec)) {
      const fs::path& path = it->path();
      if (!it->is_regular_file(ec) || path.filename() == kLevelsFile) continue;
      fs::copy_file(path, dir_ / path.filename(), ec);
    }
    if (ec) {
      error = "cannot copy the pictures of " + data + ": " + ec.message();
      return false;
    }
    return true;
  }

  const fs::path& dir() const { return dir_; }

 private:
  fs::path dir_;
};

// The map built into the scratch directory's levels file, as qmz levels build does it.
bool build_levels(const fs::path& map_path, const fs::path& dir, std::string& error) {
  std::vector<std::uint8_t> text;
  if (!read_whole_file(map_path.string(), kMaxMapBytes, text, error)) return false;
  LevelCodes levels;
  std::vector<std::uint8_t> bytes;
  if (!parse_level_map(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()),
                       levels, error) ||
      !levels_file_bytes(levels, bytes, error)) {
    error = map_path.string() + ": " + error;
    return false;
  }
  return write_whole_file((dir / kLevelsFile).string(), bytes.data(), bytes.size(), error);
}

void write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// The child's side: the check, and on the pipe "STATES MS" and the verdict's first line, or
// one line saying why there is no verdict (then a non-zero exit).
[[noreturn]] void check_in_child(const fs::path& dir, int threads, int out) {
  int status = 0;
  std::string message;
  try {
    LevelCheckOptions options;
    options.dir = dir;
    options.threads = threads;
    const auto began = std::chrono::steady_clock::now();
    const LevelCheckResult result = check_levels(options);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
    if (result.status == LevelCheckResult::Status::BadInput) {
      message = "bad input: " + result.error + "\n";
      status = 2;
    } else {
      const std::string text = level_check_text(result);
      char figures[64];
      std::snprintf(figures, sizeof figures, "%lld %.3f\n",
                    static_cast<long long>(result.states_searched), ms);
      message = figures + text.substr(0, text.find('\n')) + "\n";
    }
  } catch (const std::exception& e) {
    message = std::string("the check threw: ") + e.what() + "\n";
    status = 1;
  }
  write_all(out, message);
  ::close(out);
  // No exit handlers: the parent's buffers and scratch directory are not the child's.
  ::_exit(status);
}

// Checks dir in a child process. True with the figures and its peak resident set in bytes;
// false with one line saying why not.
bool check_apart(const fs::path& dir, int threads, Figures& figures, double& peak_bytes,
                 std::string& error) {
  int ends[2];
  if (::pipe(ends) != 0) {
    error = "cannot make a pipe: " + std::string(std::strerror(errno));
    return false;
  }
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) {
    error = "cannot fork: " + std::string(std::strerror(errno));
    ::close(ends[0]);
    ::close(ends[1]);
    return false;
  }
  if (child == 0) {
    ::close(ends[0]);
    check_in_child(dir, threads, ends[1]);
  }
  ::close(ends[1]);
  std::string message;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(ends[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    message.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(ends[0]);
  int status = 0;
  rusage usage{};
  while (::wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      error = "cannot wait for the check: " + std::string(std::strerror(errno));
      return false;
    }
  }
  const std::string first = message.substr(0, message.find('\n'));
  if (WIFSIGNALED(status)) {
    error = "the check died of signal " + std::to_string(WTERMSIG(status)) + " (" +
            strsignal(WTERMSIG(status)) + ")";
    return false;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error = first.empty() ? "the check failed with no word why" : first;
    return false;
  }
  const std::size_t line_end = message.find('\n');
  if (line_end == std::string::npos ||
      std::sscanf(first.c_str(), "%lld %lf", &figures.states, &figures.ms) != 2) {
    error = "the check sent back no figures";
    return false;
  }
  const std::string rest = message.substr(line_end + 1);
  figures.verdict = rest.substr(0, rest.find('\n'));
  peak_bytes = static_cast<double>(usage.ru_maxrss) * 1024;  // kilobytes on Linux
  return true;
}

int run(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      usage();
      return 0;
    }
  Settings settings;
  if (!parse(argc, argv, settings)) return 2;

  if (settings.threads == 0)
    std::printf("# level check, a thread per CPU it may run on, MB = 1,000,000 bytes\n");
  else
    std::printf("# level check, %d thread%s, MB = 1,000,000 bytes\n", settings.threads,
                settings.threads == 1 ? "" : "s");
  ScratchData scratch;
  int failed = 0;
  for (const std::string_view name_view : kTable) {
    const std::string name(name_view);
    if (!settings.only.empty() &&
        std::find(settings.only.begin(), settings.only.end(), name) == settings.only.end())
      continue;
    std::string error;
    fs::path dir = settings.data;
    if (name != kShipped) {
      if (!scratch.make(settings.data, error) ||
          !build_levels(fs::path(settings.labyrinths) / (name + ".txt"), scratch.dir(), error)) {
        std::fprintf(stderr, "level_check_table: %s: %s\n", name.c_str(), error.c_str());
        ++failed;
        continue;
      }
      dir = scratch.dir();
    }
    Figures figures;
    double peak_bytes = 0;
    if (!check_apart(dir, settings.threads, figures, peak_bytes, error)) {
      std::fflush(stdout);
      std::fprintf(stderr, "level_check_table: %s: %s\n", name.c_str(), error.c_str());
      ++failed;
      continue;
    }
    std::printf("%s: %lld states, %.0f ms, %.1f MB peak\n  %s\n", name.c_str(), figures.states,
                figures.ms, peak_bytes / 1e6, figures.verdict.c_str());
    std::fflush(stdout);
  }
  return failed == 0 ? 0 : 1;
}

}  // namespace
}  // namespace qm

int main(int argc, char** argv) {
  return qm::run(argc, argv);
}
