// A directory to run the real program in: the test pictures, a levels file and an earlier
// save pair, with the means to damage any of them and to tell afterwards what changed.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "support/fixture_data.h"
#include "support/run_quellmarsh.h"

namespace qm::hardening {

// The earlier save every table row starts from: room 37, keys in every state, two orbs gone.
inline const std::string kOldSave = "37\r\n207\r\n123\r\n2\r\n3\r\n1\r\n2\r\n84\r\n";
inline constexpr int kOldDeadOrbs[] = {12, 37};

// A memory image of the orb table with these rooms' orbs destroyed; length is the header's
// length field, payload_bytes how many bytes follow it.
std::string orb_table_file(std::initializer_list<int> dead_rooms, std::size_t length = 216,
                           std::size_t payload_bytes = 216);
std::string old_orb_table();

// The bytes of a sprite file holding a w x h picture in one colour; length overrides the
// header's length field when given.
std::string sprite_file(int width, int height, int colour,
                        std::optional<std::size_t> length = std::nullopt);

// A room 55 with walls, a key, its door, the exit and an orb around the start cell.
test::RoomMap start_room();

using Snapshot = std::map<std::string, std::string>;

class GameDir {
 public:
  enum class Levels { StartRoom, None };
  // Pictures, levels (room 55 from start_room, or a file of no bytes) and the earlier save
  // pair, in a fresh directory or a given one.
  explicit GameDir(Levels levels = Levels::StartRoom);
  explicit GameDir(const std::filesystem::path& existing, Levels levels = Levels::StartRoom);

  const std::filesystem::path& path() const { return path_; }
  std::string path_of(const std::string& name) const { return (path_ / name).string(); }
  void write(const std::string& name, const std::string& bytes) const;
  void remove(const std::string& name) const;
  std::optional<std::string> read(const std::string& name) const;
  // Every file of the directory and its bytes.
  Snapshot snapshot() const { return snapshot_of(path_); }
  static Snapshot snapshot_of(const std::filesystem::path& dir);

  test::QuellmarshRun run(const std::string& script) const;

 private:
  void fill(Levels levels) const;
  std::optional<test::TempDir> own_;
  std::filesystem::path path_;
};

// quellmarsh --headless in dir as an ordinary user (uid and gid 65534), so that the file
// system's permission checks bind even when the tests run as root. When that user cannot
// get to the program or the directory at all, the run's status is kOrdinaryUserCannotRun
// and err says why.
inline constexpr int kOrdinaryUserCannotRun = -2;
test::QuellmarshRun run_quellmarsh_as_ordinary_user(const std::filesystem::path& dir,
                                                    const std::string& script);

}  // namespace qm::hardening
