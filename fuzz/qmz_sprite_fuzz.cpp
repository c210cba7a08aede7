// `qmz sprite encode` on any PNG bytes: a picture that decodes is encoded for a cell slot, a
// tank slot and the largest slot; each sprite file made must decode back to the picture, and
// must load through the game's memory-image loader into the slot and show the same pixels.
#include <string>

#include "game/sprite_catalogue.h"
#include "harness.h"
#include "services/files.h"
#include "services/indexed_png.h"
#include "services/sprite.h"
#include "sprite_encode/sprite_encode.h"

namespace qm::fuzz {
namespace {

// Takes a PNG through two round trips and compares the pictures by size and pixels. The entry
// point decodes the input once, then check_encoding turns that picture into a sprite file for each
// slot capacity and reads it back twice, by the sprite decoder and by the game's own loader. Last,
// the picture is written as a PNG again and decoded once more.
bool same_image(const IndexedImage& a, const IndexedImage& b) {
  return a.width == b.width && a.height == b.height && a.pixels == b.pixels;
}

void check_encoding(const IndexedImage& image, int capacity) {
  Bytes file;
  // Starts empty, so text found after a refusal can only have come from the encoder.
  std::string error;
  const std::size_t payload = planar_picture_bytes(image.width, image.height);
  // Works out the expected answer apart from the encoder. The capacity counts two-byte elements,
  // so 100 of them take a payload of up to 200 bytes; the payload must also stay within 0xFFFF, as
  // the file header holds its length in 16 bits.
  const bool fits = image.width > 0 && image.height > 0 &&
                    payload <= static_cast<std::size_t>(capacity) * 2 && payload <= 0xFFFF;
  const bool encoded = encode_sprite_file(image, capacity, file, error);
  fuzz_check(encoded == fits, "a picture encoded that does not fit its slot, or was refused");
  if (!encoded) {
    fuzz_check(!error.empty(), "a picture refused without a message");
    return;
  }
  fuzz_check(file.size() == kMemoryImageHeaderBytes + payload, "a sprite file of the wrong size");

  IndexedImage back;
  fuzz_check(decode_sprite_file(file.data(), file.size(), back, error),
             "a sprite file made by the encoder does not decode");
  fuzz_check(same_image(back, image), "a sprite file decodes to another picture");

  MemoryHostFiles host;
  host.put("picture.001", file);
  Files files(host);
  IntArray words = allocate_int_array(1, capacity);
  // A refused load throws, and nothing here catches it, so the run fails at this point.
  files.load_memory_image("picture.001", words);
  const Sprite sprite(std::move(words));
  fuzz_check(sprite.width() == image.width && sprite.height() == image.height,
             "the game reads another size from the sprite file");
  // A larger picture that still fits its slot has only its size compared on the game's side.
  if (image.width <= 640 && image.height <= 480) {
    fuzz_check(sprite.pixels() == image.pixels, "the game sees other pixels in the sprite file");
  }
}

}  // namespace
}  // namespace qm::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qm;
  using namespace qm::fuzz;
  IndexedImage image;
  std::string error;
  if (!decode_indexed_png(data, size, image, error)) {
    fuzz_check(!error.empty(), "a PNG refused without a message");
    return 0;
  }
  fuzz_check(image.width > 0 && image.height > 0 && image.width <= kMaxPngSide &&
                 image.height <= kMaxPngSide,
             "a PNG decoded to a size out of range");
  fuzz_check(image.pixels.size() == static_cast<std::size_t>(image.width) * image.height,
             "a PNG decoded to the wrong number of pixels");
  for (std::uint8_t pixel : image.pixels) fuzz_check(pixel < 16, "a colour index above 15");

  // One picture may fit some of these slots and not others, so both outcomes of check_encoding can
  // come from a single input.
  for (int capacity : {slot_info(SpriteId::Key01).capacity, slot_info(SpriteId::Tankn).capacity,
                       slot_info(SpriteId::Title2).capacity}) {
    check_encoding(image, capacity);
  }

  Bytes png;
  fuzz_check(encode_indexed_png(image, png, error), "a decoded picture does not encode as PNG");
  IndexedImage again;
  fuzz_check(decode_indexed_png(png.data(), png.size(), again, error),
             "a PNG written by the encoder does not decode");
  // Compares pictures, not PNG bytes, as the encoder need not repeat the input's own packing.
  fuzz_check(same_image(again, image), "a PNG round trip changed the picture");
  return 0;
}
