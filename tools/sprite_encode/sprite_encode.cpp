/*
 * Converts between pictures of colour indices and sprite files in two layers: the planar picture,
 * and the memory-image header around it. Encoding checks the picture, spreads each pixel's four
 * colour bits over four plane rows and puts the header in front; decoding checks and removes the
 * header, then gathers the bits again. Each step returns false with a message, and the combined
 * functions stop at the first step that fails. The checks come before the output is touched, and
 * the loops after them rely on those checks for their indexing.
 */
#include "sprite_encode/sprite_encode.h"

namespace qm {
namespace {

std::string size_text(int width, int height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

// Rounds up to whole bytes: a width of 8 takes 1 byte, a width of 9 takes 2.
std::size_t plane_row_bytes(int width) {
  return (static_cast<std::size_t>(width) + 7) / 8;
}

}  // namespace

// A 41 x 41 picture has plane rows of 6 bytes, so it takes 4 + 41 * 4 * 6 = 988 bytes.
std::size_t planar_picture_bytes(int width, int height) {
  return 4 + static_cast<std::size_t>(height) * 4 * plane_row_bytes(width);
}

bool encode_planar_picture(const IndexedImage& image, int capacity_words,
                           std::vector<std::uint8_t>& payload, std::string& error) {
  const int w = image.width;
  const int h = image.height;
  if (w < 1 || h < 1) {
    error = "the picture is empty (" + size_text(w, h) + ")";
    return false;
  }
  if (w > 0xFFFF || h > 0xFFFF) {
    error = "a " + size_text(w, h) + " picture does not fit the 16-bit width and height";
    return false;
  }
  // The loops below index pixels by width and height alone, so a shorter vector would be read past
  // its end.
  if (image.pixels.size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h)) {
    error = "the picture holds " + std::to_string(image.pixels.size()) + " pixels, not " +
            std::to_string(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    return false;
  }
  const std::size_t bytes = planar_picture_bytes(w, h);
  // Capacity is counted in 16-bit words: the 988 bytes of a 41 x 41 picture need 494.
  const std::size_t words = (bytes + 1) / 2;
  if (capacity_words > 0 && words > static_cast<std::size_t>(capacity_words)) {
    error = "a " + size_text(w, h) + " picture needs " + std::to_string(words) +
            " words, more than the " + std::to_string(capacity_words) + " of its slot";
    return false;
  }
  // All pixels are checked before payload changes. The position comes from the index: in a picture
  // 5 wide, pixel 17 is reported as (2, 3).
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    if (image.pixels[i] > 15) {
      error = "pixel (" + std::to_string(i % static_cast<std::size_t>(w)) + ", " +
              std::to_string(i / static_cast<std::size_t>(w)) + ") has colour index " +
              std::to_string(image.pixels[i]) + ", outside 0..15";
      return false;
    }
  }
  // The loop below only sets bits, so the bytes must start at zero.
  payload.assign(bytes, 0);
  // Low byte first: a width of 300 is stored as 0x2C, 0x01.
  payload[0] = static_cast<std::uint8_t>(w & 0xFF);
  payload[1] = static_cast<std::uint8_t>(w >> 8);
  payload[2] = static_cast<std::uint8_t>(h & 0xFF);
  payload[3] = static_cast<std::uint8_t>(h >> 8);
  const std::size_t b = plane_row_bytes(w);
  for (int r = 0; r < h; ++r) {
    for (int j = 0; j < w; ++j) {
      const std::uint8_t colour = image.pixels[static_cast<std::size_t>(r) * w + j];
      for (int k = 0; k < 4; ++k) {
        // Bit k of the colour goes to plane k, the leftmost pixel to the highest bit. Colour 5 at
        // column 10 sets 0x20 in the second byte of plane rows 0 and 2.
        if (colour & (1 << k)) {
          const std::size_t at = 4 + (static_cast<std::size_t>(r) * 4 + k) * b + j / 8;
          payload[at] |= static_cast<std::uint8_t>(0x80 >> (j % 8));
        }
      }
    }
  }
  return true;
}

bool decode_planar_picture(const std::uint8_t* payload, std::size_t size, IndexedImage& image,
                           std::string& error) {
  if (size < 4) {
    error = "the picture data holds " + std::to_string(size) +
            " bytes, too few for its width and height";
    return false;
  }
  // The bytes widen to int before the shift, so both sides lie in 0..65535 and are never negative.
  const int w = payload[0] | (payload[1] << 8);
  const int h = payload[2] | (payload[3] << 8);
  if (w < 1 || h < 1) {
    error = "the picture is empty (" + size_text(w, h) + ")";
    return false;
  }
  if (w > kMaxPngSide || h > kMaxPngSide) {
    error = "a " + size_text(w, h) + " picture is larger than any screen";
    return false;
  }
  const std::size_t needed = planar_picture_bytes(w, h);
  // Longer data is accepted and its tail ignored; only a shortage would send the loops past the
  // end.
  if (size < needed) {
    error = "a " + size_text(w, h) + " picture needs " + std::to_string(needed) +
            " bytes of picture data, the file holds " + std::to_string(size);
    return false;
  }
  image.width = w;
  image.height = h;
  image.pixels.assign(static_cast<std::size_t>(w) * h, 0);
  const std::size_t b = plane_row_bytes(w);
  for (int r = 0; r < h; ++r) {
    for (int j = 0; j < w; ++j) {
      int colour = 0;
      for (int k = 0; k < 4; ++k) {
        const std::uint8_t byte = payload[4 + (static_cast<std::size_t>(r) * 4 + k) * b + j / 8];
        // Reverses the encoder's bit order: 0x20 in the second byte of planes 0 and 2 gives colour
        // 1 + 4 = 5 at column 10.
        if (byte & (0x80 >> (j % 8))) colour |= 1 << k;
      }
      image.pixels[static_cast<std::size_t>(r) * w + j] = static_cast<std::uint8_t>(colour);
    }
  }
  return true;
}

bool make_memory_image(const std::vector<std::uint8_t>& payload, std::vector<std::uint8_t>& file,
                       std::string& error) {
  if (payload.size() > 0xFFFF) {
    error = "the data is " + std::to_string(payload.size()) +
            " bytes long, more than a memory image can hold (65535)";
    return false;
  }
  // The size check above makes this narrowing exact. A 988-byte payload stores its length as 0xDC,
  // 0x03, and the file is 995 bytes long.
  const auto length = static_cast<std::uint16_t>(payload.size());
  file.clear();
  file.reserve(kMemoryImageHeaderBytes + payload.size());
  file.push_back(kMemoryImageSignature);
  file.insert(file.end(), {0, 0, 0, 0});  // segment and offset: meaningless outside the game
  file.push_back(static_cast<std::uint8_t>(length & 0xFF));
  file.push_back(static_cast<std::uint8_t>(length >> 8));
  file.insert(file.end(), payload.begin(), payload.end());
  return true;
}

bool memory_image_payload(const std::uint8_t* file, std::size_t size,
                          std::vector<std::uint8_t>& payload, std::string& error) {
  if (size < kMemoryImageHeaderBytes) {
    error = "the file is " + std::to_string(size) +
            " bytes long, shorter than the 7-byte memory-image header";
    return false;
  }
  const std::size_t length = file[5] | (file[6] << 8);
  // The subtraction cannot wrap, because a size below the header's 7 bytes has already been
  // refused.
  if (size - kMemoryImageHeaderBytes < length) {
    error = "the header announces " + std::to_string(length) + " bytes of data, the file holds " +
            std::to_string(size - kMemoryImageHeaderBytes);
    return false;
  }
  payload.assign(file + kMemoryImageHeaderBytes, file + kMemoryImageHeaderBytes + length);
  return true;
}

bool encode_sprite_file(const IndexedImage& image, int capacity_words,
                        std::vector<std::uint8_t>& file, std::string& error) {
  std::vector<std::uint8_t> payload;
  return encode_planar_picture(image, capacity_words, payload, error) &&
         make_memory_image(payload, file, error);
}

bool decode_sprite_file(const std::uint8_t* file, std::size_t size, IndexedImage& image,
                        std::string& error) {
  std::vector<std::uint8_t> payload;
  return memory_image_payload(file, size, payload, error) &&
         decode_planar_picture(payload.data(), payload.size(), image, error);
}

}  // namespace qm
