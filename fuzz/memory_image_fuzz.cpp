// A memory-image file of any bytes, loaded into a picture slot and into the orb table, the
// loaded picture put at several places in every action, and the game started with the file
// in the slot's place.
//
// Input: slot (1 byte, mod 28), screen mode and action (1 byte), x and y (2 bytes each,
// signed little-endian), then the file.
#include <cstring>
#include <string>
#include <vector>

#include "harness.h"
#include "services/files.h"
#include "shell/start_up.h"

namespace qm::fuzz {
namespace {

constexpr std::size_t kHeader = 7;
constexpr std::size_t kPrefix = 6;

// The bytes of the array before loading, so what the load leaves alone can be told apart.
std::uint8_t pattern_byte(std::size_t n) {
  return static_cast<std::uint8_t>(n * 7 + 3);
}

IntArray patterned_array(int words) {
  IntArray array = allocate_int_array(1, words);
  for (std::size_t n = 0; n < array.byte_size(); ++n) array.set_byte(n, pattern_byte(n));
  return array;
}

// Loads file into an array of words elements and checks the outcome against the container's
// rules: a short header or payload is 54, a payload longer than the array is refused whole,
// anything else loads exactly length bytes from the first and leaves the rest as it was.
IntArray check_load(const Bytes& file, int words) {
  MemoryHostFiles host;
  host.put("image.001", file);
  Files files(host);
  IntArray array = patterned_array(words);
  int error = 0;
  try {
    files.load_memory_image("image.001", array);
  } catch (const RunTimeError& failure) {
    error = failure.number;
  }
  const std::size_t length = file.size() >= kHeader ? (file[5] | (file[6] << 8)) : 0;
  const bool whole = file.size() >= kHeader && file.size() >= kHeader + length;
  if (file.size() < kHeader || length > array.byte_size()) {
    fuzz_check(error == err::bad_file_mode, "short header or oversized payload not refused");
    for (std::size_t n = 0; n < array.byte_size(); ++n)
      fuzz_check(array.byte(n) == pattern_byte(n), "a refused load changed the array");
    return array;
  }
  if (!whole) {
    fuzz_check(error == err::bad_file_mode, "short payload not refused with Bad file mode");
    return array;
  }
  fuzz_check(error == 0, "a whole image failed to load");
  for (std::size_t n = 0; n < array.byte_size(); ++n) {
    const std::uint8_t want = n < length ? file[kHeader + n] : pattern_byte(n);
    fuzz_check(array.byte(n) == want, "loaded bytes differ from the file, or past its length");
  }
  return array;
}

std::uint8_t combine(int action, std::uint8_t old, std::uint8_t pic) {
  switch (action) {
    case 0:
      return static_cast<std::uint8_t>(old | pic);
    case 3:
      return pic;
    default:
      return static_cast<std::uint8_t>(old ^ pic);
  }
}

// Puts the picture at (x, y) and checks: refused with 5 and nothing drawn when any part lies
// off the screen, else exactly its rectangle combined with the picture's pixels.
void check_put(Screen& screen, const Sprite& sprite, int x, int y, int action) {
  const Raster& raster = screen.raster();
  const std::vector<std::uint8_t> before = raster.pixels;
  const long w = sprite.width(), h = sprite.height();
  const bool fits =
      x >= 0 && y >= 0 && x + w - 1 <= raster.width - 1 && y + h - 1 <= raster.height - 1;
  int error = 0;
  try {
    screen.put_sprite(x, y, sprite, static_cast<SpriteAction>(action));
  } catch (const RunTimeError& failure) {
    error = failure.number;
  }
  if (!fits) {
    fuzz_check(error == err::illegal_function_call, "a picture off the screen was not refused");
    fuzz_check(raster.pixels == before, "a refused put drew something");
    return;
  }
  fuzz_check(error == 0, "a picture on the screen was refused");
  for (int r = 0; r < raster.height; ++r) {
    const std::uint8_t* now = raster.row(r);
    const std::uint8_t* old = before.data() + static_cast<std::size_t>(r) * raster.width;
    if (r < y || r >= y + h) {
      fuzz_check(std::memcmp(now, old, static_cast<std::size_t>(raster.width)) == 0,
                 "a put drew outside its rows");
      continue;
    }
    const auto left = static_cast<std::size_t>(x);
    const auto right = static_cast<std::size_t>(x + w);
    fuzz_check(std::memcmp(now, old, left) == 0 &&
                   std::memcmp(now + right, old + right, raster.width - right) == 0,
               "a put drew outside its columns");
    for (int j = x; j < x + w; ++j) {
      const auto pic = static_cast<std::uint8_t>(picture_pixel(sprite.words(), j - x, r - y));
      fuzz_check(now[j] == combine(action, old[j], pic), "a put drew a pixel wrong");
    }
  }
}

void check_puts(const IntArray& words, int mode, int action, int fuzz_x, int fuzz_y) {
  Screen screen;
  screen.set_screen_mode(mode);
  // Stripes of every colour, so Or and Xor have something to combine with.
  for (int band = 0; band < 16; ++band) screen.fill_box(0, band * 30, 639, band * 30 + 29, band);
  const Sprite sprite(words);
  const int width = screen.raster().width, height = screen.raster().height;
  const int w = sprite.width(), h = sprite.height();
  const int places[][2] = {
      {0, 0},  {width - w, height - h}, {width - w + 1, 0}, {0, height - h + 1}, {-1, 0},
      {0, -1}, {width / 2, height / 2}, {590, 430},         {fuzz_x, fuzz_y},
  };
  for (const auto& place : places) check_put(screen, sprite, place[0], place[1], action);
}

// The whole start-up with the file in the slot's place: title, menu "1", the first room and
// a few passes. Whatever the file holds, the run ends, by the game or by its fatal report.
void run_game(const Bytes& file, const SpriteSlotInfo& slot) {
  FuzzWorld world;
  world.files.put(std::string(slot.file_name), file);
  world.platform.press("1");
  world.platform.press(" ");
  world.platform.last_pass = 3;
  world.run([&] { start_up(world.game); });
}

}  // namespace
}  // namespace qm::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qm;
  using namespace qm::fuzz;
  if (size < kPrefix) return 0;
  const SpriteSlotInfo& slot = sprite_slots()[data[0] % kSpriteCount];
  static constexpr int kModes[] = {12, 9, 7, 12};
  static constexpr int kActions[] = {0, 3, 4, 3};
  const int mode = kModes[data[1] & 3];
  const int action = kActions[(data[1] >> 2) & 3];
  const int x = static_cast<std::int16_t>(data[2] | (data[3] << 8));
  const int y = static_cast<std::int16_t>(data[4] | (data[5] << 8));
  const Bytes file(data + kPrefix, data + size);

  const IntArray picture = check_load(file, slot.capacity);
  check_load(file, kRobostatEntries);
  check_puts(picture, mode, action, x, y);
  run_game(file, slot);
  return 0;
}
