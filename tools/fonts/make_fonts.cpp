// Build-time generator of the text glyphs: reads two gzip-compressed console fonts (8 x 16 and
// 8 x 14, PSF1 or PSF2 with a unicode table), maps printable ASCII through the table and writes
// a C++ source with the 8 x 16, 8 x 14 and an 8 x 8 set derived from the 8 x 16 glyphs.
//
// usage: qm_make_fonts FONT16.psf.gz FONT14.psf.gz OUT.cpp

#include <zlib.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kFirst = 32;
constexpr int kLast = 126;
constexpr int kCount = kLast - kFirst + 1;

using Glyph = std::vector<std::uint8_t>;

std::vector<std::uint8_t> read_gzip(const std::string& path) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) throw std::runtime_error("cannot open " + path);
  std::vector<std::uint8_t> data;
  std::array<std::uint8_t, 8192> chunk{};
  for (;;) {
    int got = gzread(file, chunk.data(), static_cast<unsigned>(chunk.size()));
    if (got < 0) {
      gzclose(file);
      throw std::runtime_error("cannot decompress " + path);
    }
    if (got == 0) break;
    data.insert(data.end(), chunk.begin(), chunk.begin() + got);
  }
  gzclose(file);
  return data;
}

std::uint32_t le32(const std::vector<std::uint8_t>& d, std::size_t at) {
  return d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) |
         (static_cast<std::uint32_t>(d[at + 3]) << 24);
}

// Decodes one UTF-8 sequence at d[at], advancing at.
std::uint32_t next_utf8(const std::vector<std::uint8_t>& d, std::size_t& at, std::size_t end) {
  std::uint8_t lead = d[at++];
  int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
  std::uint32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
  for (int i = 0; i < extra && at < end; ++i) cp = (cp << 6) | (d[at++] & 0x3F);
  return cp;
}

// The glyph rows of printable ASCII, in order, from a PSF1 or PSF2 font of 8-pixel-wide glyphs.
std::vector<Glyph> ascii_glyphs(const std::string& path, int expected_height) {
  std::vector<std::uint8_t> d = read_gzip(path);
  std::size_t glyph_count = 0, glyph_size = 0, table_at = 0, glyphs_at = 0;
  int height = 0, width = 0;
  bool has_table = false, psf2 = false;
  if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
    glyph_count = (d[2] & 1) ? 512 : 256;
    has_table = (d[2] & 2) != 0;
    height = d[3];
    width = 8;
    glyph_size = static_cast<std::size_t>(height);
    glyphs_at = 4;
  } else if (d.size() >= 32 && le32(d, 0) == 0x864AB572u) {
    psf2 = true;
    glyphs_at = le32(d, 8);
    has_table = (le32(d, 12) & 1) != 0;
    glyph_count = le32(d, 16);
    glyph_size = le32(d, 20);
    height = static_cast<int>(le32(d, 24));
    width = static_cast<int>(le32(d, 28));
  } else {
    throw std::runtime_error(path + " is no PSF font");
  }
  if (width != 8 || height != expected_height || glyph_size != static_cast<std::size_t>(height))
    throw std::runtime_error(path + " is not an 8 x " + std::to_string(expected_height) + " font");
  table_at = glyphs_at + glyph_count * glyph_size;
  if (d.size() < table_at) throw std::runtime_error(path + " is truncated");

  std::map<std::uint32_t, std::size_t> glyph_of;  // first glyph listed for a code point wins
  if (has_table) {
    std::size_t at = table_at, glyph = 0;
    bool in_sequence = false;
    if (!psf2) {
      while (at + 1 < d.size() && glyph < glyph_count) {
        std::uint32_t v = d[at] | (d[at + 1] << 8);
        at += 2;
        if (v == 0xFFFF) {
          ++glyph;
          in_sequence = false;
        } else if (v == 0xFFFE) {
          in_sequence = true;
        } else if (!in_sequence) {
          glyph_of.emplace(v, glyph);
        }
      }
    } else {
      while (at < d.size() && glyph < glyph_count) {
        if (d[at] == 0xFF) {
          ++at;
          ++glyph;
          in_sequence = false;
        } else if (d[at] == 0xFE) {
          ++at;
          in_sequence = true;
        } else {
          std::uint32_t cp = next_utf8(d, at, d.size());
          if (!in_sequence) glyph_of.emplace(cp, glyph);
        }
      }
    }
  }

  std::vector<Glyph> out;
  for (int ch = kFirst; ch <= kLast; ++ch) {
    std::size_t index = static_cast<std::size_t>(ch);
    if (has_table) {
      auto found = glyph_of.find(static_cast<std::uint32_t>(ch));
      if (found == glyph_of.end())
        throw std::runtime_error(path + " has no glyph for character " + std::to_string(ch));
      index = found->second;
    }
    if (index >= glyph_count) throw std::runtime_error(path + " has too few glyphs");
    auto first = d.begin() + static_cast<std::ptrdiff_t>(glyphs_at + index * glyph_size);
    out.emplace_back(first, first + height);
  }
  out[0].assign(static_cast<std::size_t>(height),
                0);  // the blank stays blank whatever the font says
  return out;
}

// Squeezes rows into target rows by merging (OR) adjacent pairs, each time the pair whose
// merge loses least: identical rows first, then the ones differing in fewest pixels.
std::vector<std::uint8_t> squeeze(std::vector<std::uint8_t> rows, std::size_t target) {
  while (rows.size() > target) {
    std::size_t best = 0;
    int best_cost = 1 << 30;
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
      int cost = std::popcount(static_cast<unsigned>(rows[i] ^ rows[i + 1]));
      if (cost < best_cost) {
        best_cost = cost;
        best = i;
      }
    }
    rows[best] = static_cast<std::uint8_t>(rows[best] | rows[best + 1]);
    rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(best) + 1);
  }
  return rows;
}

// 8 x 8 from 8 x 16, keeping one baseline and x-height for all characters: the rows above the
// lower-case letters (0..4) become 2 rows, the lower-case body (5..11) 5 rows, the descenders
// (12..15) 1 row. Letters with a descender squeeze body and descender (5..14) into 6 rows
// together, so their tails keep their shape instead of melting into one bar.
Glyph derive_8x8(const Glyph& g16, char ch) {
  Glyph out;
  auto band = [&](std::size_t from, std::size_t to, std::size_t target) {
    auto rows = squeeze(std::vector<std::uint8_t>(g16.begin() + static_cast<std::ptrdiff_t>(from),
                                                  g16.begin() + static_cast<std::ptrdiff_t>(to)),
                        target);
    out.insert(out.end(), rows.begin(), rows.end());
  };
  band(0, 5, 2);
  if (std::string_view("gjpqy").find(ch) != std::string_view::npos) {
    band(5, 15, 6);
  } else {
    band(5, 12, 5);
    band(12, 16, 1);
  }
  return out;
}

void emit_table(std::ofstream& out, const char* name, const std::vector<Glyph>& glyphs) {
  std::size_t height = glyphs[0].size();
  out << "const std::uint8_t " << name << "[" << kCount << "][" << height << "] = {\n";
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    out << "    {";
    for (std::size_t r = 0; r < height; ++r) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", glyphs[i][r]);
      out << (r ? ", " : "") << hex;
    }
    out << "},  // " << static_cast<int>(i + kFirst) << "\n";
  }
  out << "};\n\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: qm_make_fonts FONT16.psf.gz FONT14.psf.gz OUT.cpp\n");
    return 2;
  }
  try {
    std::vector<Glyph> g16 = ascii_glyphs(argv[1], 16);
    std::vector<Glyph> g14 = ascii_glyphs(argv[2], 14);
    std::vector<Glyph> g8;
    for (std::size_t i = 0; i < g16.size(); ++i)
      g8.push_back(derive_8x8(g16[i], static_cast<char>(kFirst + i)));

    std::ofstream out(argv[3], std::ios::trunc);
    out << "// Generated at build time by qm_make_fonts from " << argv[1] << " and " << argv[2]
        << ". Do not edit.\n"
        << "#include \"services/fonts.h\"\n\n"
        << "namespace qm {\nnamespace {\n\n";
    emit_table(out, "kGlyphs16", g16);
    emit_table(out, "kGlyphs14", g14);
    emit_table(out, "kGlyphs8", g8);
    out << "const std::uint8_t kBlank[16] = {};\n\n"
        << "}  // namespace\n\n"
        << "const std::uint8_t* glyph_rows(int cell_height, unsigned char ch) {\n"
        << "  if (ch < " << kFirst << " || ch > " << kLast << ") return kBlank;\n"
        << "  int i = ch - " << kFirst << ";\n"
        << "  switch (cell_height) {\n"
        << "    case 16: return kGlyphs16[i];\n"
        << "    case 14: return kGlyphs14[i];\n"
        << "    case 8: return kGlyphs8[i];\n"
        << "    default: return kBlank;\n"
        << "  }\n"
        << "}\n\n"
        << "}  // namespace qm\n";
    out.close();
    if (!out) throw std::runtime_error(std::string("cannot write ") + argv[3]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qm_make_fonts: %s\n", e.what());
    return 1;
  }
  return 0;
}
