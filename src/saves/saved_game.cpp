// The quit question, and the one saved game: "savegame.001" with eight numbers and
// "robostat.001" with the orb table.
#include "saves/saved_game.h"

#include <cmath>
#include <string>

#include "game/game.h"
#include "services/text.h"

namespace qm {

namespace {

constexpr int kSaveFileNumber = 1;
constexpr std::size_t kRobostatBytes = 2 * kRobostatEntries;

// The eight saved fields in file order; y before x.
template <typename Each>
void for_each_saved_field(GameState& s, Each&& each) {
  each(s.room);
  each(s.tank_y);
  each(s.tank_x);
  for (int i = 1; i <= 4; ++i) each(s.key_state[i]);
  each(s.strength);
}

// What this program writes as the pair: eight numbers, one a line, and the orb table's
// memory image. Recovery puts no other staged file in place.
bool is_saved_numbers(const std::vector<std::uint8_t>& bytes) {
  int lines = 0;
  bool empty_line = true;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = static_cast<char>(bytes[i]);
    if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n' && !empty_line) {
      ++lines;
      ++i;
      empty_line = true;
    } else if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'E' || c == 'D') {
      empty_line = false;
    } else {
      return false;
    }
  }
  return lines == 8 && empty_line;
}

bool is_orb_table_image(const std::vector<std::uint8_t>& bytes) {
  return bytes.size() == 7 + kRobostatBytes && bytes[0] == 0xFD &&
         (bytes[5] | (bytes[6] << 8)) == static_cast<int>(kRobostatBytes);
}

bool is_map_room(float room) {
  return room >= 1 && room <= 100 && std::floor(room) == room;
}

}  // namespace

void ask_save_and_quit(Game& game) {
  Services& svc = game.svc;
  svc.screen.clear_screen();
  svc.text.set_text_cursor(10, 30);
  const std::string save_answer = svc.line_input.read_text_input("Save This Game (y/n)");
  // Exact comparisons: "yes", "YES" and an empty answer save nothing.
  if (save_answer == "Y") save_game(game);
  if (save_answer == "y") save_game(game);
  svc.screen.set_screen_mode(9);
  svc.screen.clear_screen();
  svc.end_program(Ending::Quit);
}

FileSet saved_pair(const Game& game) {
  return FileSet{
      game.save_directory, {kSaveFile, kOrbTableFile}, {is_saved_numbers, is_orb_table_image}};
}

void tidy_saved_game(Game& game) {
  // A failure here is met again, and reported, by the restore or the save that needs the pair.
  game.svc.files.recover_file_set(saved_pair(game), false);
}

void save_game(Game& game) {
  Files& files = game.svc.files;
  const FileSet pair = saved_pair(game);
  // Both files are staged and become the save at one instant, once both are whole on the
  // disk: a failure on the way (a full disk) reports as ever but keeps the previous save,
  // and the report's closing of all files removes the unfinished temporaries.
  // A save directory of its own is made, for the player alone, by the first save.
  if (!pair.directory.empty()) files.make_folders(pair.directory, ErrorSite::SaveGame);
  files.begin_staged_writes(pair);
  files.open_file(pair.path(kSaveFile), kSaveFileNumber, FileMode::Output);
  for_each_saved_field(game.state,
                       [&](float value) { files.write_numbers_line(kSaveFileNumber, value); });
  files.close_file(kSaveFileNumber);
  files.save_memory_image(pair.path(kOrbTableFile), game.robostat, kRobostatBytes);
  files.commit_staged_writes();
  game.svc.sound(SoundEvent::GameSaved);
}

void restore_game(Game& game) {
  GameState& s = game.state;
  Files& files = game.svc.files;
  const FileSet pair = saved_pair(game);
  // Held while both files are read, so a save of another program cannot come between them.
  files.lock_file_set(pair, true);
  files.open_file(pair.path(kSaveFile), kSaveFileNumber, FileMode::Input);
  // Any eight numbers in a row, whatever the line structure.
  for_each_saved_field(s, [&](float& field) { field = files.read_number(kSaveFileNumber); });
  files.close_file(kSaveFileNumber);
  // The room selects the records read from the room file and the entry of the orb table,
  // so one off the map would reach past both. Refused as the bad record number it would
  // become; the other fields are taken as they stand.
  if (!is_map_room(s.room)) {
    raise(err::bad_record_number, ErrorSite::RestoreGame,
          std::string(kSaveFile) + ": room" + number_text(s.room));
  }
  files.load_memory_image(pair.path(kOrbTableFile), game.robostat);
  files.unlock_file_set();
}

}  // namespace qm
