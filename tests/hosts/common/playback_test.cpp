// A script played back in a live host, then the live keys: who takes each pause point, and
// which of the keys typed meanwhile play.
#include "hosts/common/playback.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "hosts/headless/headless_platform.h"
#include "services/run_time_error.h"

namespace qm {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Turn = Playback::Turn;

// Keeps the strings of the presses handed over, in order. Live keys go in through playback.keys()
// instead, so one turning up here would show that the playback had passed it on.
struct RecordingKeys : KeySink {
  std::vector<std::string> presses;
  void key_pressed(const KeyPress& press) override { presses.push_back(press.key_string); }
};

// The error's text is read only when the check fails, so a good parse never touches the empty
// optional.
std::unique_ptr<HeadlessPlatform> script_of(const std::string& text) {
  ParsedScript parsed = parse_script(text);
  EXPECT_FALSE(parsed.error) << parsed.error->text();
  return std::make_unique<HeadlessPlatform>(std::move(parsed.script));
}

TEST(Playback, TheScriptTakesThePausePointsAndTheKeysTypedMeanwhileDoNotPlay) {
  Playback playback(script_of("key 1\nkey x\npasses 2\n"));
  RecordingKeys keys;
  EXPECT_TRUE(playback.playing());
  playback.keys().add(KeyPress{"a"});
  EXPECT_EQ(playback.wait_for_key(keys), Turn::Script);
  EXPECT_THAT(keys.presses, ElementsAre("1"));
  EXPECT_TRUE(playback.keys().empty()) << "typed while the script played";
  playback.keys().add(KeyPress{"b"});
  EXPECT_EQ(playback.pass_start(keys, false), Turn::Script);
  // The second of the script's two passes is still the script's turn: running out is reported by
  // the call after the last scripted pass, not by that pass itself.
  EXPECT_EQ(playback.pass_start(keys, false), Turn::Script);
  EXPECT_THAT(keys.presses, ElementsAre("1", "x"));
  EXPECT_TRUE(playback.keys().empty());
}

TEST(Playback, WhereTheScriptRunsOutTheKeysTypedSinceItsLastTurnPlayOn) {
  struct Case {
    const char* name;
    bool at_pass;
  };
  for (const Case& c : {Case{"at a pass", true}, Case{"at a wait", false}}) {
    SCOPED_TRACE(c.name);
    Playback playback(script_of("key 1\npasses 1\n"));
    RecordingKeys keys;
    // This pass uses up the script. Keys added before it would be dropped with the turn; those
    // added after it are kept.
    EXPECT_EQ(playback.pass_start(keys, false), Turn::Script);
    playback.keys().add(KeyPress{"left"});
    playback.keys().add(KeyPress{"p"});
    // RanOut comes back once, from whichever call finds the script at its end; the calls after it
    // return Keys.
    EXPECT_EQ(c.at_pass ? playback.pass_start(keys, false) : playback.wait_for_key(keys),
              Turn::RanOut);
    EXPECT_FALSE(playback.playing());
    EXPECT_EQ(playback.keys().size(), 2u) << "the live host hands them over, one at a time";
    EXPECT_EQ(playback.pass_start(keys, false), Turn::Keys);
    EXPECT_EQ(playback.wait_for_key(keys), Turn::Keys);
    EXPECT_THAT(keys.presses, ElementsAre("1")) << "the live keys are the live host's to give";
  }
}

TEST(Playback, TheClockIsTheScriptsWhileItPlaysThenTheLiveOne) {
  Playback playback(script_of("clock 01:00:00.00\npasses 1\n"));
  RecordingKeys keys;
  playback.pass_start(keys, false);
  // The 5 is the live clock's reading, passed in by the caller. While the script plays it is
  // ignored in favour of the script's own clock; afterwards it comes back unchanged.
  EXPECT_NE(playback.time_of_day(5), 5);
  EXPECT_EQ(playback.pass_start(keys, false), Turn::RanOut);
  EXPECT_EQ(playback.time_of_day(5), 5);

  // With no script there is nothing to run out of, so the very first call returns Keys and not
  // RanOut.
  Playback live;
  EXPECT_FALSE(live.playing());
  EXPECT_EQ(live.pass_start(keys, false), Turn::Keys);
  EXPECT_EQ(live.time_of_day(7), 7);
  EXPECT_THAT(keys.presses, IsEmpty());
}

TEST(Playback, AnotherEndOfTheScriptsRunEndsTheProgram) {
  auto script = script_of("passes 5\n");
  // The number the poll returns ends the run and comes back in the status, as 128 + 15 = 143.
  script->set_interrupt_poll([] { return 15; });
  Playback playback(std::move(script));
  RecordingKeys keys;
  try {
    playback.pass_start(keys, false);
    // Without this, a pass_start that returned normally would skip the checks in the handler
    // unnoticed.
    ADD_FAILURE() << "the run did not end";
  } catch (const ProgramEnded& ended) {
    EXPECT_EQ(ended.why, Ending::Interrupted);
    EXPECT_EQ(ended.status, 128 + 15);
  }
  // Only running out hands over to the live keys; an interrupted script still counts as playing.
  EXPECT_TRUE(playback.playing());
}

}  // namespace
}  // namespace qm
