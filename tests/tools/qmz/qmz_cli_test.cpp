// The qmz program itself: what it writes, and that every failure is one line on stderr with a
// non-zero exit.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "game/sprite_catalogue.h"
#include "level_map/level_map.h"
#include "services/indexed_png.h"
#include "services/palette.h"
#include "sprite_encode/sprite_encode.h"
#include "support/temp_dir.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Runs the qmz program through the shell on files in a fresh temporary directory and judges it by
// exit status, by its two output streams and by the files it leaves. Inputs are mostly made in the
// test: PNGs put together byte by byte with zlib, random level bytes, FIFOs and sparse files.
// Successful runs are checked by reading the result back, with the tool's own libraries or with
// the opposite command. Failures go through one shared check, and several tests then make sure
// that no output file was left behind.
struct Outcome {
  int status;
  std::string out;
  std::string err;
};

class Qmz : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  // Each call overwrites the captured output of the one before, so the texts are read back at
  // once. The args are parsed by the shell, and a path with a space in it has to come quoted from
  // the caller.
  Outcome qmz(const std::string& args) const {
    const std::string out = path("stdout.txt");
    const std::string err = path("stderr.txt");
    // A qmz that waits or reads for ever is cut off, and fails its test.
    const std::string command =
        std::string("timeout 30 '") + QMZ_PATH + "' " + args + " >'" + out + "' 2>'" + err + "'";
    // A run cut off by timeout also ends non-zero, but without the line that begins with the
    // program's name, so the failure check does not mistake it for a proper refusal.
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
  }

  static std::string slurp(const std::string& file) {
    // Binary, so that sprite and level bytes come back unchanged; a file that does not exist gives
    // an empty string.
    std::ifstream in(file, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
  }
  static void spill(const std::string& file, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are on disk before qmz
    // starts.
    std::ofstream(file, std::ios::binary) << bytes;
  }

  // A failure: non-zero, nothing on stdout, one line on stderr naming qmz.
  static void expect_one_line_failure(const Outcome& run, const std::string& says) {
    EXPECT_NE(run.status, 0);
    EXPECT_THAT(run.err, StartsWith("qmz: "));
    // Counting newlines catches both a second message and a line left without its end.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_THAT(run.err, HasSubstr(says));
  }

  test::TempDir dir_;
};

// An RGB PNG of one colour, written by hand so that it can hold colours outside the palette.
std::string rgb_png(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  // PNG stores its integers with the highest byte first: 13 becomes 00 00 00 0D.
  auto be32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 8), static_cast<char>(v)};
  };
  // The length in front counts the data alone, while the checksum covers the kind and the data. A
  // wrong checksum would have the file refused for that and not for what the test is about.
  auto chunk = [&](const std::string& kind, const std::string& data) {
    const std::string body = kind + data;
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
    return be32(static_cast<std::uint32_t>(data.size())) + body + be32(crc);
  };
  std::string raw;
  for (int y = 0; y < height; ++y) {
    // Every row of a PNG starts with a filter byte; 0 means that the pixels follow as they are.
    raw += '\0';
    for (int x = 0; x < width; ++x)
      raw += {static_cast<char>(r), static_cast<char>(g), static_cast<char>(b)};
  }
  // compressBound gives the worst case, and compress then sets size to the bytes really used.
  // Without the resize below, IDAT would carry a tail of zeros.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(size, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &size,
           reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()));
  packed.resize(size);
  // After the two sizes come bit depth 8 and colour type 2, three samples a pixel without a
  // palette, then compression, filter and interlace, all 0.
  const std::string ihdr = be32(static_cast<std::uint32_t>(width)) +
                           be32(static_cast<std::uint32_t>(height)) + std::string{8, 2, 0, 0, 0};
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", packed) +
         chunk("IEND", "");
}

TEST_F(Qmz, EncodesRgbOfPaletteColoursAndDecodesToTheSameIndices) {
  // A width of 13 is no multiple of 8, so the last byte of a row is only partly used and the way
  // back has to drop the padding.
  spill(path("brown.png"), rgb_png(13, 3, 0xAA, 0x55, 0x00));  // colour 6
  Outcome run = qmz("sprite encode " + path("brown.png") + " " + path("brown.001"));
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string file = slurp(path("brown.001"));
  // Seven bytes of header, then the picture.
  ASSERT_EQ(file.size(), 7 + planar_picture_bytes(13, 3));
  EXPECT_EQ(static_cast<std::uint8_t>(file[0]), 0xFD);

  run = qmz("sprite decode " + path("brown.001") + " " + path("back.png"));
  ASSERT_EQ(run.status, 0) << run.err;
  IndexedImage back;
  std::string error;
  ASSERT_TRUE(read_indexed_png(path("back.png"), back, error)) << error;
  EXPECT_EQ(back.width, 13);
  EXPECT_EQ(back.height, 3);
  // 13 x 3 pixels, each the palette index 6 that matches the RGB colour put in.
  EXPECT_EQ(back.pixels, std::vector<std::uint8_t>(39, 6));
}

TEST_F(Qmz, RefusesPicturesItCannotMakeASpriteOf) {
  // This orange is in no palette entry; it has to be refused rather than moved to the nearest
  // colour.
  spill(path("orange.png"), rgb_png(4, 4, 0xFF, 0x80, 0x00));
  expect_one_line_failure(qmz("sprite encode " + path("orange.png") + " " + path("o.001")),
                          "orange.png");
  EXPECT_FALSE(fs::exists(path("o.001")));

  // The name h.001 belongs to no slot, so the general limit of 12443 words applies.
  spill(path("huge.png"), rgb_png(640, 480, 0, 0, 0));
  expect_one_line_failure(qmz("sprite encode " + path("huge.png") + " " + path("h.001")),
                          "more than the 12443 of its slot");
  // Named like a slot, it must fit that slot: 120 x 50 needs 1502 words, a tank slot 1400.
  spill(path("wide.png"), rgb_png(120, 50, 0, 0, 0));
  expect_one_line_failure(qmz("sprite encode " + path("wide.png") + " " + path("tankn.001")),
                          "more than the 1400 of its slot");
  // The same picture is accepted under a name whose slot is larger, so the refusal above came from
  // the output's name and not from the picture itself.
  EXPECT_EQ(qmz("sprite encode " + path("wide.png") + " " + path("door_g.001")).status, 0);

  expect_one_line_failure(qmz("sprite encode " + path("missing.png") + " " + path("m.001")),
                          "missing.png");
  // The length 8 is passed because the bytes contain zeros, at which a plain literal would end.
  // The size field 10 00, low byte first, announces 16 bytes, and after the seven of the header
  // only one follows.
  spill(path("short.001"), std::string("\xFD\0\0\0\0\x10\0\x01", 8));
  expect_one_line_failure(qmz("sprite decode " + path("short.001") + " " + path("s.png")),
                          "announces 16 bytes");
}

TEST_F(Qmz, LevelsDumpAndBuildGiveBackAnyFile) {
  // A fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 rng(5);
  // About a third of a full file and an odd 77 bytes more: the text has to carry the length, since
  // the file stops well before the last room.
  std::string bytes(kLevelsFileBytes / 3 + 77, '\0');
  for (auto& b : bytes) b = static_cast<char>(rng());
  spill(path("odd.001"), bytes);
  Outcome run = qmz("levels dump " + path("odd.001"));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("length " + std::to_string(bytes.size())));
  spill(path("odd.txt"), run.out);
  run = qmz("levels build " + path("odd.txt") + " " + path("again.001"));
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string again = slurp(path("again.001"));
  ASSERT_EQ(again.size(), bytes.size());
  // Steps from record to record and compares only the first two bytes of each, which hold the
  // cell's code; the other bytes of a record are not compared.
  for (std::size_t at = 0; at < bytes.size(); at += kLevelRecordLength) {
    ASSERT_EQ(again[at], bytes[at]) << at;
    // The file may end after the first byte of a record, and then there is no second byte to
    // compare.
    if (at + 1 < bytes.size()) {
      ASSERT_EQ(again[at + 1], bytes[at + 1]) << at + 1;
    }
  }
}

TEST_F(Qmz, RefusesABadMapWithItsLine) {
  std::string text = level_map_text(empty_levels());
  // The text searched for is 8 characters long, so + 8 is the first cell of the row and + 9 the
  // second. The first match lies in room 1, which gives the room, row and column expected below.
  text.replace(text.find("\n   4   ") + 9, 1, "Z");
  spill(path("bad.txt"), text);
  expect_one_line_failure(qmz("levels build " + path("bad.txt") + " " + path("bad.001")),
                          "room 1, row 4, column 2: 'Z' is no cell character");
  EXPECT_FALSE(fs::exists(path("bad.001")));
}

// The help of an installed qmz names no folder of the tree it was built in.
TEST_F(Qmz, DataHelpShowsNoPathOfTheBuildTree) {
  const Outcome run = qmz("data --help");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("--assets DIR"));
  EXPECT_THAT(run.out, ::testing::Not(HasSubstr(QM_ASSETS_DIR)));
  EXPECT_THAT(run.out, ::testing::Not(HasSubstr("=/")));
}

TEST_F(Qmz, DataWritesEverySpriteFileAndTheLevels) {
  const Outcome run = qmz("data " + path("data") + " --assets '" + QM_ASSETS_DIR + "'");
  ASSERT_EQ(run.status, 0) << run.err;
  // Goes by the catalogue, so a slot added there is checked here without a change to this test.
  for (const auto& slot : sprite_slots()) {
    const std::string file = slurp(path("data/" + std::string(slot.file_name)));
    SCOPED_TRACE(std::string(slot.file_name));
    IndexedImage image;
    std::string error;
    ASSERT_TRUE(decode_sprite_file(reinterpret_cast<const std::uint8_t*>(file.data()), file.size(),
                                   image, error))
        << error;
    // Bytes after the seven of the header, rounded up to words: 5 bytes count as 3. The
    // subtraction is unsigned and would wrap for a shorter file, so it comes after the decoding
    // has been asserted.
    EXPECT_LE((file.size() - 7 + 1) / 2, static_cast<std::size_t>(slot.capacity));
  }
  EXPECT_EQ(fs::file_size(path("data/levels.001")), kLevelsFileBytes);
  // Counts everything in the directory, levels.001 included, so a stray or forgotten file fails
  // the test; the number has to change along with the set of files.
  EXPECT_EQ(std::distance(fs::directory_iterator(path("data")), fs::directory_iterator()), 29);
}

TEST_F(Qmz, DataRefusesAPictureTooLargeForItsPlace) {
  // Works on a copy, since one picture is about to be replaced and the shipped assets must stay as
  // they are.
  fs::copy(QM_ASSETS_DIR, path("assets"), fs::copy_options::recursive);
  // One pixel wider than the 20 x 15 that the border has at the screen's edge.
  spill(path("assets/sprites/border01.png"), rgb_png(21, 15, 0xAA, 0xAA, 0xAA));
  expect_one_line_failure(qmz("data " + path("data") + " --assets " + path("assets")),
                          "border01.png: 21 x 15 does not fit");
}

// A palette PNG of width x height pixels whose palette has the first entries colours of ours
// and whose pixels are the indices given, row by row.
std::string palette_png(int width, int height, int entries,
                        const std::vector<std::uint8_t>& indices) {
  auto be32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 8), static_cast<char>(v)};
  };
  auto chunk = [&](const std::string& kind, const std::string& data) {
    const std::string body = kind + data;
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
    return be32(static_cast<std::uint32_t>(data.size())) + body + be32(crc);
  };
  std::string palette;
  // Entries may be fewer than the 16 colours of kPalette but not more, as the index into it is not
  // checked.
  for (int i = 0; i < entries; ++i) {
    const Rgb& c = kPalette[static_cast<std::size_t>(i)];
    palette += {static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b)};
  }
  std::string raw;
  for (int y = 0; y < height; ++y) {
    raw += '\0';
    // Indices are written unchecked, so a pixel can point past the palette, which is what the test
    // below needs. The vector must hold width * height of them.
    for (int x = 0; x < width; ++x) raw += static_cast<char>(indices[y * width + x]);
  }
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(size, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &size,
           reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()));
  packed.resize(size);
  // Bit depth 8 again, but colour type 3: each pixel is one byte that indexes PLTE.
  const std::string ihdr = be32(static_cast<std::uint32_t>(width)) +
                           be32(static_cast<std::uint32_t>(height)) + std::string{8, 3, 0, 0, 0};
  // PNG wants the palette ahead of the pixel data.
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("PLTE", palette) +
         chunk("IDAT", packed) + chunk("IEND", "");
}

TEST_F(Qmz, EncodeRefusesAPixelPastThePalettesEnd) {
  // Eight entries, and pixels 0..15: index 8 is the first past the end.
  std::vector<std::uint8_t> indices(16);
  for (int i = 0; i < 16; ++i) indices[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  spill(path("eight.png"), palette_png(16, 1, 8, indices));
  // Pixels 0 to 7 are valid, so the message has to name x = 8, the first bad one, and not the
  // last.
  expect_one_line_failure(qmz("sprite encode " + path("eight.png") + " " + path("e.001")),
                          "pixel (8, 0) holds the index 8, past the end of the PNG's palette of 8");
  EXPECT_FALSE(fs::exists(path("e.001")));
  // Within the palette, the same picture is taken.
  for (auto& index : indices) index %= 8;
  spill(path("eight.png"), palette_png(16, 1, 8, indices));
  EXPECT_EQ(qmz("sprite encode " + path("eight.png") + " " + path("e.001")).status, 0);
}

// What qmz reads where a file is expected: a FIFO or a device fails at once, a file past the
// limit of its kind fails without being read, each with one line and status 1.
struct QmzInput {
  const char* name;
  const char* command;  // IN stands for the input, OUT for a file to write
  const char* input;    // "fifo", "zero" (/dev/zero), or a size in bytes of a sparse file
  const char* says;
};

// GoogleTest finds this by argument lookup and shows the row's name in its output.
void PrintTo(const QmzInput& row, std::ostream* out) {
  *out << row.name;
}

// The sizes are one byte above the limits, 4194304 + 1 and 67108864 + 1, so the edge itself is
// tested. Decoding has no such row, because it accepts a longer file and reads only what the
// header announces.
const QmzInput kQmzInputs[] = {
    {"LevelsDumpOfAFifo", "levels dump IN", "fifo", "Not a regular file"},
    {"LevelsDumpOfDevZero", "levels dump IN", "zero", "Not a regular file"},
    {"LevelsDumpPastItsLimit", "levels dump IN", "4194305", "larger than 4194304 bytes"},
    {"LevelsBuildOfAFifo", "levels build IN OUT", "fifo", "Not a regular file"},
    {"LevelsBuildOfDevZero", "levels build IN OUT", "zero", "Not a regular file"},
    {"LevelsBuildPastItsLimit", "levels build IN OUT", "4194305", "larger than 4194304 bytes"},
    {"SpriteDecodeOfAFifo", "sprite decode IN OUT", "fifo", "Not a regular file"},
    {"SpriteDecodeOfDevZero", "sprite decode IN OUT", "zero", "Not a regular file"},
    {"SpriteEncodeOfAFifo", "sprite encode IN OUT", "fifo", "Not a regular file"},
    {"SpriteEncodeOfDevZero", "sprite encode IN OUT", "zero", "Not a regular file"},
    {"SpriteEncodePastItsLimit", "sprite encode IN OUT", "67108865", "larger than 67108864 bytes"},
};

class QmzBadInput : public Qmz, public ::testing::WithParamInterface<QmzInput> {};

TEST_P(QmzBadInput, FailsAtOnceWithOneLine) {
  const QmzInput& row = GetParam();
  std::string input = path("input");
  const std::string kind = row.input;
  if (kind == "fifo") {
    // Nobody writes to this FIFO, so a plain open for reading would block until the timeout.
    ASSERT_EQ(mkfifo(input.c_str(), 0644), 0);
  } else if (kind == "zero") {
    input = "/dev/zero";
  } else {
    // One real byte, the one sprite files open with, then resize_file extends the file with zeros;
    // on most file systems these take no space.
    std::ofstream(input, std::ios::binary).put('\xFD');
    fs::resize_file(input, std::stoull(kind));
  }
  std::string command = row.command;
  // The commands are in lower case, so the first IN is the placeholder. It is replaced before OUT,
  // which levels dump does not have.
  command.replace(command.find("IN"), 2, "'" + input + "'");
  if (const auto out = command.find("OUT"); out != std::string::npos)
    command.replace(out, 3, "'" + path("out") + "'");
  expect_one_line_failure(qmz(command), row.says);
  EXPECT_FALSE(fs::exists(path("out")));
}

INSTANTIATE_TEST_SUITE_P(Rows, QmzBadInput, ::testing::ValuesIn(kQmzInputs),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Qmz, DecodeReadsASpriteFileOnlyAsFarAsItsHeaderGoes) {
  // A whole picture, then a tail far past the largest sprite file: the tail is never read.
  spill(path("brown.png"), rgb_png(13, 3, 0xAA, 0x55, 0x00));
  ASSERT_EQ(qmz("sprite encode " + path("brown.png") + " " + path("brown.001")).status, 0);
  // Grows the file to 1 GiB, sixteen times the limit that encoding puts on its input. The added
  // bytes are zeros behind a complete picture.
  fs::resize_file(path("brown.001"), 1u << 30);
  const Outcome run = qmz("sprite decode " + path("brown.001") + " " + path("back.png"));
  ASSERT_EQ(run.status, 0) << run.err;
  IndexedImage back;
  std::string error;
  ASSERT_TRUE(read_indexed_png(path("back.png"), back, error)) << error;
  EXPECT_EQ(back.pixels, std::vector<std::uint8_t>(39, 6));
}

}  // namespace
}  // namespace qm
