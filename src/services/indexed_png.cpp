#include "services/indexed_png.h"

#include <png.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include "services/palette.h"
#include "services/whole_file.h"

namespace qm {
namespace {

// libpng reports failures by longjmp; these frames hold no C++ objects that need unwinding.
struct PngIo {
  // Reading uses data, size and position, where position never passes size; writing uses only out.
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t position = 0;
  std::vector<std::uint8_t>* out = nullptr;
  // Filled by on_error before it jumps, and read by the caller once read_header, read_body or
  // write_body has returned false.
  char message[256] = "";
  int palette_size = -1;  // a palette image's entries; -1 for other images
};

// libpng gives an index past a palette's end the colour black, which is one of ours. Past
// the end each index i gets the colour (i, 1, 2) instead, which none of ours has, so such a
// pixel is found and named.
constexpr png_byte kPastPaletteGreen = 1;
constexpr png_byte kPastPaletteBlue = 2;

// Pads a short palette to the full range of its bit depth. A 4-bit image with 5 entries has 16
// possible indices, so 5 to 15 become (5, 1, 2) to (15, 1, 2). The file's own count goes into
// palette_size, since the palette libpng holds afterwards no longer tells it.
void mark_past_palette(png_structp png, png_infop info) {
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE) return;
  png_colorp palette = nullptr;
  int entries = 0;
  if (!png_get_PLTE(png, info, &palette, &entries)) entries = 0;
  auto* io = static_cast<PngIo*>(png_get_io_ptr(png));
  io->palette_size = entries;
  const int indices = 1 << png_get_bit_depth(png, info);
  if (entries >= indices) return;
  png_color marked[256];  // an array, as libpng may jump out of this frame
  for (int i = 0; i < indices; ++i) {
    marked[i] = i < entries
                    ? palette[i]
                    : png_color{static_cast<png_byte>(i), kPastPaletteGreen, kPastPaletteBlue};
  }
  png_set_PLTE(png, info, marked, indices);
}

// Does not return: control lands in the setjmp of whichever of read_header, read_body or
// write_body is running. The text is copied first, cut to 255 characters if longer.
void on_error(png_structp png, png_const_charp message) {
  auto* io = static_cast<PngIo*>(png_get_error_ptr(png));
  std::snprintf(io->message, sizeof io->message, "%s", message);
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// png_error jumps away, so the copy is reached only when count bytes remain. The test subtracts
// rather than adds, so a large count cannot overflow it.
void on_read(png_structp png, png_bytep target, png_size_t count) {
  auto* io = static_cast<PngIo*>(png_get_io_ptr(png));
  if (io->size - io->position < count) png_error(png, "the data ends early");
  std::memcpy(target, io->data + io->position, count);
  io->position += count;
}

void on_write(png_structp png, png_bytep data, png_size_t count) {
  auto* io = static_cast<PngIo*>(png_get_io_ptr(png));
  // The failure is only noted inside the handler and raised after it: png_error leaves by longjmp,
  // which must not jump out of a catch block. The exception itself must not travel through
  // libpng's C frames either.
  bool failed = false;
  try {
    io->out->insert(io->out->end(), data, data + count);
  } catch (const std::bad_alloc&) {
    failed = true;
  }
  if (failed) png_error(png, "out of memory");
}

void on_flush(png_structp) {}

// Reads the header and asks for every format as 16-bit RGBA.
bool read_header(png_structp png, png_infop info) {
  // Returns 0 when set and nonzero when on_error jumps back here. The jump target is good only
  // while this frame lives, so each group of libpng calls sets its own.
  if (setjmp(png_jmpbuf(png))) return false;
  // Must precede png_read_info to apply to the header. The tighter kMaxPngSide is tested later in
  // decode_indexed_png, with a message of its own.
  png_set_user_limits(png, 1u << 16, 1u << 16);
  png_read_info(png, info);
  // Needs the palette png_read_info has read, and must run before png_read_update_info, after
  // which the colour type is reported as RGBA and not as a palette.
  mark_past_palette(png, info);
  png_set_expand(png);
  // An 8-bit value is widened by repeating its byte, 0x55 to 0x5555. The decoder relies on this to
  // tell true 8-bit colours from finer ones.
  png_set_expand_16(png);
  png_set_gray_to_rgb(png);
  // Fills in alpha only where the image has none, so real transparency survives to be refused by
  // the decoder.
  png_set_add_alpha(png, 0xFFFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  return true;
}

bool read_body(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  // Reads on to the end chunk, so a file that breaks off after its last row is still refused.
  png_read_end(png, nullptr);
  return true;
}

bool write_body(png_structp png, png_infop info, const IndexedImage& image, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  // At 8 bits a pixel takes one byte, so the image's rows go to libpng as they are, without
  // packing.
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
               static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[kColourCount];
  for (int i = 0; i < kColourCount; ++i) {
    const Rgb& c = kPalette[static_cast<std::size_t>(i)];
    palette[i] = png_color{c.r, c.g, c.b};
  }
  png_set_PLTE(png, info, palette, kColourCount);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return true;
}

std::string at(int x, int y) {
  // Built by appending: gcc 12 warns falsely (-Wrestrict) on "(" + std::string at -O3.
  std::string text = "(";
  text += std::to_string(x);
  text += ", ";
  text += std::to_string(y);
  text += ")";
  return text;
}

}  // namespace

bool encode_indexed_png(const IndexedImage& image, std::vector<std::uint8_t>& png_bytes,
                        std::string& error) {
  if (image.width < 1 || image.height < 1 || image.width > kMaxPngSide ||
      image.height > kMaxPngSide) {
    error = "image size " + std::to_string(image.width) + " x " + std::to_string(image.height) +
            " is not from 1 x 1 to " + std::to_string(kMaxPngSide) + " x " +
            std::to_string(kMaxPngSide);
    return false;
  }
  const auto width = static_cast<std::size_t>(image.width);
  // The row pointers below are worked out from width and height alone, so a shorter vector would
  // be read past its end.
  if (image.pixels.size() != width * static_cast<std::size_t>(image.height)) {
    error = "image holds " + std::to_string(image.pixels.size()) + " pixels, not " +
            std::to_string(width * static_cast<std::size_t>(image.height));
    return false;
  }
  // With a width of 320, a bad value at i = 645 is reported as pixel (5, 2).
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    if (image.pixels[i] >= kColourCount) {
      error = "pixel " + at(static_cast<int>(i % width), static_cast<int>(i / width)) + " holds " +
              std::to_string(image.pixels[i]) + ", not a colour index 0..15";
      return false;
    }
  }

  PngIo io;
  std::vector<std::uint8_t> out;
  io.out = &out;
  std::vector<png_bytep> rows(static_cast<std::size_t>(image.height));
  for (std::size_t y = 0; y < rows.size(); ++y) {
    // libpng's row type is not const, but writing only reads from the rows.
    rows[y] = const_cast<png_bytep>(image.pixels.data() + y * width);
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &io, on_error, on_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    error = "out of memory";
    return false;
  }
  png_set_write_fn(png, &io, on_write, on_flush);
  const bool ok = write_body(png, info, image, rows.data());
  // Freed on success and failure alike; the message stays readable because it lives in io.
  png_destroy_write_struct(&png, &info);
  if (!ok) {
    error = std::string("PNG error: ") + io.message;
    return false;
  }
  png_bytes = std::move(out);
  return true;
}

namespace {

// libpng takes memory for a chunk as its length says before it reads the chunk (a warning is
// all it gives when the length is past its limit), so a few bytes that claim a long chunk
// would have it ask for up to 2 GB. Every chunk must lie within the bytes at hand.
bool chunks_fit(const std::uint8_t* data, std::size_t size, std::string& error) {
  // Starts after the 8-byte signature, which the caller has already checked is there. A chunk
  // takes 12 bytes besides its data: length, type and checksum. With 40 bytes in all, a first
  // chunk of length 13 moves the position from 8 to 33; the 7 bytes left cannot hold another chunk
  // header, so the loop ends and on_read reports the early end.
  std::size_t at = 8;
  while (size - at >= 8) {
    const std::uint32_t length = static_cast<std::uint32_t>(data[at]) << 24 |
                                 static_cast<std::uint32_t>(data[at + 1]) << 16 |
                                 static_cast<std::uint32_t>(data[at + 2]) << 8 | data[at + 3];
    const std::uint8_t* type = data + at + 4;
    // Compared in two steps by subtraction, so a length near 4 GB cannot wrap around. The second
    // part asks for the 4 checksum bytes after the data.
    if (length > size - at - 8 || size - at - 8 - length < 4) {
      std::string name = "a";
      // The type is quoted only when it is all letters, which keeps stray bytes out of the
      // message.
      if (std::all_of(type, type + 4, [](std::uint8_t c) { return std::isalpha(c) != 0; }))
        name = "the " + std::string(type, type + 4);
      error = "bad PNG: " + name + " chunk is longer than the file";
      return false;
    }
    at += 12 + length;
    if (std::memcmp(type, "IEND", 4) == 0) break;
  }
  return true;
}

// The 16-bit RGBA rows as colour indices of the palette: each pixel opaque, each channel a
// byte written twice, and an index past the PNG's own palette (marked by read_header)
// refused.
bool colour_indices(const std::vector<png_bytep>& rows, png_uint_32 width, png_uint_32 height,
                    int palette_size, IndexedImage& image, std::string& error) {
  IndexedImage result;
  result.width = static_cast<int>(width);
  result.height = static_cast<int>(height);
  result.pixels.resize(static_cast<std::size_t>(width) * height);
  for (std::size_t y = 0; y < height; ++y) {
    const png_byte* p = rows[y];
    for (std::size_t x = 0; x < width; ++x, p += 8) {
      const int px = static_cast<int>(x);
      const int py = static_cast<int>(y);
      if (p[6] != 0xFF || p[7] != 0xFF) {
        error = "pixel " + at(px, py) + " is not opaque; pictures have no transparency";
        return false;
      }
      if (p[0] != p[1] || p[2] != p[3] || p[4] != p[5]) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%02X%02X%02X%02X%02X%02X", p[0], p[1], p[2], p[3], p[4],
                      p[5]);
        error = "pixel " + at(px, py) + " has the 16-bit colour #" + hex +
                ", which is not one of the 16 colours";
        return false;
      }
      if (palette_size >= 0 && p[2] == kPastPaletteGreen && p[4] == kPastPaletteBlue &&
          p[0] >= palette_size) {
        error = "pixel " + at(px, py) + " holds the index " + std::to_string(p[0]) +
                ", past the end of the PNG's palette of " + std::to_string(palette_size) +
                " colours";
        return false;
      }
      const Rgb colour{p[0], p[2], p[4]};
      const int index = palette_index(colour);
      if (index < 0) {
        error = "pixel " + at(px, py) + " has the colour " + rgb_hex(colour) +
                ", which is not one of the 16 colours";
        return false;
      }
      result.pixels[y * width + x] = static_cast<std::uint8_t>(index);
    }
  }
  image = std::move(result);
  return true;
}

}  // namespace

bool decode_indexed_png(const std::uint8_t* data, std::size_t size, IndexedImage& image,
                        std::string& error) {
  if (size < 8 || png_sig_cmp(data, 0, 8) != 0) {
    error = "not a PNG file";
    return false;
  }
  if (!chunks_fit(data, size, error)) return false;
  PngIo io;
  io.data = data;
  io.size = size;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &io, on_error, on_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    error = "out of memory";
    return false;
  }
  png_set_read_fn(png, &io, on_read);

  struct Cleanup {
    png_structp& png;
    png_infop& info;
    ~Cleanup() { png_destroy_read_struct(&png, &info, nullptr); }
  } cleanup{png, info};

  if (!read_header(png, info)) {
    error = std::string("bad PNG: ") + io.message;
    return false;
  }
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  if (width > static_cast<png_uint_32>(kMaxPngSide) ||
      height > static_cast<png_uint_32>(kMaxPngSide)) {
    error = "image size " + std::to_string(width) + " x " + std::to_string(height) +
            " is larger than " + std::to_string(kMaxPngSide) + " x " + std::to_string(kMaxPngSide);
    return false;
  }
  const std::size_t row_bytes = png_get_rowbytes(png, info);
  if (row_bytes != static_cast<std::size_t>(width) * 8) {
    error = "unexpected PNG layout";
    return false;
  }
  std::vector<png_byte> buffer(row_bytes * height);
  std::vector<png_bytep> rows(height);
  for (std::size_t y = 0; y < height; ++y) rows[y] = buffer.data() + y * row_bytes;
  if (!read_body(png, rows.data())) {
    error = std::string("bad PNG: ") + io.message;
    return false;
  }

  return colour_indices(rows, width, height, io.palette_size, image, error);
}

// The picture is encoded in full before the path is touched, so one that cannot be encoded leaves
// an existing file alone.
bool write_indexed_png(const std::string& path, const IndexedImage& image, std::string& error) {
  std::vector<std::uint8_t> bytes;
  if (!encode_indexed_png(image, bytes, error)) {
    error = path + ": " + error;
    return false;
  }
  return write_whole_file(path, bytes.data(), bytes.size(), error);
}

// Only decoding errors get the path put in front here; those of read_whole_file are passed on as
// they come.
bool read_indexed_png(const std::string& path, IndexedImage& image, std::string& error) {
  std::vector<std::uint8_t> bytes;
  if (!read_whole_file(path, kMaxPngFileBytes, bytes, error)) return false;
  if (!decode_indexed_png(bytes.data(), bytes.size(), image, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

}  // namespace qm
