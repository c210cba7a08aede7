// The sound of the real program in its window: a script played back under Xvfb with SDL's
// disk audio driver, which writes every sample the game mixes to a file. The effects of
// the events lie in that file sample for sample where the window says it mixed them, in
// the passes the headless run lists, with silence everywhere else; muted, it is silence
// throughout.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "hosts/sound/effects.h"
#include "support/fixture_data.h"
#include "support/run_quellmarsh.h"
#include "x_session.h"

namespace qm::test {
namespace {

using namespace std::chrono_literals;

// New game; east along row 2 to a key (pass 9), its door (pass 46) and the exit (pass 84);
// the win screen's key ends the game.
const char* const kScript = "key 1\nkey x\npasses 1\nkey right\npasses 200\nkey x\n";

struct MixedSound {
  std::string event;
  int set = 0;
  long pass = 0;
  std::uint64_t frame = 0;
  double latency_ms = 0;
};

struct WindowSound {
  int rate = 0;
  std::vector<MixedSound> sounds;
  std::vector<float> samples;
  std::string trace;
};

class WindowSoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (find_program("Xvfb").empty()) {
      GTEST_SKIP() << "Xvfb is not installed; ./scripts/test installs it";
    }
    ASSERT_FALSE(find_program("xdotool").empty()) << "./scripts/test installs xdotool";
    display = std::make_unique<VirtualDisplay>(1600, 1200);
    write_fixture_sprites(dir.path());
    LevelsFile levels;
    RoomMap room = {"............", "...G..g..E..", "............", "............", "............",
                    "............", "............", "............", "............"};
    levels.room(55, room);
    levels.write(dir / "levels.001");
    std::ofstream(out / "script.txt") << kScript;
  }

  WindowSound play(const std::vector<std::string>& options,
                   const std::vector<std::string>& environment = {}) {
    const auto audio = out / "audio.raw";
    std::vector<std::string> arguments{"--script", (out / "script.txt").string()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    std::vector<std::string> env{"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + audio.string(),
                                 "QM_WINDOW_TRACE=1"};
    env.insert(env.end(), environment.begin(), environment.end());
    WindowGame game(*display, dir.path(), arguments, env);
    EXPECT_EQ(game.wait_for_exit(60s), std::optional<int>(0)) << game.error_output();

    WindowSound played;
    played.trace = game.error_output();
    std::istringstream lines(played.trace);
    for (std::string line; std::getline(lines, line);) {
      int rate = 0;
      char event[32] = {};
      MixedSound s;
      unsigned long long frame = 0;
      if (std::sscanf(line.c_str(), "qm-window: audio disk, %d Hz, 1 channel", &rate) == 1) {
        played.rate = rate;
      } else if (std::sscanf(line.c_str(),
                             "qm-window: sound %31s set %d pass %ld frame %llu after %lf ms", event,
                             &s.set, &s.pass, &frame, &s.latency_ms) == 5) {
        s.event = event;
        s.frame = frame;
        played.sounds.push_back(s);
      }
    }
    std::ifstream in(audio, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string raw = bytes.str();
    played.samples.resize(raw.size() / sizeof(float));
    std::memcpy(played.samples.data(), raw.data(), played.samples.size() * sizeof(float));
    return played;
  }

  // What the headless run of the script lists: "event set pass".
  std::vector<std::string> headless_sounds() {
    const QuellmarshRun run = run_quellmarsh(dir.path(), kScript);
    EXPECT_EQ(run.report["ended"], "win") << run.err;
    std::vector<std::string> list;
    for (const auto& s : run.report["sounds"]) {
      list.push_back(s["event"].get<std::string>() + " " + std::to_string(s.value("set", 0)) + " " +
                     std::to_string(s["pass"].get<long>()));
    }
    return list;
  }

  static std::vector<std::string> listed(const WindowSound& played) {
    std::vector<std::string> list;
    for (const MixedSound& s : played.sounds)
      list.push_back(s.event + " " + std::to_string(s.set) + " " + std::to_string(s.pass));
    return list;
  }

  TempDir dir;
  TempDir out;
  std::unique_ptr<VirtualDisplay> display;
};

SoundEvent event_named(const std::string& name) {
  for (std::size_t i = 0; i < kSoundEventCount; ++i)
    if (kSoundEventNames[i] == name) return static_cast<SoundEvent>(i);
  ADD_FAILURE() << "no event " << name;
  return SoundEvent::RoomEntered;
}

TEST_F(WindowSoundTest, EachEventsEffectIsInTheDevicesStreamInItsPassWithSilenceBetween) {
  const std::vector<std::string> expected = headless_sounds();
  ASSERT_THAT(expected, ::testing::ElementsAre("room_entered 0 0", "key_taken 1 9",
                                               "door_opened 1 46", "win 0 84"));
  const WindowSound played = play({});
  ASSERT_EQ(played.rate > 0, true) << played.trace;
  ASSERT_EQ(listed(played), expected) << played.trace;

  // Sample for sample the table's effects, where the window mixed them, behind the silence
  // SDL writes while the new device is still paused; zero elsewhere.
  std::size_t lead_in = 0;
  while (lead_in < played.samples.size() && played.samples[lead_in] == 0.0f) ++lead_in;
  {
    const MixedSound& first = played.sounds.front();
    const std::vector<float> rendered = render_effect(
        *find_effect(effect_table(), {event_named(first.event), first.set}), played.rate);
    std::size_t silent_start = 0;
    while (silent_start < rendered.size() && rendered[silent_start] == 0.0f) ++silent_start;
    ASSERT_GE(lead_in, first.frame + silent_start) << played.trace;
    lead_in -= first.frame + silent_start;
    EXPECT_LE(lead_in, static_cast<std::size_t>(played.rate)) << "frames before the first mixed";
  }
  std::vector<bool> covered(played.samples.size(), false);
  std::uint64_t previous_end = 0;
  for (const MixedSound& s : played.sounds) {
    SCOPED_TRACE(s.event);
    const Effect* effect = find_effect(effect_table(), {event_named(s.event), s.set});
    ASSERT_NE(effect, nullptr);
    const std::vector<float> rendered = render_effect(*effect, played.rate);
    ASSERT_GE(s.frame, previous_end) << "effects overlap: the script no longer spaces them";
    const std::size_t at = lead_in + s.frame;
    ASSERT_LE(at + rendered.size(), played.samples.size()) << "the stream ended early";
    for (std::size_t i = 0; i < rendered.size(); ++i) {
      ASSERT_EQ(played.samples[at + i], rendered[i]) << "frame " << s.frame + i;
      covered[at + i] = true;
    }
    previous_end = s.frame + rendered.size();
    EXPECT_LT(s.latency_ms, 100.0) << "from the event to its first sample mixed";
  }
  std::size_t stray = 0;
  for (std::size_t i = 0; i < played.samples.size(); ++i)
    if (!covered[i] && played.samples[i] != 0.0f) ++stray;
  EXPECT_EQ(stray, 0u) << "samples outside the effects are not silent";

  // Sound keeps time with the passes: from the key to the door and on to the exit the
  // stream runs as long as the passes between them take (50 a second). SDL's disk driver
  // writes up to a tenth faster than real time.
  for (std::size_t i = 2; i < played.sounds.size(); ++i) {
    const double passes = played.sounds[i].pass - played.sounds[i - 1].pass;
    const double frames = static_cast<double>(played.sounds[i].frame - played.sounds[i - 1].frame);
    const double ratio = frames / (passes * played.rate / 50.0);
    EXPECT_GT(ratio, 0.85) << played.sounds[i].event;
    EXPECT_LT(ratio, 1.25) << played.sounds[i].event;
  }
}

TEST_F(WindowSoundTest, TheVolumeSettingScalesEveryEffect) {
  TempDir config;
  const auto settings = config / "quellmarsh" / "settings";
  std::filesystem::create_directories(settings.parent_path());
  std::ofstream(settings) << "volume = 50\n";
  const WindowSound played = play({}, {"XDG_CONFIG_HOME=" + config.path().string()});
  ASSERT_GT(played.rate, 0) << played.trace;
  EXPECT_THAT(played.trace, ::testing::HasSubstr("volume 50"));
  ASSERT_EQ(listed(played), headless_sounds()) << played.trace;

  // Each effect at a quarter of its level (50 squared): the loudest sample of the stream
  // against the loudest of the effects that played.
  float loudest_played = 0;
  for (float s : played.samples) loudest_played = std::max(loudest_played, std::fabs(s));
  float loudest_rendered = 0;
  for (const MixedSound& s : played.sounds) {
    for (float v :
         render_effect(*find_effect(effect_table(), {event_named(s.event), s.set}), played.rate))
      loudest_rendered = std::max(loudest_rendered, std::fabs(v));
  }
  ASSERT_GT(loudest_rendered, 0.0f);
  EXPECT_FLOAT_EQ(loudest_played, 0.25f * loudest_rendered);
}

TEST_F(WindowSoundTest, MutedTheStreamIsSilentThroughoutWhileTheEventsStillHappen) {
  const WindowSound played = play({"--mute"});
  ASSERT_GT(played.rate, 0) << played.trace;
  EXPECT_THAT(played.trace, ::testing::HasSubstr(", muted"));
  EXPECT_EQ(listed(played), headless_sounds()) << played.trace;
  // The device ran through the whole game: the title, menu and room waits alone take 2 s.
  EXPECT_GT(played.samples.size(), static_cast<std::size_t>(2 * played.rate));
  std::size_t loud = 0;
  for (float s : played.samples) loud += s != 0.0f;
  EXPECT_EQ(loud, 0u);
}

}  // namespace
}  // namespace qm::test
