// "savegame.001" and "robostat.001" of any bytes through restore_game, set_up_game and the
// first room's entry, then a few passes of play and, on request, the quit with a save.
//
// Input: flags (1 byte), keys (1 byte), the length of the saved game's text (2 bytes,
// little-endian: bits 0-13 taken modulo what is left; bit 15 pads the text with blanks to the
// largest text file the game reads, bit 14 then one byte past it), the text, then the orb
// table file.
// Flags: bits 0-4 the passes to play; bit 5 no "savegame.001"; bit 6 no "robostat.001";
// bit 7 quit with "y" after the passes. Keys: two bits per pass, cycling: none, left, right,
// up (the down arrow is latched from the start).
#include <string>

#include "harness.h"
#include "labyrinth/room_grid.h"
#include "saves/saved_game.h"
#include "services/files.h"
#include "services/keyboard.h"
#include "shell/start_up.h"

namespace qm::fuzz {
namespace {

constexpr std::size_t kPrefix = 4;

// A save pair as save_game writes it: eight lines of number text, and the 216 bytes of the
// orb table after its header.
void check_written_pair(const MemoryHostFiles& files) {
  const auto text = files.get(kSaveFile);
  const auto table = files.get(kOrbTableFile);
  fuzz_check(text.has_value() && table.has_value(), "a save left one of its files out");
  int lines = 0;
  for (std::size_t i = 0; i < text->size(); ++i) {
    const std::uint8_t c = (*text)[i];
    if (c == '\r') {
      fuzz_check(i + 1 < text->size() && (*text)[i + 1] == '\n', "a line without its line feed");
      ++lines;
      ++i;
      continue;
    }
    fuzz_check(c != ' ' && c != '\n', "a blank or a bare line feed in the saved game");
  }
  fuzz_check(lines == 8 && text->back() == '\n', "a saved game of other than eight whole lines");
  fuzz_check(
      table->size() == 7 + 216 && (*table)[0] == 0xFD && (*table)[5] == 216 && (*table)[6] == 0,
      "an orb table of the wrong size or header");
}

}  // namespace
}  // namespace qm::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qm;
  using namespace qm::fuzz;
  if (size < kPrefix) return 0;
  const std::uint8_t flags = data[0];
  const std::uint8_t keys = data[1];
  const std::size_t rest = size - kPrefix;
  const unsigned length_field = data[2] | (data[3] << 8);
  const std::size_t text_length = (length_field & 0x3FFF) % (rest + 1);
  Bytes text(data + kPrefix, data + kPrefix + text_length);
  const bool padded = length_field & 0x8000;
  const bool past_limit = padded && (length_field & 0x4000);
  if (padded && text.size() < kMaxInputFileBytes + past_limit)
    text.resize(kMaxInputFileBytes + past_limit, ' ');
  const Bytes table(data + kPrefix + text_length, data + size);

  FuzzWorld world;
  if (!(flags & 0x20)) world.files.put(kSaveFile, text);
  if (!(flags & 0x40)) world.files.put(kOrbTableFile, table);
  world.load_fixture_slots();

  test::ScriptedPlatform& platform = world.platform;
  platform.press(" ");  // the room entry
  int passes = flags & 0x1F;
  static const std::string kKeys[4] = {"", extended_key(kScanLeft), extended_key(kScanRight),
                                       extended_key(kScanUp)};
  for (int pass = 1; pass <= passes; ++pass) {
    const std::string& key = kKeys[(keys >> (2 * (pass % 4))) & 3];
    if (!key.empty()) platform.keys_at_pass[pass] = {key};
  }
  const bool quit = flags & 0x80;
  if (quit) {
    // One more pass brings the Q; the save question takes y and Enter.
    platform.keys_at_pass[++passes] = {"q"};
    platform.press("y");
    platform.press("\r");
  }
  platform.last_pass = passes;

  const ProgramEnded ended = world.run([&] {
    restore_game(world.game);
    set_up_game(world.game);
  });

  if (past_limit && !(flags & 0x20)) {
    fuzz_check(ended.why == Ending::Fatal && !world.platform.fatal_lines.empty() &&
                   world.platform.fatal_lines.front().rfind("Bad file mode", 0) == 0,
               "a saved game past the limit was read");
  }
  // The answer may have gone to a room entry's wait instead: then nothing is saved.
  if (ended.why == Ending::Quit && world.world.sounds.has(SoundEvent::GameSaved)) {
    check_written_pair(world.files);
  } else {
    // A restore reads; whatever else happened, the saved files are as they were.
    fuzz_check(flags & 0x20 ? !world.files.exists(kSaveFile) : world.files.get(kSaveFile) == text,
               "the saved game was changed without a save");
    fuzz_check(
        flags & 0x40 ? !world.files.exists(kOrbTableFile) : world.files.get(kOrbTableFile) == table,
        "the orb table file was changed without a save");
  }
  // No temporary of a staged save is left behind.
  for (const std::string& name : world.files.names()) {
    fuzz_check(name.find(".qm-") == std::string::npos, "a save's temporary file was left behind");
  }
  return 0;
}
