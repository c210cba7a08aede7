// Room screens the search keeps, held by their rows: the looks of one room differ in a few
// rows (a door, a key, its slot), so each row alike is held once among them all.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "services/screen.h"

namespace qm::level_check {

using Row = std::vector<std::uint8_t>;

// The rows of the screens kept, each once; a row goes when no screen holds it. Not for two
// threads at once.
class RowStore {
 public:
  std::shared_ptr<const Row> intern(const std::uint8_t* pixels, std::size_t width);
  // Of the rows it holds, and those let go since it last swept them out.
  std::int64_t bytes() const { return bytes_; }

 private:
  std::unordered_map<std::uint64_t, std::vector<std::weak_ptr<const Row>>> rows_;
  std::size_t swept_at_ = 1024;
  std::int64_t bytes_ = 0;
};

class KeptScreen {
 public:
  KeptScreen(const Screen& screen, RowStore& store);
  // screen, in the kept screen's mode, made the kept one.
  void put_into(Screen& screen) const;
  Screen screen() const;
  bool same_as(const Screen& screen) const;
  const std::uint8_t* row(int y) const { return rows_[static_cast<std::size_t>(y)]->data(); }

 private:
  int mode_ = 0;
  Screen::Extras extras_;
  std::vector<std::shared_ptr<const Row>> rows_;
};

}  // namespace qm::level_check
