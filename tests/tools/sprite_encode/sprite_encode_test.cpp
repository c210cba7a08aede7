// Pictures into sprite files and back: the exact planar bytes, round trips checked against the
// game's own picture reader, and the refusals.
#include "sprite_encode/sprite_encode.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

#include "services/int_array.h"
#include "services/sprite.h"

namespace qm {
namespace {

using ::testing::HasSubstr;

// A fixed seed gives the same picture at every run, so a failure can be repeated. The remainder by
// 16 keeps each colour index within 0 to 15, what four planes can hold.
IndexedImage random_image(int width, int height, std::uint32_t seed) {
  std::mt19937 rng(seed);
  IndexedImage image{width, height, {}};
  image.pixels.resize(static_cast<std::size_t>(width) * height);
  for (auto& p : image.pixels) p = static_cast<std::uint8_t>(rng() % 16);
  return image;
}

// The game's view of a payload: an integer array whose byte image is the payload.
Sprite as_game_sprite(const std::vector<std::uint8_t>& payload) {
  // Rounded up to whole two-byte words, so an odd last byte would still have a place: 5 bytes take
  // 3 words.
  IntArray words(1, static_cast<int>((payload.size() + 1) / 2));
  for (std::size_t i = 0; i < payload.size(); ++i) words.set_byte(i, payload[i]);
  return Sprite(std::move(words));
}

// The expected bytes are written out by hand, so a plane or bit order wrong in the encoder and the
// decoder alike still fails here.
TEST(PlanarPicture, LaysOutPlanesMostSignificantBitFirst) {
  // 13 pixels wide: two bytes per plane row, the last three bits padding.
  IndexedImage image{13, 2, std::vector<std::uint8_t>(26, 0)};
  image.pixels[0] = 1;        // row 0, pixel 0: plane 0
  // Pixel 12 falls in byte 12 / 8 = 1, at bit 7 - 12 % 8 = 3, hence the 0x08 that ends row 0.
  image.pixels[12] = 8;       // row 0, pixel 12: plane 3, byte 1, bit 3
  // Rows lie 13 pixels apart in the image, without the padding their planes get in the payload.
  image.pixels[13 + 8] = 15;  // row 1, pixel 8: every plane, byte 1, bit 7
  image.pixels[13 + 1] = 6;   // row 1, pixel 1: planes 1 and 2, byte 0, bit 6
  std::vector<std::uint8_t> payload;
  std::string error;
  // A limit of 0 words sets no limit: this payload takes 10 words and is accepted.
  ASSERT_TRUE(encode_planar_picture(image, 0, payload, error)) << error;
  const std::vector<std::uint8_t> expected = {
      13,   0,    2,    0,                             // width, height
      0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08,  // row 0: planes 0..3
      0x00, 0x80, 0x40, 0x80, 0x40, 0x80, 0x00, 0x80,  // row 1: planes 0..3
  };
  EXPECT_EQ(payload, expected);
  EXPECT_EQ(planar_picture_bytes(13, 2), expected.size());
  // 50 pixels need 7 bytes per plane row, so 4 + 50 * 4 * 7 = 1404.
  EXPECT_EQ(planar_picture_bytes(50, 50), 1404u);
}

class RoundTrip : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(RoundTrip, EncodeThenDecodeGivesThePictureAsTheGameSeesIt) {
  const auto [w, h] = GetParam();
  // The seed is made from the size, so each size has its own repeatable picture: 13 x 5 uses
  // 13005.
  const IndexedImage image = random_image(w, h, static_cast<std::uint32_t>(w * 1000 + h));
  std::vector<std::uint8_t> file;
  std::string error;
  ASSERT_TRUE(encode_sprite_file(image, 0, file, error)) << error;
  // Asserted rather than expected, since the payload is later cut out from behind the header and a
  // shorter file would put that start past its end.
  ASSERT_EQ(file.size(), kMemoryImageHeaderBytes + planar_picture_bytes(w, h));

  IndexedImage back;
  ASSERT_TRUE(decode_sprite_file(file.data(), file.size(), back, error)) << error;
  EXPECT_EQ(back.width, w);
  EXPECT_EQ(back.height, h);
  EXPECT_EQ(back.pixels, image.pixels);

  const std::vector<std::uint8_t> payload(file.begin() + kMemoryImageHeaderBytes, file.end());
  // The second reading goes through the game's own class, so a mistake shared by the encoder and
  // decoder here, which would cancel out above, still shows.
  const Sprite sprite = as_game_sprite(payload);
  EXPECT_EQ(sprite.width(), w);
  EXPECT_EQ(sprite.height(), h);
  EXPECT_EQ(sprite.pixels(), image.pixels);
}

// The widths fall on both sides of a byte's edge: 8 and 376 fill their last byte, 7 leaves one bit
// over, and 9, 41 and 201 put a single pixel in a new byte.
INSTANTIATE_TEST_SUITE_P(Sizes, RoundTrip,
                         ::testing::Values(std::pair{1, 1}, std::pair{7, 3}, std::pair{8, 8},
                                           std::pair{9, 2}, std::pair{13, 5}, std::pair{41, 41},
                                           std::pair{50, 50}, std::pair{283, 17},
                                           std::pair{376, 122}, std::pair{201, 186}));

TEST(PlanarPicture, FitsItsSlotToTheWord) {
  const IndexedImage tank = random_image(41, 41, 1);  // 4 + 41 * 4 * 6 = 988 bytes, 494 words
  std::vector<std::uint8_t> payload;
  std::string error;
  EXPECT_TRUE(encode_planar_picture(tank, 494, payload, error)) << error;
  // 493 words are 986 bytes, two too few. The message must give both the need and the limit.
  EXPECT_FALSE(encode_planar_picture(tank, 493, payload, error));
  EXPECT_THAT(error, HasSubstr("needs 494 words"));
  EXPECT_THAT(error, HasSubstr("493"));
}

TEST(PlanarPicture, RefusesWhatNoSpriteCanHold) {
  struct Case {
    IndexedImage image;
    const char* message;
  };
  // 16 is the first index that needs a fifth bit. The 3 before it is valid, so the message must
  // point at x 1, y 0.
  IndexedImage bad_colour{2, 1, {3, 16}};
  IndexedImage short_pixels{4, 4, std::vector<std::uint8_t>(15, 0)};
  // The empty pictures hold as many pixels as their sizes ask for, none, so it is the size itself
  // that gets them refused.
  const Case cases[] = {
      {IndexedImage{0, 0, {}}, "empty"},
      {IndexedImage{5, 0, {}}, "empty"},
      {bad_colour, "pixel (1, 0) has colour index 16"},
      {short_pixels, "holds 15 pixels, not 16"},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> payload;
    std::string error;
    EXPECT_FALSE(encode_planar_picture(c.image, 0, payload, error)) << c.message;
    EXPECT_THAT(error, HasSubstr(c.message));
  }
}

TEST(MemoryImage, HeaderIsSignatureSegmentOffsetLength) {
  std::vector<std::uint8_t> file;
  std::string error;
  ASSERT_TRUE(make_memory_image({1, 2, 3}, file, error));
  EXPECT_EQ(file, (std::vector<std::uint8_t>{0xFD, 0, 0, 0, 0, 3, 0, 1, 2, 3}));

  // A length with two different non-zero bytes shows that the low byte comes first.
  std::vector<std::uint8_t> big(0x1234, 7);
  ASSERT_TRUE(make_memory_image(big, file, error));
  EXPECT_EQ(file[5], 0x34);
  EXPECT_EQ(file[6], 0x12);
  EXPECT_EQ(file.size(), 7u + 0x1234);

  // 65536 is one more than the header's two length bytes can express.
  EXPECT_FALSE(make_memory_image(std::vector<std::uint8_t>(65536), file, error));
  EXPECT_THAT(error, HasSubstr("65535"));
}

TEST(MemoryImage, PayloadIgnoresSignatureSegmentOffsetAndTrailingBytes) {
  // Signature 0, a segment and an offset of someone else's, two bytes after the payload.
  const std::vector<std::uint8_t> file = {0x00, 0x00, 0xA0, 0x10, 0x00, 2, 0, 9, 8, 77, 66};
  std::vector<std::uint8_t> payload;
  std::string error;
  ASSERT_TRUE(memory_image_payload(file.data(), file.size(), payload, error)) << error;
  EXPECT_EQ(payload, (std::vector<std::uint8_t>{9, 8}));
}

TEST(MemoryImage, RefusesFilesShorterThanTheyAnnounce) {
  std::vector<std::uint8_t> payload;
  std::string error;
  // Six bytes: the length's high byte is missing, so the length cannot be read at all.
  const std::vector<std::uint8_t> header_only_part = {0xFD, 0, 0, 0, 0, 4};
  EXPECT_FALSE(
      memory_image_payload(header_only_part.data(), header_only_part.size(), payload, error));
  EXPECT_THAT(error, HasSubstr("7-byte"));
  // The header is whole but only three of the four announced bytes follow.
  const std::vector<std::uint8_t> one_short = {0xFD, 0, 0, 0, 0, 4, 0, 1, 2, 3};
  EXPECT_FALSE(memory_image_payload(one_short.data(), one_short.size(), payload, error));
  EXPECT_THAT(error, HasSubstr("announces 4 bytes"));
}

TEST(PlanarPicture, DecodeRefusesDataTooShortForItsPicture) {
  IndexedImage image;
  std::string error;
  // Too short even for the width and height, which take four bytes.
  const std::vector<std::uint8_t> three = {1, 0, 1};
  EXPECT_FALSE(decode_planar_picture(three.data(), three.size(), image, error));
  // 16 x 2 needs 4 + 2 * 4 * 2 = 20 bytes.
  std::vector<std::uint8_t> short_rows = {16, 0, 2, 0};
  // One byte under the need, to test the exact boundary.
  short_rows.resize(19, 0xFF);
  EXPECT_FALSE(decode_planar_picture(short_rows.data(), short_rows.size(), image, error));
  EXPECT_THAT(error, HasSubstr("needs 20 bytes"));
  // A width of 0 needs no plane bytes, so these six bytes are enough and the refusal must come
  // from the empty size.
  const std::vector<std::uint8_t> no_width = {0, 0, 5, 0, 0, 0};
  EXPECT_FALSE(decode_planar_picture(no_width.data(), no_width.size(), image, error));
  EXPECT_THAT(error, HasSubstr("empty"));
}

}  // namespace
}  // namespace qm
