/*
 * Builds game folders for the hardening tests and runs the real program in them. The builders at
 * the top turn room numbers, sizes and colours into file bytes, and can make a header's length
 * field disagree with the bytes that follow. A GameDir fills its folder when it is constructed;
 * tests then damage files through write and remove, run a script, and compare snapshots from
 * before and after. The last function starts the program itself with fork and execv, because it
 * has to change the user between the two.
 */
#include "game_dir.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>
#include <vector>

#include "labyrinth/room_grid.h"
#include "saves/saved_game.h"

namespace qm::hardening {

namespace fs = std::filesystem;

std::string orb_table_file(std::initializer_list<int> dead_rooms, std::size_t length,
                           std::size_t payload_bytes) {
  // Each room owns two bytes and only the first is set: room 12 goes to byte 22, room 37 to byte
  // 72. Rooms must lie in 1 to 108, as the index is not checked. The resize comes afterwards, so a
  // short payload cuts marks off and a long one gains zeros.
  std::string table(216, '\0');
  for (int room : dead_rooms) table[static_cast<std::size_t>(2 * (room - 1))] = 9;
  table.resize(payload_bytes, '\0');
  std::string file = {'\xFD',
                      0,
                      0,
                      0,
                      0,
                      static_cast<char>(length & 0xFF),
                      static_cast<char>((length >> 8) & 0xFF)};
  return file + table;
}

std::string old_orb_table() {
  return orb_table_file({kOldDeadOrbs[0], kOldDeadOrbs[1]});
}

std::string sprite_file(int width, int height, int colour, std::optional<std::size_t> length) {
  const test::Picture picture =
      test::solid_picture(width, height, static_cast<std::uint8_t>(colour));
  const IntArray words = test::encode_picture(picture);
  // Each row takes 4 bytes for every started group of eight pixels: a 9 by 16 picture gives 4 + 16
  // * 4 * 2 = 132.
  const std::size_t payload = 4 + static_cast<std::size_t>(height) * 4 * ((width + 7) / 8);
  std::vector<std::uint8_t> bytes = test::memory_image_bytes(words, payload);
  // Only the header's two length bytes change, low byte first; the payload keeps its true size.
  if (length) {
    bytes[5] = static_cast<std::uint8_t>(*length & 0xFF);
    bytes[6] = static_cast<std::uint8_t>((*length >> 8) & 0xFF);
  }
  return std::string(bytes.begin(), bytes.end());
}

test::RoomMap start_room() {
  return {"#%&*-|=!####",  //
          "#....G.....#",  // the tank starts in (2, 2)
          "#..........#",  //
          "#....g...o.#",  //
          "#..........#",  //
          "#..........#",  //
          "#.........E#",  //
          "#..........#",  //
          "############"};
}

// own_ is declared before path_, so the temporary directory exists by the time its path is copied.
GameDir::GameDir(Levels levels) : own_(std::in_place), path_(own_->path()) {
  fill(levels);
}

// own_ stays empty here, so the given directory is not this object's to delete.
GameDir::GameDir(const fs::path& existing, Levels levels) : path_(existing) {
  fill(levels);
}

void GameDir::fill(Levels levels) const {
  test::write_fixture_sprites(path_);
  if (levels == Levels::StartRoom) {
    test::LevelsFile file;
    file.room(55, start_room());
    file.write(path_ / kLevelsFile);
  } else {
    write(kLevelsFile, "");
  }
  write(kSaveFile, kOldSave);
  write(kOrbTableFile, old_orb_table());
}

void GameDir::write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open shows up here too, since writing to a stream that did not open leaves it failed.
  if (!out) throw std::runtime_error("cannot write " + path_of(name));
}

void GameDir::remove(const std::string& name) const {
  fs::remove(path_ / name);
}

std::optional<std::string> GameDir::read(const std::string& name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  // A file that cannot be opened gives nullopt, while an empty file gives an empty string.
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Snapshot GameDir::snapshot_of(const fs::path& dir) {
  Snapshot files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    // Never opened unless regular: a FIFO would hold the test in open().
    if (entry.is_symlink()) {
      files[name] = "<link to " + fs::read_symlink(entry.path()).string() + ">";
    } else if (!entry.is_regular_file()) {
      files[name] = entry.is_directory() ? "<directory>" : "<special file>";
    } else {
      std::ifstream in(entry.path(), std::ios::binary);
      files[name] = in ? std::string(std::istreambuf_iterator<char>(in), {}) : "<unreadable>";
    }
  }
  return files;
}

test::QuellmarshRun GameDir::run(const std::string& script) const {
  return test::run_quellmarsh(path_, script);
}

namespace {

// Reads errno, so call it directly after the call that failed.
std::runtime_error system_error(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}

std::string read_all(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

test::QuellmarshRun run_quellmarsh_as_ordinary_user(const fs::path& dir,
                                                    const std::string& script) {
  constexpr uid_t kNobody = 65534;
  // The script and the output live beside, where the ordinary user may read them.
  test::TempDir side;
  fs::permissions(side.path(), fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
  const fs::path script_path = side / "run.script";
  std::ofstream(script_path, std::ios::binary) << script;
  const int out = open((side / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int err = open((side / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0 || err < 0) throw system_error("open");

  std::string program = test::quellmarsh_path().string();
  std::string directory = dir.string();
  std::vector<std::string> words = {program, "--headless", "--script", script_path.string()};
  std::vector<char*> argv;
  // These pointers lead into words, which must not change before execv. All of it is built before
  // the fork, as the child must not allocate memory.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  const pid_t child = fork();
  if (child < 0) throw system_error("fork");
  if (child == 0) {
    // Only async-signal-safe calls from here on.
    const int null_in = open("/dev/null", O_RDONLY);
    if (null_in >= 0) dup2(null_in, STDIN_FILENO);
    // The copies made by dup2 lose the close-on-exec flag, so they survive execv while the
    // originals close.
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    // Groups go first and the user last: after setuid the process no longer has the right to
    // change its groups. A run that does not start as root keeps its own user.
    if (geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
      _exit(125);
    // Entered after the change of user, so the directory's permissions are tested against that
    // user.
    if (chdir(directory.c_str()) != 0) _exit(126);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(out);
  close(err);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int wait_status = 0;
  bool timed_out = false;
  for (;;) {
    // WNOHANG returns at once, which lets the loop watch the deadline between naps of 5 ms.
    const pid_t done = waitpid(child, &wait_status, WNOHANG);
    if (done == child) break;
    if (done < 0 && errno != EINTR) throw system_error("waitpid");
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      // Waits for the killed child to be gone, so it leaves no zombie.
      waitpid(child, &wait_status, 0);
      timed_out = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

  test::QuellmarshRun run;
  run.out = read_all(side / "out");
  run.err = read_all(side / "err");
  // After a timeout or a death by signal, status keeps its initial value.
  if (!timed_out && WIFEXITED(wait_status)) run.status = WEXITSTATUS(wait_status);
  // The child's own exit codes pick the reason: 126 - 125 = 1 gives the directory message, which
  // replaces whatever was on standard error.
  if (run.status >= 125 && run.status <= 127) {
    static const char* const kWhy[] = {"cannot become the ordinary user",
                                       "cannot enter the game's directory",
                                       "cannot run the program"};
    run.err = kWhy[run.status - 125];
    run.status = kOrdinaryUserCannotRun;
  }
  // With exceptions off, output that is not JSON comes back as discarded; it becomes null, so
  // callers can test is_object().
  run.report = nlohmann::json::parse(run.out, nullptr, false);
  if (run.report.is_discarded()) run.report = nullptr;
  return run;
}

}  // namespace qm::hardening
