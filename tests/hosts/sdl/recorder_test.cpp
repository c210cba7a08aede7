// A game recorded in the window replays through the headless run: the same keys at the
// same pause points, the same clock in every pass.
#include "hosts/sdl/recorder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "hosts/headless/headless_platform.h"
#include "script/script.h"
#include "services/run_time_error.h"

namespace qm {
namespace {

using ::testing::HasSubstr;

std::string extended(int scan) {
  return std::string(1, '\0') + static_cast<char>(scan);
}

// One pause point of a window session as the window saw it.
struct Pause {
  bool pass = true;
  std::vector<std::string> keys;
  std::int64_t time = 0;  // passes: the time of day the pass reads
  bool slow = false;      // passes: a slow pass
};

class Session {
 public:
  explicit Session(std::int64_t start) : start_(start), clock_(start) {}

  Session& wait(std::vector<std::string> keys) {
    pauses_.push_back({false, std::move(keys), 0, false});
    return *this;
  }
  // count passes, each step hundredths after the one before (the first jump after it, when
  // given).
  Session& passes(int count, std::int64_t step, bool slow = false, std::int64_t jump = -1) {
    for (int i = 0; i < count; ++i) {
      clock_ = advance_clock(clock_, i == 0 && jump >= 0 ? jump : step);
      pauses_.push_back({true, {}, clock_, slow});
    }
    return *this;
  }
  Session& keys_at_last_pass(std::vector<std::string> keys) {
    pauses_.back().keys = std::move(keys);
    return *this;
  }

  std::string record() const {
    std::ostringstream out;
    ScriptRecorder recorder(out, start_, "recorded for a test");
    bool previous_slow = false;
    for (const Pause& pause : pauses_) {
      std::vector<KeyPress> presses;
      for (const auto& key : pause.keys) presses.push_back(KeyPress{key});
      if (pause.pass) {
        recorder.pass_started(presses, pause.time, previous_slow);
        previous_slow = pause.slow;
      } else {
        recorder.wait_took(presses);
      }
    }
    recorder.finish();
    return out.str();
  }

  // Drives the headless run through the same pause points and checks each of them.
  void expect_replay(const std::string& text) const {
    ParsedScript parsed = parse_script(text);
    ASSERT_FALSE(parsed.error) << parsed.error->text() << "\n" << text;
    HeadlessPlatform replay(std::move(parsed.script));
    struct Keys : KeySink {
      std::vector<std::string> got;
      void key_pressed(const KeyPress& press) override { got.push_back(press.key_string); }
    } keys;
    int index = 0;
    for (const Pause& pause : pauses_) {
      keys.got.clear();
      if (pause.pass) {
        replay.pass_start(keys, pause.slow);
        ASSERT_EQ(replay.time_of_day_hundredths(), pause.time)
            << "pause " << index << " reads " << format_clock(replay.time_of_day_hundredths())
            << ", not " << format_clock(pause.time) << "\n"
            << text;
      } else {
        replay.wait_for_key(keys);
      }
      ASSERT_EQ(keys.got, pause.keys) << "pause " << index << "\n" << text;
      ++index;
    }
    EXPECT_EQ(replay.progress().passes,
              std::count_if(pauses_.begin(), pauses_.end(), [](const Pause& p) { return p.pass; }));
    // The script ends where the session ended.
    try {
      replay.pass_start(keys, false);
      ADD_FAILURE() << "the script goes on past the session\n" << text;
    } catch (const ProgramEnded& ended) {
      EXPECT_EQ(ended.why, Ending::ScriptEnd);
    }
  }

 private:
  std::int64_t start_;
  std::int64_t clock_;
  std::vector<Pause> pauses_;
};

int count_lines(const std::string& text, const std::string& prefix) {
  std::istringstream in(text);
  int count = 0;
  for (std::string line; std::getline(in, line);) count += line.rfind(prefix, 0) == 0;
  return count;
}

TEST(ScriptRecorder, AGameAtTheNormalRateIsAFewLines) {
  Session session(*parse_clock_time("13:05:07.31"));
  session
      .wait({"1"})                        // the title's key
      .wait({""})                         // Shift at the menu: no key string
      .wait({"1"})                        // the menu choice
      .wait({"x"})                        // the room entry's key
      .passes(300, 2, false, 145)         // driving, 2 hundredths a pass
      .keys_at_last_pass({extended(77)})  // right arrow, read by a pass
      .passes(200, 2)
      .passes(1, 2)
      .keys_at_last_pass({" ", "q"});
  const std::string text = session.record();
  session.expect_replay(text);
  EXPECT_EQ(count_lines(text, "clock "), 2) << "the start and the jump after the waits\n" << text;
  EXPECT_EQ(count_lines(text, "passes "), 3) << "299, 201 and 1" << text;
  EXPECT_THAT(text, HasSubstr("key shift\n"));
  EXPECT_THAT(text, HasSubstr("key right\n"));
  EXPECT_THAT(text, HasSubstr("key space q\npasses 1\n"));
}

TEST(ScriptRecorder, SlowPassesChangeTheStepInsteadOfAClockLineEachPass) {
  Session session(*parse_clock_time("09:00:00.00"));
  session.wait({"1"})
      .wait({"z"})
      .passes(50, 2, false, 80)
      .keys_at_last_pass({"s"})
      .passes(1, 2, true)  // the pass that reads s: slow from here on
      .passes(120, 4, true)
      .passes(1, 4)  // the pass after the last slow one
      .passes(60, 2);
  const std::string text = session.record();
  session.expect_replay(text);
  EXPECT_EQ(count_lines(text, "clock-step "), 3) << "0.02 at the top, 0.04, 0.02\n" << text;
  EXPECT_EQ(count_lines(text, "clock "), 2) << "the start and the jump after the waits\n" << text;
}

TEST(ScriptRecorder, StallsPausesAndMidnightGiveExactClockLines) {
  Session session(*parse_clock_time("23:59:58.00"));
  session.wait({"1"})
      .wait({"a"})
      .passes(40, 2, false, 3)  // crosses midnight
      .passes(1, 2, false, 37)  // a stall: the window was dragged
      .passes(10, 2)
      .keys_at_last_pass({"p"})  // the pause...
      .wait({extended(80)})      // ...ended by the down arrow
      .passes(5, 2, false, 500)
      .passes(3, 0, false, 1)  // passes faster than the clock's hundredths
      .passes(2, 7)
      .wait({"\r", "\t", "\b", "\x1b", "\x03", "#", "~"});
  const std::string text = session.record();
  session.expect_replay(text);
  EXPECT_THAT(text, HasSubstr("key enter tab backspace esc ctrl-c # ~\n"));
}

TEST(ScriptRecorder, TheScriptStartsWithItsHeadingStepAndClock) {
  std::ostringstream out;
  ScriptRecorder recorder(out, *parse_clock_time("07:08:09.10"), "quellmarsh 1.1, a recording");
  recorder.finish();
  EXPECT_EQ(out.str(), "# quellmarsh 1.1, a recording\nclock-step 0.02\nclock 07:08:09.10\n");
}

}  // namespace
}  // namespace qm
