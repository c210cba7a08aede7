/*
 * Checks how a picture array becomes one colour byte per pixel. The array holds width and height
 * in its first two words, then for each row the bytes of four bit planes. Tests build such arrays
 * by helper or by hand, decode them through Sprite, and compare the pixels with the source or with
 * picture_pixel, which reads the array directly.
 */
#include <gtest/gtest.h>

#include <vector>

#include "planar.h"
#include "services/sprite.h"

namespace qm {
namespace {

// Pixels 0 to 3 get 0, 5, 10 and 0; the i / 3 term breaks the steady step of 5, so misplaced
// pixels are likely to show.
std::vector<std::uint8_t> every_colour(int width, int height) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height);
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = static_cast<std::uint8_t>((i * 5 + i / 3) % 16);
  return pixels;
}

TEST(SpriteTest, DecodesThePlanes) {
  // Widths 13, 1, 41 and 50 end inside a byte, so they test the padding at the end of each plane
  // row.
  for (auto [w, h] :
       std::vector<std::pair<int, int>>{{13, 3}, {8, 2}, {1, 1}, {41, 41}, {50, 50}}) {
    auto pixels = every_colour(w, h);
    Sprite sprite(testing::planar_words(w, h, pixels, true));
    EXPECT_EQ(sprite.width(), w);
    EXPECT_EQ(sprite.height(), h);
    EXPECT_EQ(sprite.pixels(), pixels) << w << "x" << h;
  }
}

TEST(SpriteTest, FiftyByFiftyNeeds702Words) {
  // 50 pixels take 7 bytes, times 4 planes and 50 rows is 1400 bytes or 700 words, plus the 2 size
  // words.
  EXPECT_EQ(testing::solid_words(50, 50, 1).size(), 702u);
}

TEST(SpriteTest, PlanesAreBlueGreenRedIntensity) {
  // One pixel: plane bytes for blue and red set only.
  IntArray words(1, 4);
  words.at(1) = 1;          // width
  words.at(2) = 1;          // height
  // Bytes 0 to 3 are the two size words, so bytes 4 to 7 are planes 0 to 3. The top bit is the
  // leftmost pixel; planes 0 and 2 add 1 + 4 = 5.
  words.set_byte(4, 0x80);  // plane 0
  words.set_byte(6, 0x80);  // plane 2
  EXPECT_EQ(picture_pixel(words, 0, 0), 5);
  EXPECT_EQ(Sprite(words).pixels(), std::vector<std::uint8_t>{5});
}

TEST(SpriteTest, PicturePixelReadsTheRule) {
  auto pixels = every_colour(13, 3);
  IntArray words = testing::planar_words(13, 3, pixels, true);
  for (int r = 0; r < 3; ++r)
    for (int j = 0; j < 13; ++j)
      EXPECT_EQ(picture_pixel(words, j, r), pixels[static_cast<std::size_t>(r * 13 + j)]);
}

TEST(SpriteTest, BytesPastTheArrayReadAsZero) {
  IntArray words(1, 3);  // 8 x 4 claimed, but only one plane byte pair present
  words.at(1) = 8;
  words.at(2) = 4;
  // Planes 0 and 1 give colour 1 + 2 = 3 across row 0. The full picture would need 10 words, and
  // the missing bytes count as zero.
  words.at(3) = static_cast<std::int16_t>(0xFFFF);  // planes 0 and 1 of row 0
  Sprite sprite(words);
  ASSERT_EQ(sprite.pixels().size(), 32u);
  for (int j = 0; j < 8; ++j) EXPECT_EQ(sprite.pixels()[static_cast<std::size_t>(j)], 3);
  for (std::size_t i = 8; i < 32; ++i) EXPECT_EQ(sprite.pixels()[i], 0);
  EXPECT_EQ(picture_pixel(words, 7, 3), 0);
}

TEST(SpriteTest, TooLargeForAnyScreenDecodesToNothing) {
  struct Case {
    int width, height;
    bool decoded;
  } cases[] = {{640, 480, true}, {641, 1, false}, {1, 481, false}, {65535, 65535, false}};
  for (const Case& c : cases) {
    IntArray words(1, 2);
    // 65535 is stored as -1 in the signed word, so the size has to be read back as unsigned.
    words.at(1) = static_cast<std::int16_t>(c.width);
    words.at(2) = static_cast<std::int16_t>(c.height);
    Sprite sprite(words);
    EXPECT_EQ(sprite.width(), c.width);
    EXPECT_EQ(sprite.height(), c.height);
    // The claimed size is kept even when nothing is decoded. 640 x 480 is the largest size that
    // still gives pixels, here with no plane bytes present at all.
    EXPECT_EQ(sprite.pixels().size(),
              c.decoded ? static_cast<std::size_t>(c.width) * c.height : 0u);
  }
}

TEST(SpriteTest, DecodeFollowsTheArray) {
  Sprite sprite(testing::solid_words(2, 1, 0));
  sprite.words() = testing::solid_words(3, 2, 9);
  sprite.decode();
  EXPECT_EQ(sprite.width(), 3);
  EXPECT_EQ(sprite.pixels(), std::vector<std::uint8_t>(6, 9));
}

TEST(SpriteTest, EmptyArrayIsAnEmptyPicture) {
  Sprite sprite;
  sprite.decode();
  EXPECT_EQ(sprite.width(), 0);
  EXPECT_TRUE(sprite.pixels().empty());
}

}  // namespace
}  // namespace qm
