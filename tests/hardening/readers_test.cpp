// Every reader of the programs, given what is no file to read: a FIFO (which would block
// a plain open), a link to /dev/zero (which never ends), a directory, and a file one byte
// over the reader's limit. Each is refused at once with one line naming it, and the
// process stays small: a reader that slurps /dev/zero grows by gigabytes.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "game_dir.h"
#include "saves/saved_game.h"
#include "script/script.h"

namespace qm::hardening {
namespace reader_rows {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// A run of a program with its peak memory.
struct Measured {
  int status = -1;  // -1: killed at the deadline
  std::string err;
  long peak_kib = 0;
};

Measured run_measured(const fs::path& dir, std::vector<std::string> words) {
  const fs::path err_file = dir.parent_path() / (dir.filename().string() + ".err");
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const int null_in = open("/dev/null", O_RDONLY);
    const int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (null_in < 0 || err < 0 || chdir(dir.c_str()) != 0) _exit(126);
    dup2(null_in, STDIN_FILENO);
    dup2(err, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    execv(argv[0], argv.data());
    _exit(127);
  }
  Measured measured;
  // A deadline against a reader that hangs, not a measure of speed.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int wait_status = 0;
  rusage usage{};
  for (;;) {
    const pid_t done = wait4(child, &wait_status, WNOHANG, &usage);
    if (done == child) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      wait4(child, &wait_status, 0, &usage);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFEXITED(wait_status)) measured.status = WEXITSTATUS(wait_status);
  measured.peak_kib = usage.ru_maxrss;
  std::ifstream in(err_file);
  measured.err.assign(std::istreambuf_iterator<char>(in), {});
  fs::remove(err_file);
  return measured;
}

// What stands where a reader looks.
enum class Thing { Fifo, LinkToDevZero, Directory, OneByteOver };

const char* thing_name(Thing thing) {
  switch (thing) {
    case Thing::Fifo:
      return "a FIFO";
    case Thing::LinkToDevZero:
      return "a link to /dev/zero";
    case Thing::Directory:
      return "a directory";
    case Thing::OneByteOver:
      return "one byte over the limit";
  }
  return "?";
}

void put(Thing thing, const fs::path& path, std::size_t limit, const std::string& fill) {
  fs::remove_all(path);
  switch (thing) {
    case Thing::Fifo:
      if (mkfifo(path.c_str(), 0644) != 0) throw std::runtime_error("mkfifo");
      break;
    case Thing::LinkToDevZero:
      fs::create_symlink("/dev/zero", path);
      break;
    case Thing::Directory:
      fs::create_directory(path);
      break;
    case Thing::OneByteOver: {
      std::string bytes = fill;
      while (bytes.size() < limit + 1) bytes += bytes.size() + 1 == limit + 1 ? "\n" : "#";
      std::ofstream(path, std::ios::binary) << bytes;
      break;
    }
  }
}

// One reader: where it reads in the game's folder, its limit, what fills a file of it, and
// how a program is made to read it there.
struct Reader {
  const char* name;
  const char* file;
  std::size_t limit;
  std::string fill;
  std::function<std::vector<std::string>(const GameDir& dir)> command;
  int status;        // of the refusal
  const char* says;  // on standard error
};

const Reader kReaders[] = {
    {"the script", "run.script", 1048576, "key 1\nkey 4\n",
     [](const GameDir& d) {
       return std::vector<std::string>{test::quellmarsh_path().string(), "--headless", "--script",
                                       d.path_of("run.script")};
     },
     2, "cannot read the script"},
    {"the route of levels render", "route.script", 1048576, "key 1\nkey 4\n",
     [](const GameDir& d) {
       return std::vector<std::string>{QMZ_PATH,
                                       "levels",
                                       "render",
                                       "--dir",
                                       d.path().string(),
                                       "--route",
                                       d.path_of("route.script"),
                                       d.path_of("map.png")};
     },
     1, "route.script"},
    {"the saved game", kSaveFile, 65536, kOldSave,
     [](const GameDir& d) {
       std::ofstream(d.path().parent_path() / (d.path().filename().string() + ".restore"))
           << "key 2\nkey space\npasses 1\nkey a\n";
       return std::vector<std::string>{
           test::quellmarsh_path().string(), "--headless", "--script",
           (d.path().parent_path() / (d.path().filename().string() + ".restore")).string()};
     },
     1, "savegame.001"},
};

TEST(Readers, RefuseWhatIsNoFileOfTheirsAtOnceAndStaySmall) {
  for (const Reader& reader : kReaders) {
    // The same reader over a sound small file: what the program takes anyway (a sanitizer
    // build takes hundreds of MiB for its shadow memory).
    long baseline_kib = 0;
    {
      GameDir dir;
      std::ofstream(dir.path() / reader.file, std::ios::binary) << reader.fill;
      baseline_kib = run_measured(dir.path(), reader.command(dir)).peak_kib;
      fs::remove(dir.path().parent_path() / (dir.path().filename().string() + ".restore"));
    }
    for (Thing thing : {Thing::Fifo, Thing::LinkToDevZero, Thing::Directory, Thing::OneByteOver}) {
      SCOPED_TRACE(std::string(reader.name) + " is " + thing_name(thing));
      GameDir dir;
      put(thing, dir.path() / reader.file, reader.limit, reader.fill);
      const Measured run = run_measured(dir.path(), reader.command(dir));
      EXPECT_EQ(run.status, reader.status) << run.err;
      EXPECT_THAT(run.err, HasSubstr(reader.says));
      // A refusal costs next to nothing more; reading /dev/zero would take gigabytes.
      EXPECT_LT(run.peak_kib, baseline_kib + 64 * 1024)
          << "peak " << run.peak_kib << " KiB, " << baseline_kib << " KiB over a sound file";
      fs::remove(dir.path().parent_path() / (dir.path().filename().string() + ".restore"));
    }
  }
}

}  // namespace reader_rows
}  // namespace qm::hardening
