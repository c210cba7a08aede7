// Pictures of colour indices into sprite files and back: the planar picture layout inside a
// memory-image file. Bad input gives false and a message, never a crash, so tools and
// fuzzers can call these with any bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "services/indexed_png.h"

namespace qm {

inline constexpr std::size_t kMemoryImageHeaderBytes = 7;
inline constexpr std::uint8_t kMemoryImageSignature = 0xFD;

// Bytes a w x h picture takes in its array: 4 + h * 4 * ceil(w / 8).
std::size_t planar_picture_bytes(int width, int height);

// The byte image of a sprite array holding the picture: width, height, then for each pixel
// row the four plane rows. Refuses an empty picture, a colour index above 15, and a picture
// that needs more than capacity_words 16-bit words (a capacity of 0 means no limit).
bool encode_planar_picture(const IndexedImage& image, int capacity_words,
                           std::vector<std::uint8_t>& payload, std::string& error);

// The inverse: reads width, height and rows from the start of a byte image. Refuses a
// payload shorter than the picture its width and height announce.
bool decode_planar_picture(const std::uint8_t* payload, std::size_t size, IndexedImage& image,
                           std::string& error);

// A memory-image file: signature, segment 0, offset 0, the payload's length, the payload.
// Refuses a payload longer than the 16-bit length field can say.
bool make_memory_image(const std::vector<std::uint8_t>& payload, std::vector<std::uint8_t>& file,
                       std::string& error);

// The payload of a memory-image file; the signature, segment and offset are not examined,
// bytes after the payload are ignored.
bool memory_image_payload(const std::uint8_t* file, std::size_t size,
                          std::vector<std::uint8_t>& payload, std::string& error);

// The two steps together, as `qmz sprite encode` and `qmz sprite decode` need them.
bool encode_sprite_file(const IndexedImage& image, int capacity_words,
                        std::vector<std::uint8_t>& file, std::string& error);
bool decode_sprite_file(const std::uint8_t* file, std::size_t size, IndexedImage& image,
                        std::string& error);

}  // namespace qm
