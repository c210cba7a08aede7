// The headless run under the real services, with small game bodies standing in for the game:
// how the keyboard's waits and the pass starts meet the script.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "hosts/headless/headless_platform.h"
#include "services/services.h"

namespace qm {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Runs small game bodies against real Services on a scripted HeadlessPlatform. The body calls the
// keyboard, the clock and begin_pass; these reach the platform's pause points, which read the
// script and feed its keys back into the keyboard's buffer. The run comes back as a ProgramEnded,
// whether the body ended the program, the script ran out or a run-time error was raised, while a
// ScriptError passes through to the test. The platform and services of the last run are kept, so a
// test can look at them afterwards.
class Runner : public ::testing::Test {
 protected:
  ProgramEnded run(const std::string& script_text, const std::function<void(Services&)>& body) {
    ParsedScript parsed = parse_script(script_text);
    EXPECT_FALSE(parsed.error) << parsed.error->text();
    // The old services refer to the old platform, so they go before the platform is replaced.
    services_.reset();
    platform_ = std::make_unique<HeadlessPlatform>(std::move(parsed.script));
    services_ = std::make_unique<Services>(*platform_, *host_files_);
    return run_program(*services_, [&] { body(*services_); });
  }
  const RunProgress& progress() const { return platform_->progress(); }
  void log(const std::string& key) { keys_.push_back(key); }

  // Members are destroyed in reverse order, so services_ goes before the platform and the host
  // files it was built on. Keep it declared after them.
  std::unique_ptr<HostFiles> host_files_ = make_posix_files();
  std::unique_ptr<HeadlessPlatform> platform_;
  std::unique_ptr<Services> services_;
  std::vector<std::string> keys_;
};

// The length is given because the string starts with a NUL, which would otherwise end it.
const std::string kDown = std::string("\0P", 2);

TEST_F(Runner, WaitKeyEndsAfterTheWholeLineAndLeavesItsKeysQueued) {
  ProgramEnded ended = run("type abc\n", [&](Services& svc) {
    svc.keyboard.wait_key();
    // One poll more than there are keys: the fourth gives an empty string, which shows that the
    // buffer holds just the line's three.
    for (int i = 0; i < 4; ++i) log(svc.keyboard.poll_key());
    svc.end_program(Ending::Menu);
  });
  EXPECT_EQ(ended.why, Ending::Menu);
  EXPECT_THAT(keys_, ElementsAre("a", "b", "c", ""));
}

TEST_F(Runner, ShiftEndsWaitKeyButNeverReachesTheBuffer) {
  ProgramEnded ended = run("key shift\n", [&](Services& svc) {
    svc.keyboard.wait_key();
    log(svc.keyboard.poll_key());
    svc.end_program(Ending::Win);
  });
  EXPECT_EQ(ended.why, Ending::Win);
  EXPECT_THAT(keys_, ElementsAre(""));
}

// The wait takes line after line until one puts a key into the buffer. Both shift lines are used
// up without ending it and 4 does; in the second run no such key comes and the script runs out
// inside the wait.
TEST_F(Runner, ShiftDoesNotEndAWaitForAQueuedKey) {
  ProgramEnded ended = run("key shift\nkey shift\nkey 4\n", [&](Services& svc) {
    svc.keyboard.wait_until_key_queued();
    log(svc.keyboard.poll_key());
    svc.end_program(Ending::Menu);
  });
  EXPECT_EQ(ended.why, Ending::Menu);
  EXPECT_THAT(keys_, ElementsAre("4"));

  ProgramEnded stuck = run("key shift\n", [&](Services& svc) {
    svc.keyboard.wait_until_key_queued();
    ADD_FAILURE() << "shift ended the wait";
  });
  EXPECT_EQ(stuck.why, Ending::ScriptEnd);
  EXPECT_EQ(progress().at, RunAt::Wait);
}

// A pass loop as the game's: a pass start, then a poll; q ends, w waits for a key.
void pass_loop(Services& svc, const std::function<void(const std::string&)>& log) {
  // Left only by an exception: end_program throws for q, and begin_pass throws when the script has
  // run out.
  for (;;) {
    svc.begin_pass(false);
    const std::string key = svc.keyboard.poll_key();
    log(key);
    if (key == "q") svc.end_program(Ending::Quit);
    if (key == "w") svc.keyboard.wait_key();
  }
}

TEST_F(Runner, KeysQueuedAtAPassStartAreReadInThePassesThatFollow) {
  ProgramEnded ended = run("passes 2\nkey down q\npasses 2\nkey z\npasses 9\n", [&](Services& svc) {
    pass_loop(svc, [&](const std::string& key) { log(key); });
  });
  EXPECT_EQ(ended.why, Ending::Quit) << "the program ends by itself; later lines are not read";
  EXPECT_EQ(ended.status, 0);
  // Each pass polls one key. Passes 1 and 2 find nothing, the third start queues down and q, and
  // passes 3 and 4 read them one by one.
  EXPECT_THAT(keys_, ElementsAre("", "", kDown, "q"));
  EXPECT_EQ(progress().passes, 4);
}

TEST_F(Runner, AWaitEndsThePassesBudgetEarly) {
  // The wait in pass 1 drops the 9 passes left of passes 10; otherwise the run would go far beyond
  // 3.
  ProgramEnded ended = run("key w\npasses 10\nkey x\npasses 2\n", [&](Services& svc) {
    pass_loop(svc, [&](const std::string& key) { log(key); });
  });
  EXPECT_EQ(ended.why, Ending::ScriptEnd);
  EXPECT_EQ(progress().at, RunAt::Pass);
  // Pass 1 reads w and waits; the wait takes "key x"; passes 2 and 3 follow from "passes 2".
  EXPECT_THAT(keys_, ElementsAre("w", "x", ""));
  EXPECT_EQ(progress().passes, 3);
}

TEST_F(Runner, PassesWhileWaitingStopsTheRunWithAScriptError) {
  try {
    run("key w\npasses 1\npasses 3\nkey a\n",
        [&](Services& svc) { pass_loop(svc, [&](const std::string& key) { log(key); }); });
    ADD_FAILURE() << "no script error";
  } catch (const ScriptError& error) {
    EXPECT_EQ(error.line, 3);
  }
  EXPECT_THAT(keys_, ElementsAre("w"));
}

TEST_F(Runner, TheGameSeesTheScriptClock) {
  std::vector<float> seen;
  run("clock 00:00:01.00\nclock-step 0.5\npasses 2\n", [&](Services& svc) {
    seen.push_back(svc.clock.seconds_since_midnight());
    for (;;) {
      svc.begin_pass(false);
      // The first start reads the clock line and then adds the step: 1.00 + 0.5 = 1.5. Halves are
      // exact in a float, so plain equality is enough.
      seen.push_back(svc.clock.seconds_since_midnight());
    }
  });
  // Before the first pass start the clock line has not been read: it stands at noon.
  EXPECT_THAT(seen, ElementsAre(43200.0f, 1.5f, 2.0f));
}

TEST_F(Runner, TheFatalReportWaitsForAKeyAndEndsWithStatusOne) {
  ProgramEnded ended =
      run("key a\n", [&](Services&) { raise(err::file_not_found, ErrorSite::OpenFile); });
  EXPECT_EQ(ended.status, 1);
  EXPECT_EQ(ended.why, Ending::Fatal);
  ASSERT_NE(services_->shown_error(), nullptr);
  EXPECT_EQ(services_->shown_error()->number, err::file_not_found);

  // The report is put up before its wait begins, so shown_error() is set even though the run ends
  // as ScriptEnd instead of Fatal.
  ProgramEnded cut = run("", [&](Services&) { raise(err::file_not_found, ErrorSite::OpenFile); });
  EXPECT_EQ(cut.why, Ending::ScriptEnd) << "the script ran out in the report's last wait";
  EXPECT_EQ(progress().at, RunAt::Wait);
  EXPECT_NE(services_->shown_error(), nullptr);
}

}  // namespace
}  // namespace qm
