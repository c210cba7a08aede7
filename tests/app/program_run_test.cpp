// One run of the program over a host, twice in one process: the second run plays as the
// program does in a fresh process, so nothing of the first run outlives it.
#include "app/program_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/report.h"
#include "game/game.h"
#include "hosts/headless/headless_platform.h"
#include "support/fixture_data.h"
#include "support/run_quellmarsh.h"
#include "support/temp_dir.h"

namespace qm::test {
namespace {

struct InProcessRun {
  int status = -1;
  nlohmann::json report;
};

// As quellmarsh --headless --script does, in this process, with dir as the current folder.
InProcessRun run_here(const std::filesystem::path& dir, const std::string& text) {
  CurrentDirectory here(dir);
  ParsedScript parsed = parse_script(text);
  EXPECT_FALSE(parsed.error);
  HeadlessPlatform platform(std::move(parsed.script));
  auto files = make_posix_files();
  InProcessRun run;
  ProgramReport report;
  report.ended = [&](const Game& game, const ProgramEnd& end) {
    RunProgress progress = platform.progress();
    std::optional<Ending> ending;
    if (end.ended.why != Ending::ScriptEnd) {
      progress.at = RunAt::Ended;
      ending = end.ended.why;
    }
    run.report =
        nlohmann::json::parse(report_text(build_report(game, progress, ending, platform.sounds())));
    return end.status();
  };
  run.status = run_quellmarsh({platform, *files, &platform, Folders{}}, report);
  return run;
}

const RoomMap kOpen = {"............", "............", "............",
                       "............", "............", "............",
                       "............", "............", "............"};

// The second run: a new game driven past the orb, with shots on the way.
constexpr const char* kSecond =
    "key 1\nkey space\nshot room.png\nkey right\npasses 40\nkey down\npasses 30\n"
    "shot later.png\nkey p\npasses 1\n";

struct First {
  const char* name;
  const char* script;
  const char* ended;  // the first run's ending (none: the script ran out), so it really played
};

class TwoRuns : public testing::TestWithParam<First> {};

TEST_P(TwoRuns, TheSecondPlaysAsAFreshProcessDoes) {
  TempDir first_dir, second_dir, fresh_dir;
  // An orb in the start room: its chase reads the clock and the random numbers.
  RoomMap room(kOpen);
  room[1][5] = 'o';
  LevelsFile levels;
  levels.room(55, room).room(56, kOpen).room(65, kOpen);
  for (const TempDir* dir : {&first_dir, &second_dir, &fresh_dir}) {
    write_fixture_sprites(dir->path());
    levels.write(dir->path() / "levels.001");
  }

  const InProcessRun first = run_here(first_dir.path(), GetParam().script);
  if (GetParam().ended) {
    EXPECT_EQ(first.report["ended"], GetParam().ended);
  } else {
    EXPECT_TRUE(first.report["ended"].is_null());
  }

  const InProcessRun second = run_here(second_dir.path(), kSecond);
  const QuellmarshRun fresh = run_quellmarsh(fresh_dir.path(), kSecond);
  ASSERT_EQ(fresh.status, 0) << fresh.err;
  EXPECT_EQ(second.status, fresh.status);
  EXPECT_EQ(second.report, fresh.report);
  EXPECT_GT(fresh.report["passes"].get<int>(), 70);
  for (const char* shot : {"room.png", "later.png"}) {
    const auto here = read_file(second_dir / shot);
    ASSERT_TRUE(here) << shot;
    EXPECT_TRUE(here == read_file(fresh_dir / shot)) << shot << " differs from the fresh run's";
  }
}

INSTANTIATE_TEST_SUITE_P(
    AfterAFirstRun, TwoRuns,
    testing::Values(
        First{"QuitWithASave",
              "key 1\nkey space\nkey right\npasses 30\nkey q\npasses 1\ntype y\nkey enter\n",
              "quit"},
        First{"ScriptRanOutInARoom", "key 1\nkey space\nkey left\npasses 25\nkey s\npasses 9\n",
              nullptr},
        First{"EndedFromTheMenu", "key x\nkey 4\n", "menu"}),
    [](const testing::TestParamInfo<First>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qm::test
