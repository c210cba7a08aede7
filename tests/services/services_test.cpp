#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "planar.h"
#include "services/services.h"
#include "support/scripted_platform.h"

namespace qm {
namespace {

// Files kept in memory, so a test can see what reached the "disk".
class MemoryFiles : public HostFiles {
 public:
  using Bytes = std::vector<std::uint8_t>;
  // The map and the open handles share each buffer, so a write through a handle shows here at
  // once. A handle keeps its bytes alive even after the name is removed.
  std::map<std::string, std::shared_ptr<Bytes>> files;

  // CreateNew refuses a name that exists, and Read and ReadWrite refuse one that does not. The
  // other ways of opening make an empty file for a missing name.
  HostError open(const std::string& name, HostOpen how, std::unique_ptr<HostFile>& file) override {
    auto found = files.find(name);
    if (found != files.end() && how == HostOpen::CreateNew) return HostError::Exists;
    if (found == files.end()) {
      if (how == HostOpen::Read || how == HostOpen::ReadWrite) return HostError::NotFound;
      found = files.emplace(name, std::make_shared<Bytes>()).first;
    }
    // Only this way of opening empties an existing file. Clearing the shared buffer empties it for
    // handles already open as well.
    if (how == HostOpen::CreateTruncateWrite) found->second->clear();
    file = std::make_unique<File>(found->second);
    return HostError::None;
  }
  bool exists(const std::string& name) override { return files.count(name) != 0; }
  HostError rename(const std::string& from, const std::string& to) override {
    if (!files.count(from)) return HostError::NotFound;
    files[to] = files[from];
    files.erase(from);
    return HostError::None;
  }
  HostError remove(const std::string& name) override {
    return files.erase(name) ? HostError::None : HostError::NotFound;
  }
  HostError sync_directory(const std::string&) override { return HostError::None; }
  // Only the empty directory name lists anything; another one gives an empty list and still
  // reports success.
  HostError list(const std::string& directory, std::vector<std::string>& names) override {
    names.clear();
    for (const auto& [name, bytes] : files)
      if (directory.empty()) names.push_back(name);
    return HostError::None;
  }
  HostError lock(const std::string&, std::unique_ptr<HostLock>& lock) override {
    lock = std::make_unique<HostLock>();
    return HostError::None;
  }
  std::string process_tag() override { return "1"; }

 private:
  class File : public HostFile {
   public:
    explicit File(std::shared_ptr<Bytes> bytes) : bytes_(std::move(bytes)) {}
    HostError read_at(std::uint64_t offset, void* data, std::size_t size,
                      std::size_t& got) override {
      // Reading at or past the end succeeds with got = 0, and testing that first keeps the
      // unsigned subtraction from wrapping. With 10 bytes, a read of 5 at offset 8 gets 2.
      got = offset >= bytes_->size() ? 0 : std::min<std::size_t>(size, bytes_->size() - offset);
      if (got) std::memcpy(data, bytes_->data() + offset, got);
      return HostError::None;
    }
    HostError write_at(std::uint64_t offset, const void* data, std::size_t size) override {
      // A write past the end fills the gap with zeros: 2 bytes at offset 5 of a 3-byte file make
      // it 7 long, with bytes 3 and 4 zero. A write inside the file never shortens it.
      if (bytes_->size() < offset + size) bytes_->resize(offset + size);
      if (size) std::memcpy(bytes_->data() + offset, data, size);
      return HostError::None;
    }
    HostError truncate(std::uint64_t size) override {
      bytes_->resize(size);
      return HostError::None;
    }
    HostError sync() override { return HostError::None; }
    std::uint64_t size() override { return bytes_->size(); }

   private:
    std::shared_ptr<Bytes> bytes_;
  };
};

class ServicesTest : public ::testing::Test {
 protected:
  // Rows count from 1 and are those saved by report(), so call that first. For a blank row
  // find_last_not_of gives npos, and npos + 1 wraps to 0, which yields an empty string.
  std::string trimmed_row(int r) const {
    std::string s = rows_at_wait[static_cast<std::size_t>(r - 1)];
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
  // Runs the report, keeping the text rows as they were when it waited for its key.
  ProgramEnded report(const RunTimeError& error) {
    // The rows must be copied during the wait, because the report may put the host text screen
    // back before it ends.
    platform.on_wait = [this] { rows_at_wait = svc.screen.text_rows(); };
    platform.press("k");
    try {
      svc.report_fatal_error(error);
    } catch (const ProgramEnded& ended) {
      return ended;
    }
    // ADD_FAILURE records the failure and goes on; FAIL() would not compile in a function that
    // returns a value.
    ADD_FAILURE() << "the report returned";
    return {};
  }

  test::ScriptedPlatform platform;
  MemoryFiles disk;
  // Declared after platform and disk, which it is built from: members are constructed in this
  // order and destroyed in reverse.
  Services svc{platform, disk};
  std::vector<std::string> rows_at_wait;
};

// Compares addresses, so a platform attached to a copy of the raster would fail.
TEST_F(ServicesTest, AttachesTheRasterOnce) {
  EXPECT_EQ(platform.attached, &svc.screen.raster());
}

TEST_F(ServicesTest, FatalReportLinesInModeTwelve) {
  svc.screen.set_screen_mode(12);
  svc.text.print_text("Loading");
  ProgramEnded ended = report(RunTimeError{53, ErrorSite::LoadMemoryImage, "tankn.001"});

  EXPECT_EQ(ended.status, 1);
  EXPECT_EQ(ended.why, Ending::Fatal);
  ASSERT_EQ(rows_at_wait.size(), 30u);
  EXPECT_EQ(trimmed_row(1), "Loading");
  EXPECT_EQ(trimmed_row(2), "File not found in module QMZ1     at address 1C4F:0224");
  EXPECT_EQ(trimmed_row(3), "");
  EXPECT_EQ(trimmed_row(4), "Hit any key to return to system");
  EXPECT_NE(rows_at_wait[1].find("QMZ1     at"), std::string::npos);  // five blanks

  ASSERT_EQ(platform.fatal_lines.size(), 1u);
  EXPECT_EQ(platform.fatal_lines[0], "File not found in module QMZ1     at address 1C4F:0224");
  EXPECT_EQ(platform.fatal_details[0], "tankn.001");
  EXPECT_EQ(platform.pauses, 1);
  ASSERT_NE(svc.shown_error(), nullptr);
  EXPECT_EQ(svc.shown_error()->number, 53);
  EXPECT_EQ(svc.shown_error()->detail, "tankn.001");

  // The host text screen is back.
  EXPECT_EQ(svc.screen.mode(), 0);
  EXPECT_EQ(svc.screen.raster().height, 400);
}

TEST_F(ServicesTest, FatalReportWaitsForANewKey) {
  svc.keyboard.key_pressed(KeyPress{"old"});  // typed before the failure: thrown away
  report(RunTimeError{5, ErrorSite::PutSprite, ""});
  EXPECT_EQ(platform.waits, 1);
  EXPECT_TRUE(platform.all_keys_delivered());
  EXPECT_EQ(svc.keyboard.poll_key(), "k");  // only the key that ended the wait is left
  EXPECT_EQ(svc.keyboard.poll_key(), "");
}

TEST_F(ServicesTest, FatalReportOnTheHostTextScreen) {
  report(RunTimeError{5, ErrorSite::PutSprite, ""});
  // Never left the host screen: nothing to restore, the report stays readable.
  EXPECT_EQ(svc.screen.mode(), 0);
  std::vector<std::string> rows = svc.screen.text_rows();
  EXPECT_EQ(rows.size(), 25u);
  // rfind with position 0 can match only at the start, so this is a prefix test. The blank at the
  // end of the pattern shows that the address ends there.
  EXPECT_EQ(rows[1].rfind("Illegal function call in module QMZ1     at address 1C4F:014C ", 0), 0u);
  EXPECT_EQ(rows[3].rfind("Hit any key to return to system ", 0), 0u);
  // The message is on row 2, a blank row follows, the prompt is on row 4, and its line end moves
  // the cursor to row 5.
  EXPECT_EQ(svc.screen.cursor_row(), 5);
}

TEST_F(ServicesTest, UnknownNumberIsUnprintable) {
  report(RunTimeError{99, ErrorSite::OpenFile, ""});
  EXPECT_EQ(platform.fatal_lines.at(0),
            "Unprintable error in module QMZ1     at address 1C4F:0310");
}

TEST_F(ServicesTest, BreakShowsOnlyBreakAtTheCursor) {
  svc.screen.set_screen_mode(12);
  svc.text.set_text_cursor(5, 1);
  svc.text.print_text("Save This Game (y/n)ab");
  // Number 0 stands for a break. Its text follows the typed "ab" with no line end before it, and
  // the prompt comes on the very next row, without the blank row of an error report.
  report(RunTimeError{0, ErrorSite::LineInput, ""});
  EXPECT_EQ(trimmed_row(5), "Save This Game (y/n)ab*Break*");
  EXPECT_EQ(trimmed_row(6), "Hit any key to return to system");
  EXPECT_EQ(platform.fatal_lines.at(0), "*Break*");
  for (const std::string& row : rows_at_wait) EXPECT_EQ(row.find("address"), std::string::npos);
}

// Row 2 holds 33 characters when the address piece comes, counting the blanks after QMZ1. The 7
// columns left are too few, so that piece starts row 3 with its own leading blank, and the prompt
// moves down to row 5.
TEST_F(ServicesTest, NarrowScreenWrapsBetweenPieces) {
  svc.screen.set_screen_mode(7);  // 40 columns
  report(RunTimeError{53, ErrorSite::LoadMemoryImage, ""});
  EXPECT_EQ(trimmed_row(2), "File not found in module QMZ1");
  EXPECT_EQ(trimmed_row(3), " at address 1C4F:0224");
  EXPECT_EQ(trimmed_row(5), "Hit any key to return to system");
}

TEST_F(ServicesTest, ReportClosesFilesAndWritesTheirBuffers) {
  svc.files.open_file("out.txt", 1, FileMode::Output);
  svc.files.write_numbers_line(1, 5);
  // File 1 is still open here, so the line written to it can reach the disk only if the report
  // flushes and closes the file.
  report(RunTimeError{61, ErrorSite::SaveGame, ""});
  // Must stop the test on failure: operator[] below would insert a null buffer for a missing name,
  // and the next line dereferences it.
  ASSERT_TRUE(disk.files.count("out.txt"));
  const auto& bytes = *disk.files["out.txt"];
  EXPECT_NE(std::string(bytes.begin(), bytes.end()).find('5'), std::string::npos);
  // Closed: the number can be opened again.
  svc.files.open_file("again.txt", 1, FileMode::Output);
}

TEST_F(ServicesTest, EndProgramClosesFilesRestoresAndEndsWithZero) {
  svc.screen.set_screen_mode(9);
  svc.files.open_file("out.txt", 2, FileMode::Output);
  svc.files.write_numbers_line(2, 7);
  try {
    svc.end_program(Ending::Quit);
    FAIL() << "end_program returned";
  } catch (const ProgramEnded& ended) {
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(ended.why, Ending::Quit);
  }
  EXPECT_EQ(svc.screen.mode(), 0);
  const auto& bytes = *disk.files["out.txt"];
  EXPECT_NE(std::string(bytes.begin(), bytes.end()).find('7'), std::string::npos);
  EXPECT_EQ(platform.waits, 0);  // no key awaited
  EXPECT_TRUE(platform.fatal_lines.empty());
}

TEST_F(ServicesTest, RunProgramTurnsFailuresIntoTheReport) {
  platform.press("k");
  // run_program catches the body's run-time error, makes the fatal report and returns the ending
  // instead of throwing it.
  ProgramEnded ended = run_program(svc, [&] {
    svc.screen.set_screen_mode(12);
    Sprite big(testing::solid_words(50, 50, 1));
    // Columns 591 to 640 are needed but the last one is 639, so the sprite is one pixel too wide
    // for this place and put_sprite raises the error.
    svc.screen.put_sprite(591, 0, big, SpriteAction::Xor);
  });
  EXPECT_EQ(ended.status, 1);
  EXPECT_EQ(ended.why, Ending::Fatal);
  EXPECT_EQ(platform.fatal_lines.at(0),
            "Illegal function call in module QMZ1     at address 1C4F:014C");

  // An ending thrown by the body itself comes back unchanged, with no report and no key needed,
  // even after an earlier fatal run on the same services.
  ProgramEnded quit = run_program(svc, [&] { svc.end_program(Ending::Menu); });
  EXPECT_EQ(quit.status, 0);
  EXPECT_EQ(quit.why, Ending::Menu);
}

}  // namespace
}  // namespace qm
