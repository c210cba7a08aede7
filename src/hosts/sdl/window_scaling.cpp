/*
 * Copies a changed part of a raster of colour indices into a 32-bit pixel buffer, scaled to fill a
 * box in it. One scaler picks the nearest raster pixel; the other blends neighbours where a box
 * pixel straddles a seam of the whole-factor image. For both, configure works out tables per box
 * column and row, and draw then only looks them up, so configure must come first and again
 * whenever the raster size or placement changes. Each draw returns the rectangle it wrote, in the
 * target's coordinates, or an empty one. Nothing is clipped to the target, so the box must lie
 * inside it.
 */
#include "hosts/sdl/window_scaling.h"

#include <algorithm>
#include <cstring>

namespace qm {

namespace {

struct PartBounds {
  int x0, y0, x1, y1;
};

// A changed part of the raster clamped to it, as first and past-the-end columns and rows.
PartBounds clamp_part(const Rect& part, int width, int height) {
  const int x0 = std::clamp(part.x, 0, width);
  const int y0 = std::clamp(part.y, 0, height);
  // The ends are clamped from x0 and y0 and not from 0, so a part outside the raster or with a
  // negative size comes out empty, not reversed.
  return {x0, y0, std::clamp(part.x + part.w, x0, width), std::clamp(part.y + part.h, y0, height)};
}

}  // namespace

// Builds tables for both directions: box pixel to source pixel for drawing, and raster pixel to
// first box pixel for finding what a change touches. The same arguments again return at once, so
// calling this before every draw is cheap.
void Scaler::configure(int raster_width, int raster_height, const Rect& box) {
  if (raster_width == raster_width_ && raster_height == raster_height_ && box == box_) return;
  raster_width_ = raster_width;
  raster_height_ = raster_height;
  box_ = box;
  column_source_.resize(static_cast<std::size_t>(std::max(0, box.w)));
  row_source_.resize(static_cast<std::size_t>(std::max(0, box.h)));
  for (int i = 0; i < box.w; ++i)
    column_source_[i] = static_cast<int>(static_cast<long>(i) * raster_width / box.w);
  for (int j = 0; j < box.h; ++j)
    row_source_[j] = static_cast<int>(static_cast<long>(j) * raster_height / box.h);
  first_column_.resize(static_cast<std::size_t>(raster_width) + 1);
  first_row_.resize(static_cast<std::size_t>(raster_height) + 1);
  // The first box column whose source is column c: the smallest i with i * rw / w >= c.
  for (int c = 0; c <= raster_width; ++c) {
    // Adding raster_width - 1 rounds the division up. With a raster 320 wide and a box of 800,
    // column 1 gives (800 + 319) / 320 = 3; box column 3 reads source 3 * 320 / 800 = 1, while box
    // column 2 still reads 0. The extra entry at c = raster_width gives box.w, the end of the last
    // column.
    first_column_[c] = static_cast<int>((static_cast<long>(c) * box.w + raster_width - 1) /
                                        std::max(1, raster_width));
  }
  for (int r = 0; r <= raster_height; ++r) {
    first_row_[r] = static_cast<int>((static_cast<long>(r) * box.h + raster_height - 1) /
                                     std::max(1, raster_height));
  }
}

Rect Scaler::draw(const Raster& raster, const Rect& part, const ColourTable& colours,
                  std::uint8_t* target, int pitch) const {
  if (raster.width != raster_width_ || raster.height != raster_height_ || box_.w <= 0 ||
      box_.h <= 0) {
    return {};
  }
  const auto [x0, y0, x1, y1] = clamp_part(part, raster_width_, raster_height_);
  const int c0 = first_column_[x0];
  const int c1 = first_column_[x1];
  const int r0 = first_row_[y0];
  const int r1 = first_row_[y1];
  // When the box is smaller than the raster some source pixels are never shown, and a part made
  // only of those has nothing to draw.
  if (c0 >= c1 || r0 >= r1) return {};
  const std::size_t span = static_cast<std::size_t>(c1 - c0) * sizeof(std::uint32_t);
  auto out_row = [&](int j) {
    // pitch counts bytes, so the row offset is added before the cast; box_.x counts pixels, so it
    // is added after.
    return reinterpret_cast<std::uint32_t*>(target +
                                            static_cast<std::ptrdiff_t>(box_.y + j) * pitch) +
           box_.x;
  };
  for (int j = r0; j < r1; ++j) {
    std::uint32_t* out = out_row(j);
    // Box rows with the same source row are identical, so the one above is copied instead of
    // looked up again. Row r0 is excluded because this call has not written the row before it.
    if (j > r0 && row_source_[j - 1] == row_source_[j]) {
      std::memcpy(out + c0, out_row(j - 1) + c0, span);
      continue;
    }
    const std::uint8_t* in = raster.row(row_source_[j]);
    for (int i = c0; i < c1; ++i) out[i] = colours[in[column_source_[i]] & 15];
  }
  return {box_.x + c0, box_.y + r0, c1 - c0, r1 - r0};
}

}  // namespace qm

namespace qm {
namespace {

// Per box pixel, what it covers of the whole-factor image of `scaled` pixels: a box pixel
// no wider than a scaled one covers one of them, or two across a seam, and shows them in
// the shares it covers; named by their raster pixels.
std::vector<SmoothScaler::Tap> taps(int raster, int scaled, int box) {
  // For 2 raster pixels, scaled to 4, in a box of 5, pixel 2 covers [8, 12) where seams fall every
  // 5 units. It takes scaled pixels 1 and 2, with 12 - 10 = 2 of its 4 units past the seam, so its
  // weight is 128 between raster pixels 0 and 1.
  std::vector<SmoothScaler::Tap> result(static_cast<std::size_t>(std::max(0, box)));
  for (int i = 0; i < box; ++i) {
    // Box pixel i covers [i * scaled, (i + 1) * scaled) in units of 1 / box scaled pixels.
    const long long start = static_cast<long long>(i) * scaled;
    const long long end = start + scaled;
    const long long first = start / box;
    // The range is half open, so end - 1 keeps a box pixel that stops exactly on a seam from
    // reaching the next scaled pixel.
    const long long last = std::min<long long>((end - 1) / box, scaled - 1);
    // The share of the box pixel past the first scaled pixel's end, in 256ths.
    const long long past = end - (first + 1) * box;
    int weight = past > 0 ? static_cast<int>((past * 256 + scaled / 2) / scaled) : 0;
    auto raster_of = [&](long long q) {
      return static_cast<int>(std::min<long long>(raster - 1, q * raster / scaled));
    };
    SmoothScaler::Tap& tap = result[static_cast<std::size_t>(i)];
    tap.first = raster_of(first);
    tap.second = raster_of(last);
    // Both scaled pixels can come from one raster pixel; a weight of 0 then lets blend return
    // early.
    if (tap.first == tap.second) weight = 0;
    tap.weight = std::clamp(weight, 0, 256);
  }
  return result;
}

// The box range whose taps reach raster range [from, to).
std::pair<int, int> reach(const std::vector<SmoothScaler::Tap>& taps, int from, int to) {
  // The binary searches rely on first and second never decreasing along the box. A pixel blended
  // across the part's edge is included: in the five-pixel example above, pixel 2 is redrawn when
  // either raster pixel changes.
  const auto begin = std::partition_point(
      taps.begin(), taps.end(), [&](const SmoothScaler::Tap& t) { return t.second < from; });
  const auto end = std::partition_point(begin, taps.end(),
                                        [&](const SmoothScaler::Tap& t) { return t.first < to; });
  return {static_cast<int>(begin - taps.begin()), static_cast<int>(end - taps.begin())};
}

// Mixes each of the four bytes alike, so the channel order does not matter. weight runs from 0,
// all a, to 256, all b; the 128 rounds to nearest, so 0 and 255 at weight 128 give 128.
std::uint32_t blend(std::uint32_t a, std::uint32_t b, int weight) {
  if (weight == 0) return a;
  std::uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int x = static_cast<int>((a >> shift) & 255);
    const int y = static_cast<int>((b >> shift) & 255);
    out |= static_cast<std::uint32_t>((x * (256 - weight) + y * weight + 128) >> 8) << shift;
  }
  return out;
}

}  // namespace

void SmoothScaler::configure(int raster_width, int raster_height, const Placement& placement) {
  if (raster_width == raster_width_ && raster_height == raster_height_ && placement.box == box_ &&
      placement.factor == factor_) {
    return;
  }
  raster_width_ = raster_width;
  raster_height_ = raster_height;
  box_ = placement.box;
  factor_ = placement.factor;
  columns_ = taps(raster_width, factor_ * raster_width, box_.w);
  // Rows scale to a multiple of shown_height, not of raster_height, so a raster row need not cover
  // exactly factor_ scaled rows.
  rows_ = taps(raster_height, factor_ * shown_height(raster_width), box_.h);
}

Rect SmoothScaler::draw(const Raster& raster, const Rect& part, const ColourTable& colours,
                        std::uint8_t* target, int pitch) const {
  if (raster.width != raster_width_ || raster.height != raster_height_ || box_.w <= 0 ||
      box_.h <= 0) {
    return {};
  }
  const auto [x0, y0, x1, y1] = clamp_part(part, raster_width_, raster_height_);
  const auto [c0, c1] = reach(columns_, x0, x1);
  const auto [r0, r1] = reach(rows_, y0, y1);
  if (c0 >= c1 || r0 >= r1) return {};
  for (int j = r0; j < r1; ++j) {
    const Tap& row = rows_[static_cast<std::size_t>(j)];
    const std::uint8_t* upper = raster.row(row.first);
    const std::uint8_t* lower = raster.row(row.second);
    auto* out =
        reinterpret_cast<std::uint32_t*>(target + static_cast<std::ptrdiff_t>(box_.y + j) * pitch) +
        box_.x;
    for (int i = c0; i < c1; ++i) {
      const Tap& column = columns_[static_cast<std::size_t>(i)];
      const std::uint32_t top = blend(colours[upper[column.first] & 15],
                                      colours[upper[column.second] & 15], column.weight);
      // A row weight of 0 makes the lower row irrelevant, which saves two lookups and a blend.
      const std::uint32_t bottom = row.weight == 0
                                       ? top
                                       : blend(colours[lower[column.first] & 15],
                                               colours[lower[column.second] & 15], column.weight);
      out[i] = blend(top, bottom, row.weight);
    }
  }
  return {box_.x + c0, box_.y + r0, c1 - c0, r1 - r0};
}

}  // namespace qm
