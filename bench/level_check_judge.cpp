// The fast level check against the plain search on random small labyrinths, for as long as it
// is given: every labyrinth where the two differ is printed as rooms for a fixture, and the
// last line counts them. Exits 1 when any differed.
//
//   build/bench/level_check_judge [--seconds N] [--seed N] [--rooms N] [--threads N]
//                                 [--every-key] [--data DIR]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "level_check/check_judge.h"
#include "level_check/random_labyrinth.h"

namespace qm {
namespace {

struct Settings {
  double seconds = 60;
  std::uint64_t seed = 1;
  int rooms = -1;
  int threads = 1;
  long long limit = 2'000'000;
  bool every_key = false;
  bool verbose = false;
  bool small = false;
  std::string data = QM_BENCH_DATA_DIR;
};

bool parse(int argc, char** argv, Settings& s) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    if (arg == "--help" || arg == "-h") {
      std::puts(
          "Usage: level_check_judge [--seconds N] [--seed N] [--rooms N] [--threads N] "
          "[--limit N] [--small] [--every-key] [--verbose] [--data DIR]\n"
          "The fast level check against the plain search on random small labyrinths (seeds\n"
          "from --seed on, up to --rooms rooms besides the start room), for --seconds; --limit\n"
          "bounds the plain search's states (a labyrinth past it is not judged).\n"
          "--small makes them as the test suite does (corridors and dense walls);\n"
          "--every-key tries S, G and g in the plain search too; --verbose prints every "
          "labyrinth;\n"
          "--data names the pictures.");
      std::exit(0);
    } else if (arg == "--small") {
      s.small = true;
    } else if (arg == "--verbose") {
      s.verbose = true;
    } else if (arg == "--every-key") {
      s.every_key = true;
    } else if ((arg == "--seconds" || arg == "--seed" || arg == "--rooms" || arg == "--threads" ||
                arg == "--limit" || arg == "--data") &&
               (v = value())) {
      if (arg == "--seconds") s.seconds = std::atof(v);
      if (arg == "--seed") s.seed = std::strtoull(v, nullptr, 10);
      if (arg == "--rooms") s.rooms = std::atoi(v);
      if (arg == "--threads") s.threads = std::atoi(v);
      if (arg == "--limit") s.limit = std::atoll(v);
      if (arg == "--data") s.data = v;
    } else {
      std::fprintf(stderr, "level_check_judge: %s: unknown or without its value (see --help)\n",
                   arg.c_str());
      return false;
    }
  }
  return true;
}

int run(const Settings& s) {
  LabyrinthFiles pictures;
  std::string error;
  if (!LabyrinthFiles::read_directory(s.data, pictures, error)) {
    std::fprintf(stderr, "level_check_judge: %s\n", error.c_str());
    return 2;
  }
  level_check::JudgeOptions options;
  options.threads = s.threads;
  options.reference.every_key = s.every_key;
  options.reference.max_states = s.limit;
  level_check::RandomLabyrinthShape shape =
      s.small ? level_check::kSmallLabyrinths : level_check::RandomLabyrinthShape{};
  if (s.rooms >= 0) shape.most_rooms = s.rooms;
  const auto began = std::chrono::steady_clock::now();
  long judged = 0, skipped = 0, differed = 0, winnable = 0, unproven = 0;
  long long states = 0;
  std::uint64_t seed = s.seed;
  for (;; ++seed) {
    const double spent =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    if (spent >= s.seconds) break;
    const level_check::RandomLabyrinth labyrinth = level_check::random_labyrinth(seed, shape);
    const level_check::Judged j = level_check::judge_labyrinth(pictures, labyrinth.levels, options);
    if (s.verbose)
      std::printf(
          "seed %llu: rooms %zu, fast %s, %lld fast states (%.3f s), %lld plain states (%.3f "
          "s)%s\n",
          static_cast<unsigned long long>(seed), labyrinth.rooms.size(),
          j.fast.status == LevelCheckResult::Status::Winnable ? "winnable" : "not",
          static_cast<long long>(j.fast.states_searched), j.fast_seconds,
          static_cast<long long>(j.reference.states), j.reference_seconds,
          j.judged ? "" : " (limit)");
    if (j.unproven) {
      ++unproven;
      continue;
    }
    if (!j.judged) {
      ++skipped;
      continue;
    }
    ++judged;
    winnable += j.reference.won;
    states += j.reference.states;
    if (!j.disagreement.empty()) {
      ++differed;
      std::printf("seed %llu: %s\n%s", static_cast<unsigned long long>(seed),
                  j.disagreement.c_str(), level_check::rooms_text(labyrinth).c_str());
      if (j.reference.won)
        std::printf("the plain search's way:\n%s",
                    level_check::reference_script(j.reference).c_str());
      std::fflush(stdout);
    }
  }
  const double spent =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  std::printf(
      "seeds %llu..%llu: %ld labyrinths judged (%ld winnable), %ld over the plain search's "
      "limit, %ld not proven for the wear, %ld differed; %.0f s, %.0f plain states a second\n",
      static_cast<unsigned long long>(s.seed), static_cast<unsigned long long>(seed - 1), judged,
      winnable, skipped, unproven, differed, spent,
      spent > 0 ? static_cast<double>(states) / spent : 0.0);
  return differed > 0 ? 1 : 0;
}

}  // namespace
}  // namespace qm

int main(int argc, char** argv) {
  qm::Settings s;
  if (!qm::parse(argc, argv, s)) return 2;
  return qm::run(s);
}
