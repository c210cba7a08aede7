// The fast level check judged on small random labyrinths: by the plain search, which plays
// every key at every pass with no shortcut, and by random play in the real headless game. The
// labyrinths use the game's own pictures (build/data), so the tank can lie over colour.
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "level_check/check_judge.h"
#include "level_check/level_check_internal.h"
#include "level_check/memory_files.h"
#include "level_check/random_labyrinth.h"

namespace qm::test {
namespace {

using level_check::Judged;
using level_check::RandomLabyrinth;

#if defined(__SANITIZE_ADDRESS__)
constexpr int kPerShard = 15;  // the sanitized build is many times slower
constexpr int kPlayedLabyrinths = 20;
#else
constexpr int kPerShard = 250;  // eight shards: 2,000 labyrinths
constexpr int kPlayedLabyrinths = 200;
#endif
// Labyrinths whose fast check searches more states than this are left out: the plain search
// of one takes seconds.
constexpr std::int64_t kMostFastStates = 800;

const LabyrinthFiles& pictures() {
  static const LabyrinthFiles files = [] {
    LabyrinthFiles f;
    std::string error;
    if (!LabyrinthFiles::read_directory(QM_DATA_DIR, f, error)) throw std::runtime_error(error);
    return f;
  }();
  return files;
}

std::map<std::string, std::vector<std::uint8_t>> files_of(const LevelCodes& levels) {
  std::map<std::string, std::vector<std::uint8_t>> files = pictures().files;
  std::string error;
  EXPECT_TRUE(levels_file_bytes(levels, files["levels.001"], error)) << error;
  return files;
}

level_check::FilesMaker maker(const LevelCodes& levels) {
  auto files =
      std::make_shared<const std::map<std::string, std::vector<std::uint8_t>>>(files_of(levels));
  return [files] { return std::make_unique<level_check::MemoryFiles>(*files); };
}

class RandomLabyrinthsTest : public ::testing::TestWithParam<int> {};

// The verdicts, rooms reached, keys taken and doors opened agree, and every way the plain
// search wins by wins in the real headless game too.
TEST_P(RandomLabyrinthsTest, TheFastCheckAgreesWithThePlainSearch) {
  level_check::JudgeOptions options;
  options.most_fast_states = kMostFastStates;
  options.reference.every_key = false;  // below: S, G and g change no verdict
  int judged = 0, winnable = 0, keys = 0, tried = 0;
  for (std::uint64_t seed = 1'000'000ULL * (GetParam() + 1); judged < kPerShard; ++seed) {
    ASSERT_LT(++tried, 10 * kPerShard) << "too few small labyrinths";
    const RandomLabyrinth labyrinth =
        level_check::random_labyrinth(seed, level_check::kSmallLabyrinths);
    const Judged j = level_check::judge_labyrinth(pictures(), labyrinth.levels, options);
    if (!j.judged) continue;
    ++judged;
    EXPECT_EQ(j.disagreement, "") << "seed " << seed << "\n" << level_check::rooms_text(labyrinth);
    for (int i = 1; i <= 4; ++i) keys += j.reference.key_taken[static_cast<std::size_t>(i)];
    if (!j.reference.won) continue;
    ++winnable;
    const level_check::ScriptRun run = level_check::run_script(
        maker(labyrinth.levels), level_check::reference_script(j.reference), {.orbs_out = true});
    EXPECT_TRUE(run.ended && *run.ended == Ending::Win)
        << "seed " << seed << ": the plain search's way does not win in the game\n"
        << level_check::reference_script(j.reference);
    EXPECT_EQ(run.passes, j.reference.win_passes) << "seed " << seed;
  }
  // The table must hold labyrinths of every verdict, and keys taken: a shard of the plain
  // build's size holds some of each (the sanitized build's few may not).
  if (kPerShard >= 100) {
    EXPECT_GT(winnable, 0);
    EXPECT_LT(winnable, judged);
    EXPECT_GT(keys, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, RandomLabyrinthsTest, ::testing::Range(0, 8));

// The plain search with S, G and g tried too (the debug readouts drawn where probes may see
// them), and with the fields every pass writes before it reads them kept in its states, finds
// what it finds without: the suite above may leave both out.
TEST(PlainSearchTest, DebugKeysAndWrittenFieldsChangeNothingFound) {
  int compared = 0;
  for (std::uint64_t seed = 7'000'000; compared < kPerShard / 40 + 2; ++seed) {
    const RandomLabyrinth labyrinth =
        level_check::random_labyrinth(seed, level_check::kSmallLabyrinths);
    level_check::JudgeOptions options;
    options.most_fast_states = 150;
    options.reference.every_key = false;
    const Judged plain = level_check::judge_labyrinth(pictures(), labyrinth.levels, options);
    if (!plain.judged) continue;
    ++compared;
    for (const auto& [every_key, kept] : {std::pair{true, false}, std::pair{false, true}}) {
      level_check::ReferenceOptions more;
      more.every_key = every_key;
      more.keep_written_fields = kept;
      level_check::MemoryFiles files(files_of(labyrinth.levels));
      const level_check::ReferenceFound found = level_check::reference_search(files, more);
      ASSERT_FALSE(found.limit_hit);
      EXPECT_GE(found.states, plain.reference.states);
      EXPECT_EQ(found.won, plain.reference.won) << "seed " << seed;
      EXPECT_EQ(found.rooms_reached, plain.reference.rooms_reached) << "seed " << seed;
      EXPECT_EQ(found.key_taken, plain.reference.key_taken) << "seed " << seed;
      EXPECT_EQ(found.door_opened, plain.reference.door_opened) << "seed " << seed;
      if (found.won) {
        EXPECT_EQ(found.win_passes, plain.reference.win_passes) << "seed " << seed;
      }
    }
  }
}

// A script of random presses and runs of passes, as chunks that shrinking can drop.
struct Chunk {
  std::string key;
  int passes;
};

std::string script_of(const std::vector<Chunk>& chunks) {
  std::string script = "clock 12:00:00.00\nkey 1\nkey space\n";
  for (const Chunk& c : chunks)
    script += "key " + c.key + "\npasses " + std::to_string(c.passes) + "\n";
  return script;
}

bool wins(const level_check::FilesMaker& files, const std::vector<Chunk>& chunks) {
  const level_check::ScriptRun run =
      level_check::run_script(files, script_of(chunks), {.orbs_out = true});
  return run.ended && *run.ended == Ending::Win;
}

// The fewest chunks, each with the fewest passes, that still win.
std::vector<Chunk> shrunk(const level_check::FilesMaker& files, std::vector<Chunk> chunks) {
  for (bool smaller = true; smaller;) {
    smaller = false;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
      std::vector<Chunk> fewer = chunks;
      fewer.erase(fewer.begin() + static_cast<std::ptrdiff_t>(i));
      if (wins(files, fewer)) {
        chunks = std::move(fewer);
        smaller = true;
        --i;
      }
    }
    for (Chunk& c : chunks) {
      while (c.passes > 1) {
        const int was = c.passes;
        c.passes = was / 2;
        if (wins(files, chunks)) {
          smaller = true;
        } else {
          c.passes = was;
          break;
        }
      }
    }
  }
  return chunks;
}

// No random play wins a labyrinth the fast check calls not winnable.
TEST(RandomPlayTest, NoScriptWinsWhatTheCheckCallsNotWinnable) {
  std::mt19937_64 random(32);
  const std::vector<std::string> keys = {"up", "down", "left", "right", "space"};
  int played = 0;
  for (std::uint64_t seed = 9'000'000; played < kPlayedLabyrinths; ++seed) {
    const RandomLabyrinth labyrinth =
        level_check::random_labyrinth(seed, level_check::kSmallLabyrinths);
    const level_check::FilesMaker files = maker(labyrinth.levels);
    LevelCheckResult verdict;
    {
      const std::unique_ptr<HostFiles> host = files();
      LevelCheckOptions options;
      options.threads = 1;
      level_check::check_files(*host, options, verdict);
    }
    if (verdict.status != LevelCheckResult::Status::NotWinnable) continue;
    ++played;
    for (int script = 0; script < 12; ++script) {
      std::vector<Chunk> chunks;
      const int length = 5 + static_cast<int>(random() % 40);
      for (int i = 0; i < length; ++i)
        chunks.push_back({keys[random() % keys.size()], 1 + static_cast<int>(random() % 30)});
      if (!wins(files, chunks)) continue;
      ADD_FAILURE() << "seed " << seed << ": called not winnable, but this wins:\n"
                    << script_of(shrunk(files, chunks)) << level_check::rooms_text(labyrinth);
      break;
    }
  }
}

}  // namespace
}  // namespace qm::test
