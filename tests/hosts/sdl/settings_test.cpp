// The window's settings file: its lines, a damaged file, where it lives, writing it whole.
#include "hosts/sdl/settings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "support/failing_host_files.h"
#include "support/fixture_data.h"
#include "support/power_loss_files.h"

namespace qm {
namespace {

// Formatting and parsing must stay inverse. A new field has to be given a non-default value here
// too, or losing it on the way through would go unnoticed.
TEST(Settings, EveryFieldWrittenReadsBack) {
  Settings changed;
  changed.window_width = 1000;
  changed.window_height = 600;
  changed.fullscreen = true;
  changed.scaling = Scaling::Whole;
  changed.mute = true;
  changed.volume = 35;
  for (const Settings& settings : {Settings{}, changed}) {
    const ParsedSettings parsed = parse_settings(format_settings(settings));
    EXPECT_EQ(parsed.problem, "");
    EXPECT_EQ(parsed.settings, settings) << format_settings(settings);
  }
  // The round trip alone would pass if both sides changed together, so the text is pinned as well:
  // the heading, the order of the lines, the spacing and the words for each value.
  EXPECT_EQ(format_settings(changed),
            "# Quellmarsh's window settings, written by the game when they change.\n"
            "window = 1000 x 600\nfullscreen = yes\nscaling = whole\nmute = yes\nvolume = 35\n");
}

// The window line has spaces at both ends, none around "=" or "x", and a carriage return. An
// unknown name such as brightness is skipped without a problem, and the lines after it still
// count; a field with no line keeps its default.
TEST(Settings, CommentsBlanksSpacingAndUnknownNamesAreFine) {
  const ParsedSettings parsed =
      parse_settings("\n# mine\n  window=800x600  \r\nbrightness = 3\nmute = yes\n");
  EXPECT_EQ(parsed.problem, "");
  EXPECT_EQ(parsed.settings.window_width, 800);
  EXPECT_EQ(parsed.settings.window_height, 600);
  EXPECT_TRUE(parsed.settings.mute);
  EXPECT_FALSE(parsed.settings.fullscreen);
}

TEST(Settings, WindowSizesAtTheLimitsAreKept) {
  struct Size {
    const char* line;
    int width;
    int height;
  };
  // The height has a limit of its own, below the smallest width.
  const Size cases[] = {
      {"window = 320 x 240\n", 320, 240},         {"window = 320 x 319\n", 320, 319},
      {"window = 16384 x 240\n", 16384, 240},     {"window = 320 x 16384\n", 320, 16384},
      {"window = 16384 x 16384\n", 16384, 16384}, {"window = 0 x 0\n", 0, 0},
  };
  for (const Size& c : cases) {
    const ParsedSettings parsed = parse_settings(c.line);
    EXPECT_EQ(parsed.problem, "") << c.line;
    EXPECT_EQ(parsed.settings.window_width, c.width) << c.line;
    EXPECT_EQ(parsed.settings.window_height, c.height) << c.line;
  }
}

// 0 and 100 are both valid, while 101 and -1 are refused in the damaged cases below.
TEST(Settings, TheVolumeReadsAtBothLimitsAndDefaultsToFull) {
  EXPECT_EQ(Settings{}.volume, 100);
  for (int volume : {0, 1, 99, 100}) {
    const ParsedSettings parsed = parse_settings("volume = " + std::to_string(volume) + "\n");
    EXPECT_EQ(parsed.problem, "") << volume;
    EXPECT_EQ(parsed.settings.volume, volume);
  }
}

struct Damaged {
  const char* text;
  // A part of the message that must appear, not the whole of it.
  const char* why;
};

TEST(Settings, ADamagedFileGivesTheDefaultsAndSaysWhichLine) {
  const Damaged cases[] = {
      {"window = 1000 x 600\nfullscreen = maybe\n", "line 2"},
      {"window = 100 x 600\n", "line 1"},     // smaller than a window may be
      {"window = 1000 x 99999\n", "line 1"},  // larger
      {"window = 319 x 240\n", "line 1"},
      {"window = 320 x 239\n", "line 1"},
      {"window = 16385 x 240\n", "line 1"},
      {"window = 320 x 16385\n", "line 1"},
      {"window = 0 x 240\n", "line 1"},
      {"window = 1000\n", "line 1"},
      {"window = -640 x 480\n", "line 1"},
      {"scaling = blurry\n", "line 1"},
      {"fullscreen\n", "line 1"},
      {"volume = 101\n", "line 1"},
      {"volume = -1\n", "line 1"},
      {"volume = 50%\n", "line 1"},
      {"volume = \n", "line 1"},
      {"\x89PNG\r\n\x1a\n", "line 1"},
  };
  for (const Damaged& c : cases) {
    const ParsedSettings parsed = parse_settings(c.text);
    EXPECT_EQ(parsed.settings, Settings{}) << c.text;
    EXPECT_NE(parsed.problem.find(c.why), std::string::npos) << c.text << ": " << parsed.problem;
    // The PNG header holds line breaks of its own, so the message must not carry over the raw
    // bytes of the text it complains about.
    EXPECT_EQ(parsed.problem.find('\n'), std::string::npos) << "one line";
  }
}

// The two arguments are the values of XDG_CONFIG_HOME and HOME, null when unset. Only an absolute
// first one counts; otherwise .config under the home is used. With neither there is no path at
// all, so the caller has to handle nullopt.
TEST(Settings, LivesUnderXdgConfigHomeElseUnderHome) {
  EXPECT_EQ(settings_path("/x/conf", "/home/p"),
            std::filesystem::path("/x/conf/quellmarsh/settings"));
  EXPECT_EQ(settings_path(nullptr, "/home/p"),
            std::filesystem::path("/home/p/.config/quellmarsh/settings"));
  EXPECT_EQ(settings_path("relative", "/home/p"),
            std::filesystem::path("/home/p/.config/quellmarsh/settings"))
      << "a relative XDG_CONFIG_HOME is ignored";
  EXPECT_EQ(settings_path("", nullptr), std::nullopt);
}

TEST(SettingsFile, SavesWholeThroughATemporaryAndLoadsBack) {
  test::TempDir dir;
  // Neither config nor quellmarsh exists yet, so save has to create the parent folders itself.
  const auto path = dir / "config" / "quellmarsh" / "settings";
  SettingsFile file(path);
  std::string problem;
  EXPECT_EQ(file.load(problem), Settings{});
  EXPECT_EQ(problem, "") << "no file yet is no problem";

  Settings settings;
  settings.window_width = 1024;
  settings.window_height = 768;
  std::string why;
  ASSERT_TRUE(file.save(settings, why)) << why;
  EXPECT_EQ(file.load(problem), settings);
  EXPECT_EQ(problem, "");
  // Nothing but the file is left beside it.
  int entries = 0;
  // A count of 1 shows that the temporary was renamed into place and not left beside the settings.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(path.parent_path()))
    ++entries;
  EXPECT_EQ(entries, 1);

  std::ofstream(path, std::ios::trunc) << "window = huge\n";
  EXPECT_EQ(file.load(problem), Settings{});
  // The parser knows only line numbers; load has to add which file they belong to.
  EXPECT_NE(problem.find(path.string()), std::string::npos) << problem;
}

TEST(SettingsFile, ASaveThatCannotReplaceTheFileSaysWhyAndLeavesNoTemporary) {
  test::TempDir dir;
  // A directory where the file should be: the rename over it fails, for root too.
  const auto path = dir / "quellmarsh" / "settings";
  // The folder inside also keeps the directory from being empty, so a plain remove could not clear
  // the way for the save either.
  std::filesystem::create_directories(path / "in-the-way");
  SettingsFile file(path);
  std::string why;
  EXPECT_FALSE(file.save(Settings{}, why));
  EXPECT_NE(why.find("cannot write " + path.string()), std::string::npos) << why;
  int entries = 0;
  // The iterator does not descend, so in-the-way is not counted and the one entry is the settings
  // directory itself.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(path.parent_path()))
    ++entries;
  EXPECT_EQ(entries, 1) << "only the directory in the way";
  std::string problem;
  // Unlike a file that does not exist, a path that exists but cannot be read sets a problem; the
  // defaults come back in both cases.
  EXPECT_EQ(file.load(problem), Settings{});
  EXPECT_NE(problem, "") << "a settings path that cannot be read is said";
}

// The settings are written as every whole file: a rename that fails or a run killed before
// it leaves no temporary for long, and the folder is flushed after the rename.
TEST(SettingsFile, IsWrittenAsEveryWholeFileAndLeavesNoTemporaryBehind) {
  test::TempDir dir;
  const auto path = dir / "quellmarsh" / "settings";
  SettingsFile file(path);
  Settings settings;
  settings.volume = 40;
  std::string why;
  test::FailingHostFiles host;
  host.fail(test::FailingHostFiles::Kind::Rename, 1, HostError::Io);
  EXPECT_FALSE(file.save(host, settings, why));
  EXPECT_EQ(why, "cannot write " + path.string() + ": Input/output error");
  EXPECT_EQ(dir.names(), std::set<std::string>{"quellmarsh"});
  EXPECT_TRUE(std::filesystem::is_empty(path.parent_path())) << "a temporary left";

  // A run killed before its rename, as F9 with the rename killed: the next write removes it.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  ::waitpid(child, nullptr, 0);
  const auto left = path.string() + ".qm-tmp." + std::to_string(child);
  test::write_file(left, format_settings(Settings{}));
  host.reset();
  ASSERT_TRUE(file.save(host, settings, why)) << why;
  EXPECT_FALSE(std::filesystem::exists(left)) << "a killed run's temporary stays";
  std::string problem;
  EXPECT_EQ(file.load(problem), settings);
  // Its file flushed, then its folder after the rename.
  EXPECT_EQ(host.count(test::FailingHostFiles::Kind::Rename), 1);
  EXPECT_GE(host.count(test::FailingHostFiles::Kind::Sync), 2);
}

// The power lost at every step of a settings write, into a folder there and one not made
// yet: the old settings or the new, and the new once the write said so.
TEST(SettingsFile, ACutAtEveryStepLeavesTheOldSettingsOrTheNew) {
  using test::PowerLossFiles;
  Settings settings;
  settings.fullscreen = true;
  const std::string old_text = format_settings(Settings{});
  const std::string new_text = format_settings(settings);
  struct Start {
    const char* what;
    PowerLossFiles::Disk disk;
  };
  const Start starts[] = {
      {"a settings file there", {{"home/.config/quellmarsh/settings", old_text}}},
      {"no config folder yet", {{"home/notes", "mine"}}},
  };
  const SettingsFile file(std::filesystem::path("home/.config/quellmarsh/settings"));
  for (const Start& start : starts) {
    SCOPED_TRACE(start.what);
    const auto found = start.disk.find("home/.config/quellmarsh/settings");
    const std::optional<std::string> before =
        found == start.disk.end() ? std::nullopt : std::optional<std::string>(found->second);
    PowerLossFiles clean(start.disk);
    std::string why;
    ASSERT_TRUE(file.save(clean, settings, why)) << why;
    const int total = clean.steps();
    for (int cut = 0; cut <= total; ++cut) {
      SCOPED_TRACE("power lost after step " + std::to_string(cut) + " of " + std::to_string(total));
      PowerLossFiles host(start.disk);
      if (cut < total) host.cut_after(cut);
      const bool saved = file.save(host, settings, why);
      for (const PowerLossFiles::Disk& image : host.crash_images()) {
        const auto kept = image.find("home/.config/quellmarsh/settings");
        const std::optional<std::string> after =
            kept == image.end() ? std::nullopt : std::optional<std::string>(kept->second);
        if (saved) {
          EXPECT_EQ(after, new_text) << "a write said to be made was lost";
        } else {
          EXPECT_TRUE(after == before || after == new_text) << "torn: " << after.value_or("none");
        }
      }
    }
  }
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

// The settings reader as every reader: what is no settings file is refused at once with
// the defaults and one line; a file of 65,536 bytes is read, one of 65,537 is not.
TEST(SettingsFile, ReadsOnlyARegularFileOfAtMost64KiB) {
  test::TempDir dir;
  const auto path = dir / "settings";
  const std::string sound = "window = 1024 x 768\n";
  // Builds a sound file of exactly the given size. The settings line takes 20 bytes, then come
  // comment lines with a line break at every 64th byte, and the last byte is a line break. Since
  // the padding is valid, only its size can get the larger file refused.
  auto padded = [&](std::size_t size) {
    std::string text = sound;
    while (text.size() + 1 < size) text += text.size() % 64 == 63 ? '\n' : '#';
    return text + "\n";
  };
  struct Case {
    const char* what;
    std::function<void()> lay_out;
    bool read;
  };
  const Case cases[] = {
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }, false},
      {"a link to /dev/zero", [&] { std::filesystem::create_symlink("/dev/zero", path); }, false},
      {"a directory", [&] { std::filesystem::create_directory(path); }, false},
      {"65,537 bytes", [&] { std::ofstream(path, std::ios::binary) << padded(65537); }, false},
      {"65,536 bytes", [&] { std::ofstream(path, std::ios::binary) << padded(65536); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what the last case left, since mkfifo and the others need a free path. For the link
    // this removes the link, not /dev/zero.
    std::filesystem::remove_all(path);
    c.lay_out();
    std::string problem;
    // The kind of file must be checked before reading: an ordinary open of a FIFO waits for a
    // writer that never comes, and /dev/zero has no end, so a careless reader would hang here.
    const Settings settings = SettingsFile(path).load(problem);
    if (c.read) {
      EXPECT_EQ(problem, "");
      EXPECT_EQ(settings.window_width, 1024);
    } else {
      EXPECT_EQ(settings, Settings{});
      EXPECT_NE(problem.find(path.string()), std::string::npos) << problem;
      EXPECT_EQ(problem.find('\n'), std::string::npos) << problem;
    }
  }
}

// A damaged line is quoted with its escape sequences shown, not sent to the terminal.
TEST(Settings, ADamagedLineIsQuotedSafely) {
  const ParsedSettings parsed = parse_settings("\x1b]0;owned\x07\x1b[2J" + std::string(80, 'x'));
  EXPECT_NE(parsed.problem.find("\\x1b]0;owned\\x07\\x1b[2J"), std::string::npos) << parsed.problem;
  for (const char c : parsed.problem) EXPECT_TRUE(c >= 32 && c < 127) << static_cast<int>(c);
  EXPECT_LT(parsed.problem.size(), 100u);
}

}  // namespace
}  // namespace qm
