// Damaged files through the real program: each row damages one file of a directory that also
// holds an earlier save, runs the game headless, and names what the run must give: the fatal
// error report with its message, or a game that goes on. In every row the directory is
// afterwards exactly as the damage left it: the earlier save pair intact, nothing added.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "game_dir.h"
#include "labyrinth/room_grid.h"
#include "saves/saved_game.h"
#include "script/script.h"
#include "services/files.h"
#include "services/number_reading.h"

namespace qm::hardening {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using json = nlohmann::json;

// Title, menu "1", the room's wait, two passes; the first key also ends a report's wait.
constexpr const char* kPlay = "key 1\nkey space\npasses 2\nkey a\n";
// Title, menu "2", the room's wait (or a report's), one pass.
constexpr const char* kRestore = "key 2\nkey space\npasses 1\nkey a\n";
// A new game quit with a save; the last key ends a report's wait.
constexpr const char* kQuitSave =
    "key 1\nkey space\npasses 2\nkey q\npasses 1\ntype y\nkey enter\nkey a\n";

struct Row {
  const char* name;
  std::function<void(const GameDir&)> damage;
  const char* script;
  int error;            // the report's error number; 0 when the game goes on
  const char* message;  // its message
  std::function<void(const json& report)> goes_on = nullptr;  // what the report shows then
};

void PrintTo(const Row& row, std::ostream* out) {
  *out << row.name;
}

std::string whole(const GameDir& dir, const std::string& name) {
  return *dir.read(name);
}

// The save with line n (from 1) replaced.
std::string old_save_with(int line, const std::string& text) {
  std::vector<std::string> lines;
  std::string rest = kOldSave;
  for (std::size_t at; (at = rest.find("\r\n")) != std::string::npos; rest.erase(0, at + 2))
    lines.push_back(rest.substr(0, at));
  lines[static_cast<std::size_t>(line - 1)] = text;
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

void levels_with(const GameDir& dir, const std::function<void(test::LevelsFile&)>& change) {
  test::LevelsFile levels;
  levels.room(55, start_room());
  change(levels);
  levels.write(dir.path() / kLevelsFile);
}

// Where a data file is expected, something that is no regular file.
std::function<void(const GameDir&)> fifo_at(const std::string& name) {
  return [name](const GameDir& d) {
    d.remove(name);
    if (mkfifo(d.path_of(name).c_str(), 0644) != 0) throw std::runtime_error("mkfifo");
  };
}
std::function<void(const GameDir&)> directory_at(const std::string& name) {
  return [name](const GameDir& d) {
    d.remove(name);
    fs::create_directory(d.path() / name);
  };
}
std::function<void(const GameDir&)> link_at(const std::string& name, const std::string& to) {
  return [name, to](const GameDir& d) {
    d.remove(name);
    fs::create_symlink(to, d.path() / name);
  };
}
std::function<void(const GameDir&)> socket_at(const std::string& name) {
  return [name](const GameDir& d) {
    d.remove(name);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = d.path_of(name);
    if (path.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long");
    path.copy(address.sun_path, path.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound =
        fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) close(fd);
    if (!bound) throw std::runtime_error("cannot bind a socket at " + path);
  };
}

// The earlier save padded with blanks to size bytes.
std::string old_save_of_size(std::size_t size) {
  return kOldSave + std::string(size - kOldSave.size(), ' ');
}

std::vector<int> grid_codes(const json& report) {
  std::vector<int> codes;
  for (const auto& row : report["grid"])
    for (const auto& code : row) codes.push_back(code.get<int>());
  return codes;
}

// The old save restored: room 37 and its fields, the two orbs gone.
void expect_old_game(const json& report) {
  const json& s = report["state"];
  EXPECT_EQ(s["room"], 37);
  EXPECT_EQ(s["tank_x"], 123);
  EXPECT_EQ(s["key_state"], json::parse("[2, 3, 1, 2]"));
  EXPECT_EQ(s["strength"], 84);
  EXPECT_EQ(report["robostat"][11], 9);
  EXPECT_EQ(report["robostat"][36], 9);
  EXPECT_EQ(report["robostat"][54], 0);
}

const Row kRows[] = {
    // Sprite files, at start-up.
    {"SpriteMissing", [](const GameDir& d) { d.remove("tankn.001"); }, kPlay, 53, "File not found"},
    {"SpriteEmpty", [](const GameDir& d) { d.write("key01.001", ""); }, kPlay, 54, "Bad file mode"},
    {"SpriteOfSixBytes",
     [](const GameDir& d) { d.write("door_g.001", whole(d, "door_g.001").substr(0, 6)); }, kPlay,
     54, "Bad file mode"},
    {"SpriteTruncated",
     [](const GameDir& d) {
       std::string bytes = whole(d, "title2.123");
       bytes.pop_back();
       d.write("title2.123", bytes);
     },
     kPlay, 54, "Bad file mode"},
    {"SpritePayloadLargerThanItsSlot",
     [](const GameDir& d) {
       // The orb's slot holds 1400 words, 2800 bytes: one more is never loaded.
       std::string bytes = sprite_file(41, 41, 12, 2801);
       bytes.resize(7 + 2801, '\0');
       d.write("tbot02.001", bytes);
     },
     kPlay, 54, "Bad file mode"},
    {"SpriteWithBytesAfterItsPayload",
     [](const GameDir& d) {
       d.write("exit01.001", whole(d, "exit01.001") + std::string(5000, 'x'));
     },
     kPlay, 0, "",
     [](const json& report) {
       EXPECT_EQ(report["state"]["room"], 55);
       EXPECT_EQ(report["grid"][6][10], Exit) << "room 55 entered, its exit loaded";
     }},
    {"SpriteIsAFifo", fifo_at("tankn.001"), kPlay, 75, "Path/File access error"},
    {"SpriteIsADirectory", directory_at("key02.001"), kPlay, 75, "Path/File access error"},
    {"SpriteLinkedToDevZero", link_at("menu01.123", "/dev/zero"), kPlay, 75,
     "Path/File access error"},
    {"PictureWiderThanTheScreen",
     [](const GameDir& d) { d.write("title1.123", sprite_file(641, 1, 14)); }, kPlay, 5,
     "Illegal function call"},
    {"PictureTallerThanTheScreen",
     [](const GameDir& d) { d.write("title2.123", sprite_file(8, 481, 9)); }, kPlay, 5,
     "Illegal function call"},

    // The levels file, on entering room 55.
    {"LevelsOfNoBytes", [](const GameDir& d) { d.write(kLevelsFile, ""); }, kPlay, 0, "",
     [](const json& report) {
       EXPECT_EQ(grid_codes(report), std::vector<int>(108, 0)) << "every room empty";
       EXPECT_EQ(report["state"]["tank_y"], 78) << "nothing stops the tank";
     }},
    {"LevelsOfOddLength",
     [](const GameDir& d) {
       // Cut after the low byte of room 55's first record: the missing high byte reads as 0.
       std::string bytes(746497, '\0');
       bytes.back() = 11;
       d.write(kLevelsFile, bytes);
     },
     kPlay, 0, "",
     [](const json& report) {
       std::vector<int> want(108, 0);
       want[0] = SqWall02;
       EXPECT_EQ(grid_codes(report), want);
     }},
    {"LevelsWithCodesMinus32768And32767",
     [](const GameDir& d) {
       levels_with(d, [](test::LevelsFile& l) { l.cell(55, 3, 4, -32768).cell(55, 5, 8, 32767); });
     },
     kPlay, 0, "",
     [](const json& report) {
       EXPECT_EQ(report["grid"][2][3], -32768);
       EXPECT_EQ(report["grid"][4][7], 32767);
       EXPECT_EQ(report["state"]["tank_y"], 78) << "codes that mean nothing do not stop it";
     }},

    {"LevelsIsAFifo", fifo_at(kLevelsFile), kPlay, 75, "Path/File access error"},
    {"LevelsIsASocket", socket_at(kLevelsFile), kPlay, 75, "Path/File access error"},
    {"LevelsLinkedToDevZero", link_at(kLevelsFile, "/dev/zero"), kPlay, 75,
     "Path/File access error"},

    // The saved game, on menu choice "2".
    {"SaveIsAFifo", fifo_at(kSaveFile), kRestore, 75, "Path/File access error"},
    {"SaveIsADirectory", directory_at(kSaveFile), kRestore, 75, "Path/File access error"},
    {"SaveIsASocket", socket_at(kSaveFile), kRestore, 75, "Path/File access error"},
    {"SaveLinkedToDevZero", link_at(kSaveFile, "/dev/zero"), kRestore, 75,
     "Path/File access error"},
    // The documented limit, written out: 64 KiB.
    {"SaveOfItsLargestSize", [](const GameDir& d) { d.write(kSaveFile, old_save_of_size(65536)); },
     kRestore, 0, "", expect_old_game},
    {"SaveOneBytePastItsLargestSize",
     [](const GameDir& d) { d.write(kSaveFile, old_save_of_size(65537)); }, kRestore, 54,
     "Bad file mode"},
    {"SaveWithANumberOfTheLongestItem",
     [](const GameDir& d) {
       d.write(kSaveFile, old_save_with(8, std::string(kMaxNumberItemChars - 2, '0') + "84"));
     },
     kRestore, 0, "", expect_old_game},
    {"SaveWithANumberOneCharacterTooLong",
     [](const GameDir& d) {
       d.write(kSaveFile, old_save_with(8, std::string(kMaxNumberItemChars - 1, '0') + "84"));
     },
     kRestore, 6, "Overflow"},
    {"SaveOfNulBytesOnly",
     [](const GameDir& d) { d.write(kSaveFile, std::string(kMaxInputFileBytes, '\0')); }, kRestore,
     6, "Overflow"},
    {"SaveWithSevenNumbers",
     [](const GameDir& d) { d.write(kSaveFile, kOldSave.substr(0, kOldSave.rfind("84\r\n"))); },
     kRestore, 62, "Input past end of file"},
    {"SaveWithABlankLine",
     [](const GameDir& d) { d.write(kSaveFile, "37\r\n\r\n" + kOldSave.substr(4)); }, kRestore, 0,
     "", expect_old_game},
    {"SaveWithAnOverflow", [](const GameDir& d) { d.write(kSaveFile, old_save_with(2, "1E+39")); },
     kRestore, 6, "Overflow"},
    {"SaveWithAHexadecimalRoom",
     [](const GameDir& d) { d.write(kSaveFile, old_save_with(1, "&HFFFF")); }, kRestore, 63,
     "Bad record number"},
    {"SaveWithAHexadecimalStrength",
     [](const GameDir& d) { d.write(kSaveFile, old_save_with(8, "&HFFFF")); }, kRestore, 0, "",
     [](const json& report) { EXPECT_EQ(report["state"]["strength"], 65535); }},
    {"SaveWithRoom0", [](const GameDir& d) { d.write(kSaveFile, old_save_with(1, "0")); }, kRestore,
     63, "Bad record number"},
    {"SaveWithRoom101", [](const GameDir& d) { d.write(kSaveFile, old_save_with(1, "101")); },
     kRestore, 63, "Bad record number"},
    {"SaveWithRoom55Point5", [](const GameDir& d) { d.write(kSaveFile, old_save_with(1, "55.5")); },
     kRestore, 63, "Bad record number"},
    {"SaveWithRoomMinus3", [](const GameDir& d) { d.write(kSaveFile, old_save_with(1, "-3")); },
     kRestore, 63, "Bad record number"},

    // The orb table of the saved game.
    {"OrbTableOf7Bytes",
     [](const GameDir& d) { d.write(kOrbTableFile, orb_table_file({}, 216, 0)); }, kRestore, 54,
     "Bad file mode"},
    {"OrbTableOf100Bytes",
     [](const GameDir& d) { d.write(kOrbTableFile, orb_table_file({12}, 216, 93)); }, kRestore, 54,
     "Bad file mode"},
    {"OrbTableOf400BytesAllPayload",
     [](const GameDir& d) { d.write(kOrbTableFile, orb_table_file({12}, 393, 393)); }, kRestore, 54,
     "Bad file mode"},
    {"OrbTableIsAFifo", fifo_at(kOrbTableFile), kRestore, 75, "Path/File access error"},
    {"OrbTableLinkedToDevZero", link_at(kOrbTableFile, "/dev/zero"), kRestore, 75,
     "Path/File access error"},
    {"OrbTableOf400BytesWithATail",
     [](const GameDir& d) {
       d.write(kOrbTableFile, orb_table_file({12, 37}, 216, 393));
     },
     kRestore, 0, "", expect_old_game},
};

// The report of a run as a row names it; dir's files as they were before the run.
void expect_outcome(const test::QuellmarshRun& run, int error, const std::string& message,
                    const Snapshot& before, const GameDir& dir) {
  ASSERT_TRUE(run.report.is_object()) << run.out << run.err;
  if (error == 0) {
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.report["error"].is_null()) << run.report["error"];
  } else {
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.report["error"]["number"], error);
    EXPECT_EQ(run.report["error"]["message"], message);
    EXPECT_THAT(run.err, HasSubstr(message + " in module QMZ1     at address "));
  }
  EXPECT_EQ(dir.snapshot(), before) << "the directory must be as the damage left it";
}

class BadInput : public ::testing::TestWithParam<Row> {};

TEST_P(BadInput, GivesItsReportOrGoesOnAndKeepsTheEarlierSave) {
  const Row& row = GetParam();
  GameDir dir;
  row.damage(dir);
  const Snapshot before = dir.snapshot();
  const test::QuellmarshRun run = dir.run(row.script);
  expect_outcome(run, row.error, row.message, before, dir);
  if (row.error == 0 && row.goes_on && run.report.is_object()) row.goes_on(run.report);
}

INSTANTIATE_TEST_SUITE_P(Rows, BadInput, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The run's own inputs: the script and the command line. Each row fails at once with its
// one line and status 2, before a file of the directory is touched, or runs as it should.
struct RunRow {
  const char* name;
  // Makes what the row needs in side (outside the game's directory); returns the arguments.
  std::function<std::vector<std::string>(const fs::path& side)> arguments;
  int status;
  const char* says;  // on stderr
};

void PrintTo(const RunRow& row, std::ostream* out) {
  *out << row.name;
}

std::vector<std::string> script_args(const fs::path& side, const std::string& text) {
  std::ofstream(side / "run.script", std::ios::binary) << text;
  return {"--headless", "--script", (side / "run.script").string()};
}

// kPlay, then comment lines up to size bytes.
std::string play_script_of_size(std::size_t size) {
  std::string text = kPlay;
  while (text.size() < size) {
    const std::size_t line = std::min<std::size_t>(size - text.size(), 80);
    text += line == 1 ? std::string("\n") : "#" + std::string(line - 2, '-') + "\n";
  }
  return text;
}

const RunRow kRunRows[] = {
    {"ScriptIsAFifo",
     [](const fs::path& side) -> std::vector<std::string> {
       if (mkfifo((side / "fifo").c_str(), 0644) != 0) throw std::runtime_error("mkfifo");
       return {"--headless", "--script", (side / "fifo").string()};
     },
     2, ": Not a regular file"},
    {"ScriptIsDevZero",
     [](const fs::path&) -> std::vector<std::string> {
       return {"--headless", "--script", "/dev/zero"};
     },
     2, "cannot read the script /dev/zero: Not a regular file"},
    {"ScriptIsADirectory",
     [](const fs::path& side) -> std::vector<std::string> {
       return {"--headless", "--script", side.string()};
     },
     2, ": Not a regular file"},
    {"ScriptOfItsLargestSize",
     [](const fs::path& side) { return script_args(side, play_script_of_size(kMaxScriptBytes)); },
     0, ""},
    {"ScriptOneBytePastItsLargestSize",
     [](const fs::path& side) {
       return script_args(side, play_script_of_size(kMaxScriptBytes + 1));
     },
     2, ": larger than 1048576 bytes"},
    {"ShotNameWithANul",
     [](const fs::path& side) {
       return script_args(side, std::string("key 1\nshot savegame.001\0.png\n", 30) + kPlay);
     },
     2, "script line 2: shot: the file name holds the control character code 0"},
    {"ReportNameWithAnEscape",
     [](const fs::path& side) { return script_args(side, "report a\x1b[2J.json\n"); }, 2,
     "script line 1: report: the file name holds the control character code 27"},
    {"ShotNameWithADelete",
     [](const fs::path& side) { return script_args(side, "key 1\n\nshot x\x7f.png\n"); }, 2,
     "script line 3: shot: the file name holds the control character code 127"},
    {"MaxPassesReached",
     [](const fs::path& side) {
       std::vector<std::string> args = script_args(side, kPlay);
       args.insert(args.end(), {"--max-passes", "2"});
       return args;
     },
     0, ""},
    {"MaxPassesPassed",
     [](const fs::path& side) {
       std::vector<std::string> args =
           script_args(side, "key 1\nkey space\n# the room\npasses 1000000000000\n");
       args.insert(args.end(), {"--max-passes", "20"});
       return args;
     },
     2, "script line 4: pass 21 would go past --max-passes 20"},
};

class BadRunInput : public ::testing::TestWithParam<RunRow> {};

TEST_P(BadRunInput, FailsAtOnceWithItsLineOrRuns) {
  const RunRow& row = GetParam();
  GameDir dir;
  test::TempDir side;
  const std::vector<std::string> arguments = row.arguments(side.path());
  const Snapshot before = dir.snapshot();
  // A run that waits or reads for ever is cut off and fails the row.
  const test::QuellmarshRun run =
      test::run_quellmarsh_args(dir.path(), arguments, std::chrono::seconds(20));
  EXPECT_EQ(run.status, row.status) << run.err;
  if (row.status == 0) {
    EXPECT_TRUE(run.report.is_object()) << run.out;
    EXPECT_EQ(run.report["passes"], 2);
  } else {
    EXPECT_THAT(run.err, HasSubstr(row.says));
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(dir.snapshot(), before);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, BadRunInput, ::testing::ValuesIn(kRunRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The save directories: the save must fail with its report and leave the earlier pair.

TEST(BadSaveDirectory, ReadOnlyIsPermissionDeniedAndKeepsTheEarlierPair) {
  GameDir dir;
  fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec |
                                  fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  const Snapshot before = dir.snapshot();
  const test::QuellmarshRun run = run_quellmarsh_as_ordinary_user(dir.path(), kQuitSave);
  fs::permissions(dir.path(), fs::perms::owner_all, fs::perm_options::add);
  if (run.status == kOrdinaryUserCannotRun) {
    GTEST_SKIP() << "the ordinary user cannot reach the program here (" << run.err
                 << "); the refused create of save_faults_test covers the file layer";
  }
  expect_outcome(run, 70, "Permission denied", before, dir);
}

// A small file system of its own, filled to the last block before the run.
class FullFileSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    if (mount("tmpfs", mount_point.path().c_str(), "tmpfs", 0, "size=512k") != 0) {
      GTEST_SKIP() << "cannot mount a small file system here (" << std::strerror(errno)
                   << "); the injected full disk of save_faults_test covers the file layer";
    }
    mounted = true;
  }
  void TearDown() override {
    if (mounted) umount2(mount_point.path().c_str(), MNT_DETACH);
  }
  // Writes until the file system refuses; the bytes it took stay.
  void fill_up() {
    std::ofstream filler(mount_point / "filler", std::ios::binary);
    const std::string block(4096, 'f');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) &&
           filler.flush()) {
    }
  }
  test::TempDir mount_point;
  bool mounted = false;
};

TEST_F(FullFileSystem, SavingIsDiskFullAndKeepsTheEarlierPair) {
  const GameDir dir(mount_point.path(), GameDir::Levels::None);  // a whole one would not fit
  fill_up();
  const Snapshot before = dir.snapshot();
  const test::QuellmarshRun run = dir.run(kQuitSave);
  expect_outcome(run, 61, "Disk full", before, dir);
}

// Every whole file the programs write replaces the old one at once: on a full disk the old
// report, shot and picture stay as they were, and no temporary is left beside them.
TEST_F(FullFileSystem, WritersOfWholeFilesKeepTheOldFile) {
  const GameDir game;  // elsewhere, with room to run
  const fs::path full = mount_point.path();
  const std::string old_bytes(3000, 'o');
  for (const char* name : {"final.json", "shot.png", "picture.png"})
    std::ofstream(full / name, std::ios::binary) << old_bytes;
  fill_up();
  const Snapshot before = GameDir::snapshot_of(full);

  test::TempDir side;
  std::ofstream(side / "run.script")
      << "key 1\nkey space\nshot " << (full / "shot.png").string() << "\n";
  const test::QuellmarshRun shot = test::run_quellmarsh_args(
      game.path(), {"--headless", "--script", (side / "run.script").string()});
  EXPECT_EQ(shot.status, 2);
  EXPECT_THAT(shot.err, HasSubstr("cannot write " + (full / "shot.png").string()));
  std::ofstream(side / "menu.script") << "key 1\nkey 4\n";
  const test::QuellmarshRun final_report = test::run_quellmarsh_args(
      game.path(), {"--headless", "--script", (side / "menu.script").string(), "--report",
                    (full / "final.json").string()});
  EXPECT_EQ(final_report.status, 2);
  EXPECT_THAT(final_report.err, HasSubstr("cannot write " + (full / "final.json").string()));

  const std::string sprite = game.path_of("title1.123");
  const std::string command = std::string("'") + QMZ_PATH + "' sprite decode '" + sprite + "' '" +
                              (full / "picture.png").string() + "' 2>/dev/null";
  EXPECT_NE(std::system(command.c_str()), 0);

  EXPECT_EQ(GameDir::snapshot_of(full), before) << "an old file changed, or a temporary is left";
}

}  // namespace
}  // namespace qm::hardening
