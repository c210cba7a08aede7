/*
 * Checks the PNG encoder and decoder for 16-colour pictures against libpng, so that a mistake
 * shared by both cannot hide. Encoded pictures are read back by libpng without conversion to see
 * the stored samples and palette, and the decoder is given files made by libpng in other formats.
 * A round trip then joins the two. The remaining tests feed in wrong pictures, damaged bytes and
 * unusable paths, and mostly compare the exact message.
 */
#include "services/indexed_png.h"

#include <png.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstring>

#include "services/palette.h"
#include "support/fixture_data.h"

namespace qm {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Since 3 and 16 have no common factor, 16 neighbouring pixels of a row take all 16 values (0, 3,
// 6 and so on), and each row starts one higher. Shifted or swapped rows and columns therefore show
// up.
IndexedImage every_colour_image(int width, int height) {
  IndexedImage image{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      image.pixels.push_back(static_cast<std::uint8_t>((x * 3 + y) % 16));
  }
  return image;
}

std::vector<std::uint8_t> encoded(const IndexedImage& image) {
  std::vector<std::uint8_t> png;
  std::string error;
  EXPECT_TRUE(encode_indexed_png(image, png, error)) << error;
  return png;
}

// A PNG of another tool's making, through libpng's simplified writer.
std::vector<std::uint8_t> foreign_png(int width, int height, png_uint_32 format, const void* pixels,
                                      const void* colormap = nullptr, int colormap_entries = 0) {
  png_image image;
  // The simplified libpng interface expects the structure to be zeroed, apart from the fields set
  // below.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = format;
  image.colormap_entries = static_cast<png_uint_32>(colormap_entries);
  // The first call has no buffer and just works out the size needed; the second one writes. The 0
  // after the size asks for no conversion to 8 bits, and the 0 after the pixels means rows without
  // padding.
  png_alloc_size_t size = 0;
  EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, colormap));
  std::vector<std::uint8_t> bytes(size);
  EXPECT_TRUE(png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels, 0, colormap))
      << image.message;
  // The second call stores the number of bytes really written, so the vector is cut to that.
  bytes.resize(size);
  return bytes;
}

struct RawPng {
  // The -1 stays when libpng cannot read the file, so the comparison in the test fails instead of
  // passing by chance.
  int colour_type = -1;
  int bit_depth = -1;
  std::vector<png_color> palette;
  std::vector<std::uint8_t> values;  // the stored sample of each pixel, untransformed
};

bool read_raw_rows(png_structp png, png_infop info) {
  // png_error jumps back to this point and the function returns false. It is kept apart from
  // raw_png because locals changed after setjmp have no certain value after the jump, and C++
  // objects with destructors must not be jumped over.
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  return true;
}

RawPng raw_png(const std::vector<std::uint8_t>& bytes) {
  struct Source {
    const std::vector<std::uint8_t>* bytes;
    std::size_t at = 0;
  } source{&bytes};
  RawPng raw;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // A lambda without captures converts to the C callback that libpng wants, so the read position
  // travels through the io pointer.
  png_set_read_fn(png, &source, [](png_structp p, png_bytep out, png_size_t n) {
    auto* s = static_cast<Source*>(png_get_io_ptr(p));
    // png_error does not return, so the copy below never runs past the end of the bytes.
    if (s->bytes->size() - s->at < n) png_error(p, "short");
    std::memcpy(out, s->bytes->data() + s->at, n);
    s->at += n;
  });
  if (read_raw_rows(png, info)) {
    raw.colour_type = png_get_color_type(png, info);
    raw.bit_depth = png_get_bit_depth(png, info);
    png_colorp palette = nullptr;
    int entries = 0;
    if (png_get_PLTE(png, info, &palette, &entries)) raw.palette.assign(palette, palette + entries);
    png_bytepp rows = png_get_rows(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    for (png_uint_32 y = 0; y < png_get_image_height(png, info); ++y) {
      // One byte for each pixel fits 8-bit palette pictures, the form that the write test expects.
      raw.values.insert(raw.values.end(), rows[y], rows[y] + width);
    }
  }
  // This also frees the rows and the palette, so both must have been copied before.
  png_destroy_read_struct(&png, &info, nullptr);
  return raw;
}

TEST(IndexedPngWrite, EachPixelIsStoredAsItsIndexUnderTheGamePalette) {
  // An odd width and a different height make an error in the row length visible.
  const IndexedImage image = every_colour_image(37, 11);
  const RawPng raw = raw_png(encoded(image));
  EXPECT_EQ(raw.colour_type, PNG_COLOR_TYPE_PALETTE);
  EXPECT_EQ(raw.bit_depth, 8);
  ASSERT_EQ(raw.palette.size(), 16u);
  for (std::size_t i = 0; i < 16; ++i) {
    EXPECT_EQ(raw.palette[i].red, kPalette[i].r) << i;
    EXPECT_EQ(raw.palette[i].green, kPalette[i].g) << i;
    EXPECT_EQ(raw.palette[i].blue, kPalette[i].b) << i;
  }
  EXPECT_EQ(raw.values, image.pixels);
}

TEST(IndexedPngWrite, RoundTripsThroughTheReader) {
  for (auto [w, h] : {std::pair{1, 1}, {640, 480}, {320, 200}, {3, 700}}) {
    const IndexedImage image = every_colour_image(w, h);
    const auto png = encoded(image);
    IndexedImage back;
    std::string error;
    ASSERT_TRUE(decode_indexed_png(png.data(), png.size(), back, error)) << error;
    EXPECT_EQ(back.width, w);
    EXPECT_EQ(back.height, h);
    EXPECT_EQ(back.pixels, image.pixels);
  }
}

TEST(IndexedPngWrite, RefusesWhatIsNoPictureOfIndices) {
  struct Case {
    IndexedImage image;
    std::string message;
  };
  IndexedImage bad_value = every_colour_image(4, 2);
  // In a picture 4 pixels wide, position 6 is x = 2, y = 1, which is the place the message must
  // name.
  bad_value.pixels[6] = 16;
  const Case cases[] = {
      {bad_value, "pixel (2, 1) holds 16, not a colour index 0..15"},
      {IndexedImage{0, 5, {}}, "image size 0 x 5 is not from 1 x 1 to 2048 x 2048"},
      {IndexedImage{2049, 1, std::vector<std::uint8_t>(2049)},
       "image size 2049 x 1 is not from 1 x 1 to 2048 x 2048"},
      {IndexedImage{3, 3, std::vector<std::uint8_t>(8)}, "image holds 8 pixels, not 9"},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> png;
    std::string error;
    EXPECT_FALSE(encode_indexed_png(c.image, png, error));
    EXPECT_EQ(error, c.message);
  }
}

TEST(IndexedPngRead, TakesRgbRgbaAndGreyWhoseColoursArePaletteColours) {
  const int w = 16;
  std::vector<std::uint8_t> rgb, rgba, expected;
  for (int i = 0; i < w; ++i) {
    const Rgb& c = kPalette[static_cast<std::size_t>(i)];
    rgb.insert(rgb.end(), {c.r, c.g, c.b});
    // Alpha 0xFF means fully opaque, which the decoder requires.
    rgba.insert(rgba.end(), {c.r, c.g, c.b, 0xFF});
    expected.push_back(static_cast<std::uint8_t>(i));
  }
  for (const auto& png : {foreign_png(w, 1, PNG_FORMAT_RGB, rgb.data()),
                          foreign_png(w, 1, PNG_FORMAT_RGBA, rgba.data())}) {
    IndexedImage image;
    std::string error;
    ASSERT_TRUE(decode_indexed_png(png.data(), png.size(), image, error)) << error;
    EXPECT_EQ(image.pixels, expected);
  }
  // The index does not follow the brightness: the darker grey 0x55 is colour 8 and the lighter
  // 0xAA is colour 7.
  const std::uint8_t grey[] = {0x00, 0x55, 0xAA, 0xFF};
  const auto png = foreign_png(4, 1, PNG_FORMAT_GRAY, grey);
  IndexedImage image;
  std::string error;
  ASSERT_TRUE(decode_indexed_png(png.data(), png.size(), image, error)) << error;
  EXPECT_EQ(image.pixels, (std::vector<std::uint8_t>{0, 8, 7, 15}));
}

TEST(IndexedPngRead, MapsAnotherToolsPaletteByColourNotByPosition) {
  // The file's palette: entry 0 is yellow, entry 1 black, entry 2 light blue.
  const std::uint8_t colormap[] = {0xFF, 0xFF, 0x55, 0x00, 0x00, 0x00, 0x55, 0x55, 0xFF};
  // Copied as positions these would stay 0, 1, 2, 2, 0. Looked up by colour they become 14, 0, 9,
  // 9, 14.
  const std::uint8_t entries[] = {0, 1, 2, 2, 0};
  const auto png = foreign_png(5, 1, PNG_FORMAT_RGB_COLORMAP, entries, colormap, 3);
  IndexedImage image;
  std::string error;
  ASSERT_TRUE(decode_indexed_png(png.data(), png.size(), image, error)) << error;
  EXPECT_EQ(image.pixels, (std::vector<std::uint8_t>{14, 0, 9, 9, 14}));
}

TEST(IndexedPngRead, NamesThePixelThatIsNoPaletteColour) {
  struct Case {
    std::vector<std::uint8_t> png;
    std::string message;
  };
  const std::uint8_t off_colour[] = {0, 0, 0, 0x12, 0x34, 0x56};
  // Four bytes for each pixel: the second has alpha 0x80, and its place in a picture 1 wide and 3
  // high is (0, 1).
  const std::uint8_t see_through[] = {0, 0, 0, 0xFF, 0, 0, 0xAA, 0x80, 0, 0, 0, 0xFF};
  // 0xAAAA is the 8-bit value 0xAA widened to 16 bits, so the first pixel passes. 0xAAAB is one
  // step off; dropping its low byte would wrongly turn it into 0xAA.
  const std::uint16_t deep[] = {0xAAAA, 0xAAAA, 0xAAAA, 0xAAAB, 0, 0};
  const Case cases[] = {
      {foreign_png(2, 1, PNG_FORMAT_RGB, off_colour),
       "pixel (1, 0) has the colour #123456, which is not one of the 16 colours"},
      {foreign_png(1, 3, PNG_FORMAT_RGBA, see_through),
       "pixel (0, 1) is not opaque; pictures have no transparency"},
      {foreign_png(2, 1, PNG_FORMAT_LINEAR_RGB, deep),
       "pixel (1, 0) has the 16-bit colour #AAAB00000000, which is not one of the 16 colours"},
  };
  for (const Case& c : cases) {
    IndexedImage image;
    std::string error;
    EXPECT_FALSE(decode_indexed_png(c.png.data(), c.png.size(), image, error));
    EXPECT_EQ(error, c.message);
  }
}

TEST(IndexedPngRead, BadBytesGiveAMessageNeverACrash) {
  const auto good = encoded(every_colour_image(20, 10));
  std::string error;
  IndexedImage image;
  EXPECT_FALSE(decode_indexed_png(nullptr, 0, image, error));
  EXPECT_EQ(error, "not a PNG file");
  const std::string text = "GIF89a and then some";
  EXPECT_FALSE(decode_indexed_png(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
                                  image, error));
  EXPECT_EQ(error, "not a PNG file");

  // Every cut short copy of a good file: the end chunk is required.
  for (std::size_t size = 8; size < good.size(); ++size) {
    // Cleared so that the message of the size before cannot satisfy the check.
    error.clear();
    EXPECT_FALSE(decode_indexed_png(good.data(), size, image, error)) << size;
    EXPECT_THAT(error, StartsWith("bad PNG: ")) << size;
  }
  // Every single flipped byte after the signature is caught by a chunk check or gives a
  // picture (a flip in a length or in unchecked data), never anything worse.
  for (std::size_t at = 8; at < good.size(); ++at) {
    auto bent = good;
    // Exclusive or with a nonzero value always changes the byte.
    bent[at] ^= 0x41;
    IndexedImage out;
    if (!decode_indexed_png(bent.data(), bent.size(), out, error)) {
      EXPECT_FALSE(error.empty()) << at;
    }
  }
}

// A few bytes that claim a long chunk: libpng would take memory for all of it (909 MB here)
// before finding the data short. Refused before libpng sees them.
TEST(IndexedPngRead, AChunkLongerThanTheFileIsRefusedBeforeAnyIsRead) {
  const auto good = encoded(every_colour_image(3, 2));
  // A chunk takes 12 bytes for its length, type and checksum, and the IHDR data takes 13, so the
  // next chunk starts at byte 33.
  const std::size_t after_header = 8 + 12 + 13;  // signature, then the IHDR chunk
  for (std::uint32_t length : {0x362D0025u, 0x7FFFFFFFu, 5u}) {
    std::vector<std::uint8_t> png(good.begin(), good.begin() + after_header);
    // PNG stores lengths with the highest byte first.
    for (int shift : {24, 16, 8, 0}) png.push_back(static_cast<std::uint8_t>(length >> shift));
    // The type is followed by just four data bytes, so even the claimed length of 5 is more than
    // the file holds.
    for (char c : std::string("tEXtdate\0")) png.push_back(static_cast<std::uint8_t>(c));
    IndexedImage image;
    std::string error;
    EXPECT_FALSE(decode_indexed_png(png.data(), png.size(), image, error)) << length;
    EXPECT_EQ(error, "bad PNG: the tEXt chunk is longer than the file") << length;
  }
}

TEST(IndexedPngRead, RefusesPicturesLargerThanTheLimit) {
  // One pixel over the limit in width, with height 1, so the size is the sole reason for the
  // refusal.
  std::vector<std::uint8_t> grey(2049, 0);
  const auto png = foreign_png(2049, 1, PNG_FORMAT_GRAY, grey.data());
  IndexedImage image;
  std::string error;
  EXPECT_FALSE(decode_indexed_png(png.data(), png.size(), image, error));
  EXPECT_EQ(error, "image size 2049 x 1 is larger than 2048 x 2048");
}

TEST(IndexedPngFiles, MessagesNameTheFile) {
  test::TempDir dir;
  const std::string good = (dir / "good.png").string();
  std::string error;
  ASSERT_TRUE(write_indexed_png(good, every_colour_image(5, 5), error)) << error;
  IndexedImage image;
  ASSERT_TRUE(read_indexed_png(good, image, error)) << error;
  EXPECT_EQ(image.pixels, every_colour_image(5, 5).pixels);

  // The same path is put into the expected text, followed by the system's own description of the
  // failure.
  const std::string missing = (dir / "missing.png").string();
  EXPECT_FALSE(read_indexed_png(missing, image, error));
  EXPECT_EQ(error, "cannot read " + missing + ": No such file or directory");

  const std::string nowhere = (dir / "no-dir" / "x.png").string();
  EXPECT_FALSE(write_indexed_png(nowhere, every_colour_image(2, 2), error));
  EXPECT_EQ(error, "cannot write " + nowhere + ": No such file or directory");

  // These 5 bytes are fewer than the 8 of a PNG signature, so the reader must not look for a full
  // one.
  test::write_bytes(dir / "text.png", {'h', 'e', 'l', 'l', 'o'});
  EXPECT_FALSE(read_indexed_png((dir / "text.png").string(), image, error));
  EXPECT_EQ(error, (dir / "text.png").string() + ": not a PNG file");

  // For a directory the test asks just that the message contains its path, and leaves the rest of
  // the wording open.
  EXPECT_FALSE(read_indexed_png(dir.path().string(), image, error)) << "a directory";
  EXPECT_THAT(error, HasSubstr(dir.path().string()));
}

}  // namespace
}  // namespace qm
