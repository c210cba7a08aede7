// The report's shape and forms, built from a game record under the headless platform.
#include "app/report.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/sha256.h"
#include "game/game.h"
#include "hosts/headless/headless_platform.h"

namespace qm {
namespace {

// Members are built in declaration order and destroyed in reverse. Services takes the platform and
// the host files, and Game takes the services, so this order must stay.
class Report : public ::testing::Test {
 protected:
  // The script is empty because these tests play nothing: they set the game's fields and call
  // build_report directly.
  Report() : platform_(Script{}), services_(platform_, *host_files_), game_(services_) {}

  std::unique_ptr<HostFiles> host_files_ = make_posix_files();
  HeadlessPlatform platform_;
  Services services_;
  Game game_;
};

TEST_F(Report, HasEveryFieldInOrderBeforeAnyModeIsSet) {
  const auto report = build_report(game_, RunProgress{RunAt::Pass, 0}, std::nullopt);
  std::vector<std::string> keys;
  for (const auto& item : report.items()) keys.push_back(item.key());
  EXPECT_THAT(keys, ::testing::ElementsAre("at", "ended", "error", "passes", "screen_mode", "state",
                                           "robostat", "grid", "text", "screen_sha256", "sounds"));
  EXPECT_EQ(report["at"], "pass");
  EXPECT_TRUE(report["ended"].is_null());
  EXPECT_TRUE(report["error"].is_null());
  EXPECT_EQ(report["passes"], 0);
  EXPECT_TRUE(report["screen_mode"].is_null());
  EXPECT_TRUE(report["text"].is_array());
  EXPECT_TRUE(report["text"].empty());
  EXPECT_TRUE(report["screen_sha256"].is_null());
  ASSERT_EQ(report["robostat"].size(), 108u) << "the program-start zeros before the table exists";
  for (const auto& entry : report["robostat"]) EXPECT_EQ(entry, 0);
  ASSERT_EQ(report["grid"].size(), 9u);
  for (const auto& row : report["grid"]) EXPECT_EQ(row.size(), 12u);

  std::vector<std::string> state_keys;
  for (const auto& item : report["state"].items()) state_keys.push_back(item.key());
  EXPECT_THAT(state_keys,
              ::testing::ElementsAre("room", "tank_x", "tank_y", "tank_facing", "prev_tank_x",
                                     "prev_tank_y", "tank_row", "tank_col", "strength", "key_state",
                                     "orb_x", "orb_y", "orb_heading", "orb_state", "orb_row",
                                     "orb_col", "game_event", "show_debug", "speed_mode",
                                     "move_command", "key_read", "command"));
}

// Sets the fields by hand to values whose reported form differs from the stored one, or could.
TEST_F(Report, StateNumbersAreIntegersAndKeysAreScriptNames) {
  GameState& s = game_.state;
  s.room = 55;
  s.tank_x = 75;
  s.tank_y = 158;
  s.tank_facing = 2;
  s.strength = 123;
  // Five values go in and four come out: the report leaves out the first element.
  s.key_state = {0, 1, 2, 3, 1};
  s.orb_heading = 5;
  s.orb_x = -4;
  s.speed_mode = 1;
  // The length is needed because the string starts with a NUL, at which a plain literal would end.
  // These two characters are reported as "down".
  s.move_command = std::string("\0P", 2);
  s.key_read = " ";
  s.command = "";
  const auto state = build_report(game_, RunProgress{}, std::nullopt)["state"];
  EXPECT_EQ(state["room"], 55);
  // Equality alone is not enough, since 55.0 in JSON also compares equal to 55.
  EXPECT_TRUE(state["room"].is_number_integer());
  EXPECT_TRUE(state["orb_x"].is_number_integer());
  EXPECT_EQ(state["orb_x"], -4);
  EXPECT_EQ(state["tank_y"], 158);
  EXPECT_EQ(state["key_state"], nlohmann::ordered_json::parse("[1, 2, 3, 1]"));
  EXPECT_EQ(state["move_command"], "down");
  EXPECT_EQ(state["key_read"], "space");
  EXPECT_EQ(state["command"], "");
}

// Whole floats become JSON integers, negative zero included. Others keep the shortest text that
// gives the same float: 0.1f is written 0.1, not the 0.10000000149011612 that widening it to
// double would show. Infinity has no JSON number, so it becomes null.
TEST(GameNumber, WholeValuesAsIntegersOthersAsTheirShortestForm) {
  EXPECT_TRUE(game_number(123.0f).is_number_integer());
  EXPECT_EQ(game_number(-13.0f).get<std::int64_t>(), -13);
  EXPECT_TRUE(game_number(-0.0f).is_number_integer());
  EXPECT_EQ(game_number(0.1f).dump(), "0.1");
  EXPECT_EQ(game_number(12.5f).dump(), "12.5");
  // This is 2 to the 24th, the end of the range in which a float holds every whole number exactly.
  EXPECT_EQ(game_number(16777216.0f).dump(), "16777216");
  EXPECT_TRUE(game_number(std::numeric_limits<float>::infinity()).is_null());
}

TEST_F(Report, TablesGridModeTextAndFingerprintFollowTheGame) {
  // The table counts from 1 and the JSON array from 0, so entry 55 appears at index 54.
  game_.robostat = IntArray(1, kRobostatEntries);
  game_.robostat.at(55) = 9;
  game_.grid.at(1, 1) = 14;
  // The last cell of the grid: row 9, column 12 becomes [8][11].
  game_.grid.at(9, 12) = 18;
  // The mode comes before the printing, and it settles the sizes checked below: 25 text rows and
  // 320 by 200 pixels.
  services_.screen.set_screen_mode(7);
  // Row and column count from 1, so the text lands in the report's row 1 after two blanks.
  services_.text.set_text_cursor(2, 3);
  services_.text.print_text("HI");
  const auto report = build_report(game_, RunProgress{RunAt::Wait, 7}, std::nullopt);
  EXPECT_EQ(report["at"], "wait");
  EXPECT_EQ(report["passes"], 7);
  EXPECT_EQ(report["robostat"][54], 9);
  EXPECT_EQ(report["robostat"][53], 0);
  EXPECT_EQ(report["grid"][0][0], 14);
  EXPECT_EQ(report["grid"][8][11], 18);
  EXPECT_EQ(report["screen_mode"], 7);
  ASSERT_EQ(report["text"].size(), 25u);
  EXPECT_EQ(report["text"][1].get<std::string>().substr(0, 4), "  HI");
  const Raster& raster = services_.screen.raster();
  // The fingerprint covers 64,000 bytes, one for each pixel.
  EXPECT_EQ(report["screen_sha256"], sha256_hex(raster.pixels.data(), 320 * 200));
  EXPECT_NE(report["screen_sha256"],
            sha256_hex(std::vector<std::uint8_t>(320 * 200).data(), 320 * 200))
      << "the printed text is in the fingerprint";
}

TEST_F(Report, EndingsAndErrors) {
  struct Case {
    Ending why;
    const char* name;
  };
  for (const Case& c :
       {Case{Ending::Win, "win"}, Case{Ending::Lose, "lose"}, Case{Ending::Quit, "quit"},
        Case{Ending::Menu, "menu"}, Case{Ending::Fatal, "fatal"}}) {
    const auto report = build_report(game_, RunProgress{RunAt::Ended, 3}, c.why);
    EXPECT_EQ(report["at"], "ended");
    EXPECT_EQ(report["ended"], c.name);
  }
  // A script that runs out is not an ending of the game, so the field stays null.
  EXPECT_TRUE(build_report(game_, RunProgress{}, Ending::ScriptEnd)["ended"].is_null());

  // The fatal error report waits for a key, and this one lets it finish. The fixture's platform
  // has an empty script, so each error gets a platform, services and game of its own.
  ParsedScript keys = parse_script("key a\n");
  HeadlessPlatform platform(std::move(keys.script));
  Services services(platform, *host_files_);
  Game game(services);
  // run_program catches the raised error and keeps it with the services. The game shares those
  // services, which is how build_report comes to see it.
  run_program(services, [] { raise(err::file_not_found, ErrorSite::LoadMemoryImage, "x.001"); });
  EXPECT_EQ(build_report(game, RunProgress{RunAt::Ended, 0}, Ending::Fatal)["error"],
            nlohmann::ordered_json::parse(R"({"number": 53, "message": "File not found"})"));

  ParsedScript more = parse_script("key a\n");
  HeadlessPlatform platform2(std::move(more.script));
  Services services2(platform2, *host_files_);
  Game game2(services2);
  // Zero is not an error number, so the report gives null for it and keeps only the message.
  run_program(services2, [] { raise(0, ErrorSite::LineInput); });
  EXPECT_EQ(build_report(game2, RunProgress{RunAt::Ended, 0}, Ending::Fatal)["error"],
            nlohmann::ordered_json::parse(R"({"number": null, "message": "*Break*"})"));
}

// Both ways (the processor's instructions, where it has them, and the plain rounds) over
// known digests and over every length around a block's edges.
TEST(Sha256, KnownDigests) {
  for (const Sha256Way way : {Sha256Way::Fastest, Sha256Way::Plain}) {
    SCOPED_TRACE(way == Sha256Way::Plain ? "plain" : "fastest");
    auto digest = [way](const std::string& text) {
      return sha256_hex(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), way);
    };
    EXPECT_EQ(digest(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(digest("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // 56 bytes: the length no longer fits the first last block.
    EXPECT_EQ(digest("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(digest(std::string(1000000, 'a')),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    EXPECT_EQ(digest(std::string(64, 'a')),
              "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb");
  }
  std::string bytes;
  for (int i = 0; i < 300; ++i) bytes += static_cast<char>(i * 37 % 256);
  for (std::size_t size = 0; size <= bytes.size(); ++size) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    EXPECT_EQ(sha256_hex(data, size, Sha256Way::Fastest), sha256_hex(data, size, Sha256Way::Plain))
        << size << " bytes";
  }
}

}  // namespace
}  // namespace qm
