// qm_make_icons: the desktop icons, made at build time from one of the game's own pictures.
// Black is the picture's background, so it becomes transparent; each size is a box-filtered
// resampling of the whole picture into a square.
#include <zlib.h>
#include <cmath>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "services/indexed_png.h"
#include "services/palette.h"

namespace {

namespace fs = std::filesystem;

struct Rgba {
  double r = 0, g = 0, b = 0, a = 0;
};

std::vector<std::uint8_t> resample(const qm::IndexedImage& in, int size) {
  const int side = std::max(in.width, in.height);
  const int left = (side - in.width) / 2;
  const int top = (side - in.height) / 2;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(size) * size * 4, 0);
  // Each output pixel covers side/size source pixels; sampled on a fine grid.
  constexpr int kSamples = 8;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      Rgba sum;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const int px = static_cast<int>((x + (sx + 0.5) / kSamples) * side / size) - left;
          const int py = static_cast<int>((y + (sy + 0.5) / kSamples) * side / size) - top;
          if (px < 0 || py < 0 || px >= in.width || py >= in.height) continue;
          const std::uint8_t index = in.pixels[static_cast<std::size_t>(py) * in.width + px];
          if (index == 0) continue;
          const qm::Rgb colour = qm::kPalette[index];
          sum.r += colour.r;
          sum.g += colour.g;
          sum.b += colour.b;
          sum.a += 1;
        }
      }
      std::uint8_t* pixel = &out[(static_cast<std::size_t>(y) * size + x) * 4];
      if (sum.a == 0) continue;
      pixel[0] = static_cast<std::uint8_t>(std::lround(sum.r / sum.a));
      pixel[1] = static_cast<std::uint8_t>(std::lround(sum.g / sum.a));
      pixel[2] = static_cast<std::uint8_t>(std::lround(sum.b / sum.a));
      pixel[3] = static_cast<std::uint8_t>(std::lround(255 * sum.a / (kSamples * kSamples)));
    }
  }
  return out;
}

void put_be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void put_chunk(std::vector<std::uint8_t>& out, const char* type,
               const std::vector<std::uint8_t>& data) {
  put_be32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put_be32(out, static_cast<std::uint32_t>(
                    crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

// An 8-bit RGBA PNG; the game's PNG code writes indexed pictures only.
bool write_rgba_png(const fs::path& path, int size, const std::vector<std::uint8_t>& pixels) {
  std::vector<std::uint8_t> rows;
  for (int y = 0; y < size; ++y) {
    rows.push_back(0);  // no filter
    const auto* row = pixels.data() + static_cast<std::size_t>(y) * size * 4;
    rows.insert(rows.end(), row, row + static_cast<std::size_t>(size) * 4);
  }
  uLongf packed_size = compressBound(static_cast<uLong>(rows.size()));
  std::vector<std::uint8_t> packed(packed_size);
  if (compress2(packed.data(), &packed_size, rows.data(), static_cast<uLong>(rows.size()), 9) !=
      Z_OK)
    return false;
  packed.resize(packed_size);

  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  put_be32(header, static_cast<std::uint32_t>(size));
  put_be32(header, static_cast<std::uint32_t>(size));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter, no interlace
  put_chunk(png, "IHDR", header);
  put_chunk(png, "IDAT", packed);
  put_chunk(png, "IEND", {});
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || std::string(argv[1]) == "--help") {
    std::cerr << "usage: qm_make_icons PICTURE.png OUT_DIR SIZE...\n"
                 "writes OUT_DIR/SIZExSIZE/apps/quellmarsh.png for each size\n";
    return argc < 4 ? 2 : 0;
  }
  qm::IndexedImage picture;
  std::string error;
  if (!qm::read_indexed_png(argv[1], picture, error)) {
    std::cerr << "qm_make_icons: " << error << '\n';
    return 1;
  }
  for (int i = 3; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    if (size < 1 || size > 1024) {
      std::cerr << "qm_make_icons: bad size " << argv[i] << '\n';
      return 2;
    }
    const std::string name = std::to_string(size) + "x" + std::to_string(size);
    const fs::path folder = fs::path(argv[2]) / name / "apps";
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !write_rgba_png(folder / "quellmarsh.png", size, resample(picture, size))) {
      std::cerr << "qm_make_icons: cannot write " << (folder / "quellmarsh.png").string() << '\n';
      return 1;
    }
  }
  return 0;
}
