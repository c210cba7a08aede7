// The pause points of the headless platform, driven directly as the services drive them.
#include "hosts/headless/headless_platform.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "services/indexed_png.h"
#include "services/run_time_error.h"
#include "support/fixture_data.h"

namespace qm {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Parses small scripts into a HeadlessPlatform and calls its two pause points, pass_start and
// wait_for_key, by hand with no game behind them. Script lines are read on from where the last
// call stopped: a pass start without budget reads up to a passes line, a wait up to a key line.
// Presses go to the KeySink given with the call, here a list of key strings; shots and reports go
// to files or to writers set beforehand. A script that runs out throws ProgramEnded and a line
// that fails throws ScriptError, and two helpers turn these into checks.
struct RecordingKeys : KeySink {
  std::vector<std::string> presses;
  void key_pressed(const KeyPress& press) override { presses.push_back(press.key_string); }
};

HeadlessPlatform platform_for(const std::string& text) {
  ParsedScript parsed = parse_script(text);
  // The message after << is evaluated only when the check fails, so parsed.error is dereferenced
  // only when it holds an error.
  EXPECT_FALSE(parsed.error) << parsed.error->text();
  return HeadlessPlatform(std::move(parsed.script));
}

// Runs f, which must end the run because the script ran out.
template <typename F>
void expect_script_end(F&& f) {
  // Only ProgramEnded is caught here. A ScriptError passes through to GoogleTest, which reports it
  // as a failure of the running test.
  try {
    f();
    ADD_FAILURE() << "the run did not end";
  } catch (const ProgramEnded& ended) {
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(ended.why, Ending::ScriptEnd);
  }
}

// Returns a copy, so the caller can check line, message and text() after the handler is left. When
// f returns normally the failure is recorded and an empty error comes back, and the test runs on
// to its other checks.
ScriptError script_error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const ScriptError& error) {
    return error;
  }
  ADD_FAILURE() << "no script error";
  return {};
}

TEST(HeadlessPauses, PassesLineLetsExactlyThatManyPassesStart) {
  HeadlessPlatform platform = platform_for("passes 3\n");
  RecordingKeys keys;
  for (int i = 0; i < 3; ++i) platform.pass_start(keys, false);
  EXPECT_EQ(platform.progress().passes, 3);
  expect_script_end([&] { platform.pass_start(keys, false); });
  EXPECT_EQ(platform.progress().at, RunAt::Pass);
  EXPECT_EQ(platform.progress().passes, 3) << "the pass that could not start is not counted";
}

TEST(HeadlessPauses, KeysAtAPassStartQueueAndReadingGoesOnToThePassesLine) {
  HeadlessPlatform platform = platform_for("key a\ntype bc\nkey shift up\npasses 1\nkey z\n");
  RecordingKeys keys;
  platform.pass_start(keys, false);
  // The lone shift arrives as an empty string. The up arrow needs the length 2: without it the
  // string would stop at its leading NUL and be empty too.
  EXPECT_THAT(keys.presses, ElementsAre("a", "b", "c", "", std::string("\0H", 2)));
  EXPECT_EQ(platform.progress().passes, 1);
}

TEST(HeadlessPauses, AWaitTakesOneKeyLineAndEndsThePassCountEarly) {
  HeadlessPlatform platform = platform_for("passes 5\nkey x y\nkey z\npasses 2\n");
  RecordingKeys keys;
  platform.pass_start(keys, false);
  platform.pass_start(keys, false);
  EXPECT_EQ(platform.pass_budget(), 3);
  platform.wait_for_key(keys);
  EXPECT_EQ(platform.progress().at, RunAt::Wait);
  EXPECT_THAT(keys.presses, ElementsAre("x", "y")) << "one line's presses, then the game goes on";
  EXPECT_EQ(platform.pass_budget(), 0) << "the rest of passes 5 is dropped at the wait";
  platform.wait_for_key(keys);
  EXPECT_THAT(keys.presses, ElementsAre("x", "y", "z"));
  // The first of these starts reads passes 2 and the second uses up its budget, so the count goes
  // from 2 to 4. The third finds neither budget nor lines.
  platform.pass_start(keys, false);
  platform.pass_start(keys, false);
  EXPECT_EQ(platform.progress().passes, 4);
  expect_script_end([&] { platform.pass_start(keys, false); });
}

TEST(HeadlessPauses, PassesWhileWaitingIsAScriptErrorNamingItsLine) {
  HeadlessPlatform platform = platform_for("# waits first\nclock 01:00:00.00\npasses 1\nkey a\n");
  RecordingKeys keys;
  ScriptError error = script_error_of([&] { platform.wait_for_key(keys); });
  EXPECT_EQ(error.line, 3);
  EXPECT_EQ(error.text(), "script line 3: passes while the game waits for a key press");
  EXPECT_THAT(keys.presses, IsEmpty());
}

TEST(HeadlessPauses, ScriptRunningOutAtAWaitEndsTheRunThere) {
  HeadlessPlatform platform = platform_for("passes 1\n");
  RecordingKeys keys;
  platform.pass_start(keys, false);
  expect_script_end([&] { platform.wait_for_key(keys); });
  EXPECT_EQ(platform.progress().at, RunAt::Wait);
  EXPECT_EQ(platform.progress().passes, 1);

  // An empty text parses without error. The platform notes that it stands at a wait before it
  // finds no line to read.
  HeadlessPlatform empty = platform_for("");
  expect_script_end([&] { empty.wait_for_key(keys); });
  EXPECT_EQ(empty.progress().at, RunAt::Wait);
}

TEST(HeadlessClock, StartsAtNoonAndMovesByTheStepAtEveryPassStart) {
  HeadlessPlatform platform = platform_for(
      "passes 2\n"
      "clock-step 1.5\npasses 1\n"
      "clock-step 0\npasses 2\n"
      "clock 23:59:59.98\nclock-step 0.05\npasses 1\n");
  RecordingKeys keys;
  EXPECT_EQ(platform.time_of_day_hundredths(), kStartClock);
  platform.pass_start(keys, false);
  platform.pass_start(keys, false);
  // The step before the first clock-step line is 5 hundredths, so two passes add 10. The next pass
  // start reads 1.5, which is 150 hundredths, and uses it at once: 10 + 150 = 160.
  EXPECT_EQ(platform.time_of_day_hundredths(), kStartClock + 10);
  platform.pass_start(keys, false);
  EXPECT_EQ(platform.time_of_day_hundredths(), kStartClock + 160);
  platform.pass_start(keys, false);
  platform.pass_start(keys, false);
  EXPECT_EQ(platform.time_of_day_hundredths(), kStartClock + 160) << "a step of 0 stands still";
  // The clock line sets 23:59:59.98 and the same pass start then adds its step: 98 + 5 = 103
  // hundredths, which wraps past midnight to 0.03. The step set by the script holds for a slow
  // pass as well.
  platform.pass_start(keys, true);
  EXPECT_EQ(format_clock(platform.time_of_day_hundredths()), "00:00:00.03");
}

TEST(HeadlessClock, ClockLinesAtAWaitSetTheTimeWithoutAStep) {
  HeadlessPlatform platform = platform_for("clock 06:30:00.00\nkey a\n");
  RecordingKeys keys;
  platform.wait_for_key(keys);
  EXPECT_EQ(format_clock(platform.time_of_day_hundredths()), "06:30:00.00");
}

// Stripes 7 pixels wide that move on by one colour in each row, so swapped or shifted rows would
// show up in a comparison. All values stay below 16: at x = 7, y = 15 the sum is 1 + 15 = 16,
// which gives 0.
Raster striped_raster(int mode, int width, int height) {
  Raster raster;
  raster.mode = mode;
  raster.width = width;
  raster.height = height;
  raster.pixels.resize(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) raster.row(y)[x] = static_cast<std::uint8_t>((x / 7 + y) % 16);
  }
  return raster;
}

TEST(HeadlessShots, ShotIsTheRasterAsColourIndices) {
  test::TempDir dir;
  const std::string file = (dir / "shot.png").string();
  HeadlessPlatform platform = platform_for("shot " + file + "\nkey a\n");
  Raster raster = striped_raster(9, 640, 350);
  // The raster is attached before the wait, because the shot is taken while the wait reads its
  // lines. The key line after the shot lets the wait return.
  platform.attach(raster);
  RecordingKeys keys;
  platform.wait_for_key(keys);

  IndexedImage image;
  std::string error;
  ASSERT_TRUE(read_indexed_png(file, image, error)) << error;
  EXPECT_EQ(image.width, 640);
  EXPECT_EQ(image.height, 350);
  EXPECT_EQ(image.pixels, raster.pixels);
}

TEST(HeadlessShots, NoModeWritesNothing) {
  test::TempDir dir;
  const std::string file = (dir / "none.png").string();
  HeadlessPlatform platform = platform_for("shot " + file + "\nkey a\n");
  Raster host_screen;  // mode 0, the host's text screen
  platform.attach(host_screen);
  RecordingKeys keys;
  // The shot line is passed over without an error: the wait goes on to key a and returns, where a
  // ScriptError would fail the test.
  platform.wait_for_key(keys);
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(HeadlessShots, UnwritableShotIsAScriptErrorOfItsLine) {
  test::TempDir dir;
  // The directory is never created, so the file cannot be opened.
  const std::string file = (dir / "missing-dir" / "shot.png").string();
  HeadlessPlatform platform = platform_for("key a\nshot " + file + "\npasses 1\n");
  Raster raster = striped_raster(7, 320, 200);
  platform.attach(raster);
  RecordingKeys keys;
  ScriptError error = script_error_of([&] { platform.pass_start(keys, false); });
  EXPECT_EQ(error.line, 2);
  EXPECT_THAT(error.message, HasSubstr("cannot write " + file));
}

// A host without PNG files (the page) takes the shots itself; its refusal is the line's error.
TEST(HeadlessShots, AShotWriterGetsTheRasterInsteadOfAFile) {
  HeadlessPlatform platform = platform_for("shot a.png\nshot b.png\nkey a\n");
  Raster raster = striped_raster(12, 640, 480);
  platform.attach(raster);
  std::vector<std::string> taken;
  platform.set_shot_writer([&](const std::string& file, const Raster& shown, std::string& error) {
    EXPECT_EQ(&shown, &raster);
    taken.push_back(file);
    // Set for both files, though a.png succeeds: the return value alone decides whether the line
    // failed, and the text is used only after false.
    error = "no room for " + file;
    return file == "a.png";
  });
  RecordingKeys keys;
  ScriptError error = script_error_of([&] { platform.wait_for_key(keys); });
  EXPECT_THAT(taken, ElementsAre("a.png", "b.png"));
  EXPECT_EQ(error.line, 2);
  EXPECT_EQ(error.message, "no room for b.png");
  // With a writer set, the platform writes no PNG of its own.
  EXPECT_FALSE(std::filesystem::exists("a.png"));
}

TEST(HeadlessReports, ReportLineGivesTheWriterTheFileAndWhereTheRunStands) {
  HeadlessPlatform platform = platform_for("passes 2\nreport a.json\nkey q\nreport b.json\n");
  std::vector<std::pair<std::string, RunProgress>> written;
  platform.set_report_writer(
      [&](const std::string& file, const RunProgress& progress, std::string&) {
        written.emplace_back(file, progress);
        return true;
      });
  RecordingKeys keys;
  platform.pass_start(keys, false);
  platform.pass_start(keys, false);
  // Reads report a.json, takes key q and stops there. Report b.json stays unread until the next
  // pause point.
  platform.wait_for_key(keys);
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].first, "a.json");
  EXPECT_EQ(written[0].second.at, RunAt::Wait);
  EXPECT_EQ(written[0].second.passes, 2);
  // This start reads report b.json first and runs out of lines after it, so the report is written
  // before the run ends.
  expect_script_end([&] { platform.pass_start(keys, false); });
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[1].second.at, RunAt::Pass);
}

TEST(HeadlessReports, AReportThatCannotBeWrittenIsAScriptError) {
  HeadlessPlatform platform = platform_for("report x.json\npasses 1\n");
  platform.set_report_writer([](const std::string&, const RunProgress&, std::string& error) {
    error = "cannot write x.json: Permission denied";
    return false;
  });
  RecordingKeys keys;
  ScriptError error = script_error_of([&] { platform.pass_start(keys, false); });
  EXPECT_EQ(error.text(), "script line 1: cannot write x.json: Permission denied");

  // Without a writer a report line is an error of its own line, not silently skipped.
  HeadlessPlatform no_writer = platform_for("report x.json\npasses 1\n");
  EXPECT_EQ(script_error_of([&] { no_writer.pass_start(keys, false); }).line, 1);
}

}  // namespace
}  // namespace qm
