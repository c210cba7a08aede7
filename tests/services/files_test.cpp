// Numbered files on the real file system: opening and its refusals, records, numbers in text
// files and the write buffer.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "services/files.h"
#include "support/case_names.h"
#include "support/failing_host_files.h"
#include "support/temp_dir.h"

namespace qm {
namespace {

using test::FailingHostFiles;
using test::read_file;
using test::TempDir;
using test::write_file;

// The error number a call raises, or 0 when it raises none.
int error_of(const std::function<void()>& call) {
  // Only RunTimeError is caught, so an exception of another type leaves the helper and fails the
  // test by itself. The result 0 stands for success, which is why the tables use 0 for calls that
  // must go through.
  try {
    call();
  } catch (const RunTimeError& error) {
    return error.number;
  }
  return 0;
}

// Members are built in the order they are declared and destroyed in reverse. The Files object
// takes the host in its constructor, so the host must stand above it; it is also destroyed first,
// while the host and the directory still exist.
class FilesTest : public ::testing::Test {
 protected:
  TempDir dir;
  FailingHostFiles host;
  Files files{host};
};

// ---- Opening ----

struct OpenCase {
  const char* what;
  // Null when the case needs nothing open beforehand. The test also reads this to decide whether
  // number 2 must be free afterwards.
  std::function<void(const TempDir&, Files&)> prepare;
  std::string name;  // relative to the directory of the test
  int number;
  FileMode mode;
  // The rows that are not about record lengths pass 0, which the Random open of number 255 shows
  // to be accepted, while -1 raises 5.
  int record_length;
  int error;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of OpenCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const OpenCase& c, std::ostream* os) {
  *os << test::underscored(c.what);
}

class OpenFileErrors : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpenFileErrors, RaiseTheirNumberAndLeaveTheNumberFree) {
  const OpenCase& c = GetParam();
  TempDir dir;
  auto host = make_posix_files();
  Files files(*host);
  write_file(dir / "present.001", "1\r\n");
  std::filesystem::create_directory(dir.path() / "folder");
  // A std::function made from nullptr tests false, and calling it would throw
  // std::bad_function_call.
  if (c.prepare) c.prepare(dir, files);
  EXPECT_EQ(error_of([&] { files.open_file(dir / c.name, c.number, c.mode, c.record_length); }),
            c.error)
      << c.what;
  // Numbers such as 0 or 256 could never be opened again, and a prepared case may hold number 2
  // through its own setup. The rows left over are refused opens of number 2, so opening an
  // existing file there must now succeed.
  if (c.number == 2 && !c.prepare) {
    // A refused open does not hold the number.
    EXPECT_EQ(error_of([&] { files.open_file(dir / "present.001", 2, FileMode::Input); }), 0);
  }
}

// Takes the very number the case then asks for, so that its open meets a number in use.
void open_present_as_2(const TempDir& dir, Files& files) {
  files.open_file(dir / "present.001", 2, FileMode::Input);
}
// Holds the file under number 3, which leaves the number of the case free. An error can then come
// only from the name being open.
void open_present_as_3(const TempDir& dir, Files& files) {
  files.open_file(dir / "present.001", 3, FileMode::Input);
}

// Each row changes one thing. "number open" asks for another name, so 55 comes from the number
// alone; "Output on an open name" asks for a free number, so 55 comes from the name. A second
// Input on the same name is allowed. A missing file in an existing directory gives 53, but a
// missing directory, or a file used as one, gives 76 in the modes tried. A directory opened as a
// file gives 75.
INSTANTIATE_TEST_SUITE_P(
    Table, OpenFileErrors,
    ::testing::Values(
        OpenCase{"number 0", nullptr, "a.001", 0, FileMode::Output, 0, 52},
        OpenCase{"number 256", nullptr, "a.001", 256, FileMode::Output, 0, 52},
        OpenCase{"negative number", nullptr, "a.001", -1, FileMode::Random, 0, 52},
        OpenCase{"number 255", nullptr, "a.001", 255, FileMode::Random, 0, 0},
        OpenCase{"number open", open_present_as_2, "other.001", 2, FileMode::Output, 0, 55},
        OpenCase{"record length below 1", nullptr, "a.001", 2, FileMode::Random, -1, 5},
        OpenCase{"Output on an open name", open_present_as_3, "present.001", 2, FileMode::Output, 0,
                 55},
        OpenCase{"Input on an open name", open_present_as_3, "present.001", 4, FileMode::Input, 0,
                 0},
        OpenCase{"Input of a missing file", nullptr, "missing.001", 2, FileMode::Input, 0, 53},
        OpenCase{"Input in a missing directory", nullptr, "nowhere/a.001", 2, FileMode::Input, 0,
                 76},
        OpenCase{"Output in a missing directory", nullptr, "nowhere/a.001", 2, FileMode::Output, 0,
                 76},
        OpenCase{"Random in a missing directory", nullptr, "nowhere/a.001", 2, FileMode::Random, 0,
                 76},
        OpenCase{"a file as a directory", nullptr, "present.001/a.001", 2, FileMode::Output, 0, 76},
        OpenCase{"Input of a directory", nullptr, "folder", 2, FileMode::Input, 0, 75},
        OpenCase{"Output over a directory", nullptr, "folder", 2, FileMode::Output, 0, 75}));

TEST_F(FilesTest, EmptyNameIsBadFileName) {
  EXPECT_EQ(error_of([&] { files.open_file("", 1, FileMode::Random); }), 52);
  // The explicit length 3 keeps the zero byte inside the name. Passed on as a C string, the name
  // would end there and the open would create a file called "a" in the working directory, which
  // the next check rules out.
  EXPECT_EQ(error_of([&] { files.open_file(std::string("a\0b", 3), 1, FileMode::Output); }), 52);
  EXPECT_FALSE(std::filesystem::exists("a"));
}

TEST_F(FilesTest, HostRefusalsMapToTheirNumbers) {
  struct Refusal {
    HostError host;
    FileMode mode;
    int error;
  };
  // The number follows from the host's error: Permission gives 70 for Input and Output alike, and
  // TooMany gives 67 for Random and Input.
  const Refusal table[] = {
      {HostError::NotFound, FileMode::Input, 53},    {HostError::Permission, FileMode::Input, 70},
      {HostError::Permission, FileMode::Output, 70}, {HostError::TooMany, FileMode::Random, 67},
      {HostError::TooMany, FileMode::Input, 67},     {HostError::NotAPath, FileMode::Input, 76},
      {HostError::Io, FileMode::Output, 57},         {HostError::NoSpace, FileMode::Output, 61},
      {HostError::Other, FileMode::Random, 75},
  };
  for (const Refusal& r : table) {
    // The predicate accepts every name, so the next open is refused whatever its path. Each round
    // uses number 1 again, which works because a refused open leaves it free; otherwise the second
    // round would see 55.
    host.refuse_open([](const std::string&) { return true; }, r.host);
    EXPECT_EQ(error_of([&] { files.open_file(dir / "a.001", 1, r.mode); }), r.error)
        << static_cast<int>(r.host) << " mode " << static_cast<int>(r.mode);
  }
}

// Permission checks do not bind root, so the open runs in a child as an ordinary user.
int error_as_ordinary_user(const std::function<int()>& body) {
  // The error number travels back as the exit status of the child, which holds 8 bits, so the body
  // must return a value from 0 to 255.
  pid_t child = fork();
  if (child == 0) {
    // The group is changed before the user, because a process that has given up root may no longer
    // change its group. Status 200 reports that the change failed and matches none of the expected
    // numbers.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(200);
    // _exit skips destructors and exit handlers. With a normal return the child would go on
    // running the tests and would delete the temporary directory that the parent still uses.
    _exit(body());
  }
  int status = 0;
  waitpid(child, &status, 0);
  // 201 marks a child that did not exit by itself, for example one ended by a signal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 201;
}

TEST_F(FilesTest, ReadOnlyDirectoryIsPermissionDenied) {
  namespace fs = std::filesystem;
  fs::path locked = dir.path() / "locked";
  fs::create_directory(locked);
  // Written while the directory still accepts new files; after the permissions change below an
  // ordinary user could not create it.
  write_file((locked / "old.001").string(), "1\r\n");
  // The ordinary user has to pass through the outer directory to reach the locked one, so it is
  // opened to everyone first. Otherwise every open would be refused, even the reads that must
  // succeed.
  fs::permissions(dir.path(), fs::perms::all, fs::perm_options::add);
  // Read and execute without write: names can be looked up and files opened, but no entry can be
  // added.
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read |
                              fs::perms::others_exec);
  fs::permissions(locked / "old.001",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  auto open_error = [&](const std::string& name, FileMode mode) {
    return error_as_ordinary_user([&] {
      auto posix = make_posix_files();
      Files child_files(*posix);
      return error_of([&] { child_files.open_file((locked / name).string(), 1, mode); });
    });
  };
  // The two Output refusals have different causes: the new file cannot be added to the directory,
  // and the old file is itself read-only.
  EXPECT_EQ(open_error("new.001", FileMode::Output), 70);
  EXPECT_EQ(open_error("old.001", FileMode::Output), 70);
  // Random creates a file that is missing, so here it needs the write permission that the
  // directory lacks.
  EXPECT_EQ(open_error("new.001", FileMode::Random), 70);
  EXPECT_EQ(open_error("old.001", FileMode::Input), 0);
  // Records are only read, so a read-only file still opens in Random mode.
  EXPECT_EQ(open_error("old.001", FileMode::Random), 0);
  EXPECT_EQ(read_file((locked / "old.001").string()), "1\r\n");
  EXPECT_FALSE(fs::exists(locked / "new.001"));
}

TEST_F(FilesTest, NamesAreUsedAsGiven) {
  write_file(dir / "save.001", "1\r\n");
  // The lower-case file is there, but letter case is not folded, so the upper-case name counts as
  // missing. This expects a file system that tells the cases apart.
  EXPECT_EQ(error_of([&] { files.open_file(dir / "SAVE.001", 1, FileMode::Input); }), 53);
  EXPECT_EQ(error_of([&] { files.open_file(dir / "save.001", 1, FileMode::Input); }), 0);
}

TEST_F(FilesTest, OperationsNeedAnOpenFileOfTheirMode) {
  write_file(dir / "in.001", "1\r\n");
  files.open_file(dir / "in.001", 1, FileMode::Input);
  files.open_file(dir / "out.001", 2, FileMode::Output);
  files.open_file(dir / "rec.001", 3, FileMode::Random);
  // With no file open under the number the error is 52, and numbers outside the valid range, such
  // as 0 and 256, are treated the same. A file open in the wrong mode gives 54 instead.
  EXPECT_EQ(error_of([&] { files.read_number(4); }), 52);
  EXPECT_EQ(error_of([&] { files.read_number(0); }), 52);
  EXPECT_EQ(error_of([&] { files.get_record(256, 1); }), 52);
  EXPECT_EQ(error_of([&] { files.write_numbers_line(9, 1); }), 52);
  EXPECT_EQ(error_of([&] { files.read_number(2); }), 54);
  EXPECT_EQ(error_of([&] { files.get_record(1, 1); }), 54);
  EXPECT_EQ(error_of([&] { files.write_numbers_line(3, 1); }), 54);
  // The refused get_record on this file took nothing from it, so its first number is still there
  // to read.
  EXPECT_EQ(files.read_number(1), 1.0f);
}

TEST_F(FilesTest, ClosingAFileThatIsNotOpenIsIgnored) {
  // Unlike reading and writing, closing raises nothing for a free number or for one out of range.
  files.close_file(1);
  files.close_file(0);
  files.close_file(300);
  files.open_file(dir / "a.001", 1, FileMode::Output);
  files.close_file(1);
  files.close_file(1);
  // The number is free again.
  EXPECT_EQ(error_of([&] { files.open_file(dir / "a.001", 1, FileMode::Output); }), 0);
}

// ---- Records ----

TEST_F(FilesTest, RecordsStartEveryRecordLengthBytes) {
  // Records of 128 bytes with a distinct word at the start of each, noise elsewhere.
  std::string bytes(109 * 128, '\x5A');
  for (int r = 1; r <= 109; ++r) {
    // The last record holds -2, stored as FE FF, so a reader that forgot the sign would return
    // 65534.
    int value = r == 109 ? -2 : r * 3;
    // Record r starts at byte (r - 1) * 128, low byte first. Record 108 holds 324, or 0x0144,
    // which needs both bytes.
    bytes[(r - 1) * 128] = static_cast<char>(value & 0xFF);
    bytes[(r - 1) * 128 + 1] = static_cast<char>((value >> 8) & 0xFF);
  }
  // Two different bytes show the order: read the wrong way round they would give 0x3412.
  bytes[128] = '\x34';  // record 2 holds 0x1234
  bytes[129] = '\x12';
  write_file(dir / "levels.001", bytes);
  // No record length is passed, so the default of 128 bytes applies.
  files.open_file(dir / "levels.001", 1, FileMode::Random);
  EXPECT_EQ(files.get_record(1, 1), 3);
  EXPECT_EQ(files.get_record(1, 2), 0x1234);
  EXPECT_EQ(files.get_record(1, 108), 324);
  EXPECT_EQ(files.get_record(1, 109), -2);  // bytes 13824..13825
  // Record 110 would start at 109 * 128 = 13952, exactly the size of the file, so nothing can be
  // read and the result is 0 without an error.
  EXPECT_EQ(files.get_record(1, 110), 0);
  EXPECT_EQ(files.get_record(1, 2'000'000'000), 0);
  // Multiplying this record number by 128 does not fit in 64 bits, yet the result must still be
  // that of a record past the end.
  EXPECT_EQ(files.get_record(1, INT64_MAX), 0);
  EXPECT_EQ(files.get_record(1, 3), 9);  // no state from the reads past the end
}

TEST_F(FilesTest, RecordLengthGivenSetsTheOffsets) {
  write_file(dir / "r.001", std::string("\x01\x00\x02\x00\x03", 5));
  // With length 2 the records start at bytes 0, 2 and 4. The file has 5 bytes, so record 3 has
  // just its low byte.
  files.open_file(dir / "r.001", 1, FileMode::Random, 2);
  EXPECT_EQ(files.get_record(1, 1), 1);
  EXPECT_EQ(files.get_record(1, 2), 2);
  EXPECT_EQ(files.get_record(1, 3), 3);  // the missing high byte reads as 0
  EXPECT_EQ(files.get_record(1, 4), 0);
}

TEST_F(FilesTest, RecordsReadInAnyOrderAcrossTheReadBlocks) {
  // Records of 3 bytes, so some straddle every block the file is read in; each holds its
  // own number.
  constexpr int kRecords = 20000;
  std::string bytes(kRecords * 3, '\x77');
  for (int r = 1; r <= kRecords; ++r) {
    bytes[(r - 1) * 3] = static_cast<char>(r & 0xFF);
    bytes[(r - 1) * 3 + 1] = static_cast<char>((r >> 8) & 0xFF);
  }
  write_file(dir / "r.001", bytes);
  files.open_file(dir / "r.001", 1, FileMode::Random, 3);
  std::vector<int> order;
  for (int r = 1; r <= kRecords; ++r) order.push_back(r);
  for (int r = kRecords; r >= 1; r -= 7) order.push_back(r);
  // 5461 records are 16383 bytes, so record 5462 has its low byte at 16383 and its high byte at
  // 16384. The passes before this one go forward one by one and backward in steps of 7.
  for (int r = 1; r <= kRecords; r += 5461) order.push_back(r);
  // ASSERT stops at the first wrong record instead of reporting thousands of them.
  for (int r : order) ASSERT_EQ(files.get_record(1, r), r) << r;
  EXPECT_EQ(files.get_record(1, kRecords + 1), 0);
}

TEST_F(FilesTest, BadRecordNumbersAndLengths) {
  write_file(dir / "r.001", std::string(256, '\x01'));
  files.open_file(dir / "r.001", 1, FileMode::Random);
  // A record of 1 byte cannot hold a 2-byte word. The open accepts the length, and the error 59
  // comes from get_record.
  files.open_file(dir / "r.001", 2, FileMode::Random, 1);
  // Records count from 1, so 0 and negative numbers raise 63, whereas a number past the end reads
  // as 0.
  EXPECT_EQ(error_of([&] { files.get_record(1, 0); }), 63);
  EXPECT_EQ(error_of([&] { files.get_record(1, -5); }), 63);
  EXPECT_EQ(error_of([&] { files.get_record(2, 1); }), 59);
  EXPECT_EQ(files.get_record(1, 2), 0x0101);
}

TEST_F(FilesTest, MissingRandomFileIsCreatedEmptyAndReadsZeros) {
  std::string name = dir / "levels.001";
  files.open_file(name, 1, FileMode::Random);
  ASSERT_TRUE(std::filesystem::exists(name));
  EXPECT_EQ(std::filesystem::file_size(name), 0u);
  // Reading past the end must not make the file longer; its size is checked again after the close.
  for (int r : {1, 2, 109, 10800}) EXPECT_EQ(files.get_record(1, r), 0) << r;
  files.close_file(1);
  EXPECT_EQ(std::filesystem::file_size(name), 0u);
}

// ---- Numbers in text files ----

struct TextFile {
  std::string bytes;
  std::vector<float> numbers;  // then the end of the file
};

void PrintTo(const TextFile& c, std::ostream* os) {
  *os << test::readable(c.bytes);
}

class ReadNumbers : public ::testing::TestWithParam<TextFile> {};

TEST_P(ReadNumbers, ReadsEachNumberThenFailsPastTheEnd) {
  TempDir dir;
  auto host = make_posix_files();
  Files files(*host);
  write_file(dir / "t.001", GetParam().bytes);
  files.open_file(dir / "t.001", 1, FileMode::Input);
  // Exact comparison is intended: each text must become the very float written in the table.
  for (float expected : GetParam().numbers) EXPECT_EQ(files.read_number(1), expected);
  try {
    files.read_number(1);
    FAIL() << "a number past the end";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.number, err::input_past_end);
    // The error also tells which operation raised it, not just its number.
    EXPECT_EQ(error.site, ErrorSite::ReadNumber);
    EXPECT_EQ(error_message(error.number), "Input past end of file");
  }
}

// Gives 300 lines of 6 bytes, 1800 bytes in all, so one row of the table is much longer than the
// others. many_numbers must follow the same range.
std::string many_lines() {
  std::string bytes;
  for (int i = 0; i < 300; ++i) bytes += std::to_string(1000 + i) + "\r\n";
  return bytes;
}
std::vector<float> many_numbers() {
  std::vector<float> numbers;
  for (int i = 0; i < 300; ++i) numbers.push_back(static_cast<float>(1000 + i));
  return numbers;
}

// CR LF, commas and blanks separate numbers equally well, and the last number needs no line end. A
// number may start with its point, use D for its exponent (1.5D2 is 150), or be hexadecimal (&HFF
// is 255) or octal (&O17 is 15). Byte 0x1A ends the file even when digits follow. The literals are
// split after \x1a because the next digit would otherwise join the escape. Blank lines hold no
// number, so reading them runs into the end.
INSTANTIATE_TEST_SUITE_P(
    Files, ReadNumbers,
    ::testing::Values(
        TextFile{"55\r\n70\r\n75\r\n1\r\n1\r\n1\r\n1\r\n123\r\n", {55, 70, 75, 1, 1, 1, 1, 123}},
        TextFile{"55,70,75,1,1,1,1,123", {55, 70, 75, 1, 1, 1, 1, 123}},
        TextFile{"55 70 75 1 1 1 1 123\r\n", {55, 70, 75, 1, 1, 1, 1, 123}},
        TextFile{" -3 \r\n.5\r\n1E+08 , 1.5D2\r\n&HFF &O17", {-3, 0.5f, 1e8f, 150, 255, 15}},
        TextFile{"1\r\n2\x1a"
                 "3\r\n4\r\n",
                 {1, 2}},
        TextFile{"\x1a"
                 "5\r\n",
                 {}},
        TextFile{"", {}}, TextFile{"  \r\n \r\n", {}}, TextFile{many_lines(), many_numbers()}));

TEST_F(FilesTest, TooLargeNumberInAFileIsOverflow) {
  write_file(dir / "t.001", "1\r\n1E+39\r\n");
  files.open_file(dir / "t.001", 1, FileMode::Input);
  EXPECT_EQ(files.read_number(1), 1.0f);
  // 1E+39 is above the largest float, about 3.4E+38. It raises overflow instead of giving
  // infinity, after the number before it was read normally.
  EXPECT_EQ(error_of([&] { files.read_number(1); }), err::overflow);
}

TEST_F(FilesTest, WrittenNumbersAreLinesWithoutBlanksAndReadBack) {
  const std::vector<float> values = {55, 70, 75, 1, 1, 1, 1, 123};
  files.open_file(dir / "savegame.001", 1, FileMode::Output);
  for (float v : values) files.write_numbers_line(1, v);
  // The close writes out what is buffered and frees number 1, both needed before the same file can
  // be read back.
  files.close_file(1);
  EXPECT_EQ(read_file(dir / "savegame.001"), "55\r\n70\r\n75\r\n1\r\n1\r\n1\r\n1\r\n123\r\n");

  files.open_file(dir / "savegame.001", 1, FileMode::Input);
  for (float v : values) EXPECT_EQ(files.read_number(1), v);
  EXPECT_EQ(error_of([&] { files.read_number(1); }), err::input_past_end);
}

TEST_F(FilesTest, SignAndPointStayInWrittenNumbers) {
  files.open_file(dir / "t.001", 1, FileMode::Output);
  // A value below 1 loses the zero before its point, so 0.5 becomes .5, but 0 itself keeps its
  // digit.
  for (float v : {-3.0f, 0.5f, 0.0f, -0.25f}) files.write_numbers_line(1, v);
  files.close_file(1);
  EXPECT_EQ(read_file(dir / "t.001"), "-3\r\n.5\r\n0\r\n-.25\r\n");
}

TEST_F(FilesTest, OutputEmptiesAnExistingFile) {
  write_file(dir / "savegame.001", "55\r\n70\r\n75\r\n");
  files.open_file(dir / "savegame.001", 1, FileMode::Output);
  // Nothing was written, so the old contents must be gone through the open and close alone.
  files.close_file(1);
  EXPECT_EQ(read_file(dir / "savegame.001"), "");
}

TEST_F(FilesTest, OutputGoesToTheFileInBuffersOf512Bytes) {
  std::string name = dir / "t.001";
  files.open_file(name, 1, FileMode::Output);
  // Lines of 6 bytes: the 86th passes 512.
  for (int i = 0; i < 85; ++i) files.write_numbers_line(1, 1234);
  // 85 lines are 510 bytes, which still fit in the buffer, so the file is empty.
  EXPECT_EQ(std::filesystem::file_size(name), 0u);
  files.write_numbers_line(1, 1234);
  // The 86th line makes 516 bytes: 512 go to the file and the last 4 wait for the close.
  EXPECT_EQ(std::filesystem::file_size(name), 512u);
  files.close_all();
  EXPECT_EQ(std::filesystem::file_size(name), 86u * 6u);
  EXPECT_EQ(read_file(name)->substr(504, 12), "1234\r\n1234\r\n");
}

TEST_F(FilesTest, CloseWritesOutWhatIsBufferedForEachOpenFile) {
  files.open_file(dir / "a.001", 1, FileMode::Output);
  files.open_file(dir / "b.001", 2, FileMode::Output);
  // The two files are written in turn to show that each keeps its own buffer.
  files.write_numbers_line(1, 1);
  files.write_numbers_line(2, 2);
  files.close_all();
  EXPECT_EQ(read_file(dir / "a.001"), "1\r\n");
  EXPECT_EQ(read_file(dir / "b.001"), "2\r\n");
  EXPECT_EQ(error_of([&] { files.open_file(dir / "a.001", 1, FileMode::Input); }), 0);
}

// ---- Writes that do not complete ----

TEST_F(FilesTest, FullDiskOnCloseIsDiskFullAndTheFileIsClosed) {
  // The disk is full when the buffer goes out at the close.
  host.fail(FailingHostFiles::Kind::Write, 1, HostError::NoSpace);
  files.open_file(dir / "full.001", 1, FileMode::Output);
  // These 4 bytes stay in the buffer, so the write itself succeeds and the failure appears at the
  // close.
  files.write_numbers_line(1, 55);
  try {
    files.close_file(1);
    FAIL() << "the write reached a full device";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.number, err::disk_full);
    EXPECT_EQ(error.site, ErrorSite::CloseFile);
    EXPECT_EQ(error_message(error.number), "Disk full");
  }
  // Closed and freed: closing everything afterwards raises nothing.
  EXPECT_EQ(error_of([&] { files.close_all(); }), 0);
  EXPECT_EQ(error_of([&] { files.open_file(dir / "a.001", 1, FileMode::Output); }), 0);
}

TEST_F(FilesTest, FailedFlushOfAFullBufferIsRaisedByTheWrite) {
  struct Fault {
    HostError host;
    int error;
  };
  for (Fault fault : {Fault{HostError::NoSpace, 61}, Fault{HostError::Io, 57}}) {
    // Drops the fault of the round before, so that the new one again hits the first write.
    host.reset();
    host.fail(FailingHostFiles::Kind::Write, 1, fault.host);
    files.open_file(dir / "t.001", 1, FileMode::Output);
    int error = 0;
    int lines = 0;
    // The limit of 200 ends the loop if no write ever fails.
    while (error == 0 && lines < 200) {
      error = error_of([&] { files.write_numbers_line(1, 1234); });
      ++lines;
    }
    EXPECT_EQ(error, fault.error);
    EXPECT_EQ(lines, 86);
    // The failure was raised once; the program's end closes the file without a second one.
    EXPECT_EQ(error_of([&] { files.close_all(); }), 0);
  }
}

TEST_F(FilesTest, CloseAllClosesEveryFileAndRaisesTheFirstFailure) {
  host.fail(FailingHostFiles::Kind::Write, 1, HostError::NoSpace);  // file 1's, closed first
  files.open_file(dir / "full.001", 1, FileMode::Output);
  files.open_file(dir / "b.001", 2, FileMode::Output);
  files.write_numbers_line(1, 1);
  files.write_numbers_line(2, 2);
  // The failure of file 1 is held back until file 2 is closed too. Raising it at once would lose
  // the buffered line of file 2.
  EXPECT_EQ(error_of([&] { files.close_all(); }), err::disk_full);
  EXPECT_EQ(read_file(dir / "b.001"), "2\r\n");
  EXPECT_EQ(error_of([&] { files.close_all(); }), 0);
}

}  // namespace
}  // namespace qm
