#include "level_check/kept_screen.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "level_check/byte_hash.h"

namespace qm::level_check {

std::shared_ptr<const Row> RowStore::intern(const std::uint8_t* pixels, std::size_t width) {
  std::vector<std::weak_ptr<const Row>>& same = rows_[hash_bytes(pixels, width)];
  for (const std::weak_ptr<const Row>& weak : same)
    if (std::shared_ptr<const Row> row = weak.lock())
      if (row->size() == width && std::memcmp(row->data(), pixels, width) == 0) return row;
  auto row = std::make_shared<const Row>(pixels, pixels + width);
  bytes_ += static_cast<std::int64_t>(width);
  same.push_back(row);
  if (rows_.size() >= 2 * swept_at_) {
    // The rows of screens let go, with their places.
    for (auto it = rows_.begin(); it != rows_.end();) {
      bytes_ -= static_cast<std::int64_t>(
          width * std::erase_if(it->second, [](const auto& w) { return w.expired(); }));
      it = it->second.empty() ? rows_.erase(it) : std::next(it);
    }
    swept_at_ = std::max<std::size_t>(1024, rows_.size());
  }
  return row;
}

KeptScreen::KeptScreen(const Screen& screen, RowStore& store)
    : mode_(screen.mode()), extras_(screen.extras()) {
  const Raster& raster = screen.raster();
  rows_.reserve(static_cast<std::size_t>(raster.height));
  for (int y = 0; y < raster.height; ++y)
    rows_.push_back(store.intern(raster.row(y), static_cast<std::size_t>(raster.width)));
}

void KeptScreen::put_into(Screen& screen) const {
  if (screen.mode() != mode_) throw std::logic_error("a kept screen put into another mode");
  screen.set_extras(extras_);
  for (std::size_t y = 0; y < rows_.size(); ++y)
    screen.put_row(static_cast<int>(y), rows_[y]->data());
}

Screen KeptScreen::screen() const {
  Screen screen;
  screen.set_screen_mode(mode_);
  put_into(screen);
  return screen;
}

bool KeptScreen::same_as(const Screen& screen) const {
  const Raster& raster = screen.raster();
  if (screen.mode() != mode_ || static_cast<std::size_t>(raster.height) != rows_.size())
    return false;
  for (std::size_t y = 0; y < rows_.size(); ++y)
    if (std::memcmp(rows_[y]->data(), raster.row(static_cast<int>(y)),
                    static_cast<std::size_t>(raster.width)) != 0)
      return false;
  return true;
}

}  // namespace qm::level_check
