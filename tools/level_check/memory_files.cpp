#include "level_check/memory_files.h"

#include <algorithm>
#include <cstring>

namespace qm::level_check {

namespace {

class MemoryFile final : public HostFile {
 public:
  MemoryFile(std::shared_ptr<std::vector<std::uint8_t>> bytes, bool writable)
      : bytes_(std::move(bytes)), writable_(writable) {}
  HostError read_at(std::uint64_t offset, void* data, std::size_t size, std::size_t& got) override {
    got = 0;
    // At or past the end a read succeeds with got 0. Returning here also keeps the subtraction
    // below from wrapping: with 10 bytes, 4 asked for at offset 8 give 2.
    if (offset >= bytes_->size()) return HostError::None;
    got = static_cast<std::size_t>(
        std::min<std::uint64_t>(size, bytes_->size() - static_cast<std::size_t>(offset)));
    std::memcpy(data, bytes_->data() + offset, got);
    return HostError::None;
  }
  HostError write_at(std::uint64_t offset, const void* data, std::size_t size) override {
    if (!writable_) return HostError::Permission;
    // A write past the end grows the file and fills any gap with zeros: 2 bytes at offset 5 of a
    // 3-byte file make it 7 long.
    if (offset + size > bytes_->size()) bytes_->resize(static_cast<std::size_t>(offset + size));
    std::memcpy(bytes_->data() + offset, data, size);
    return HostError::None;
  }
  HostError truncate(std::uint64_t size) override {
    if (!writable_) return HostError::Permission;
    bytes_->resize(static_cast<std::size_t>(size));
    return HostError::None;
  }
  HostError sync() override { return HostError::None; }
  std::uint64_t size() override { return bytes_->size(); }

 private:
  std::shared_ptr<std::vector<std::uint8_t>> bytes_;
  bool writable_;
};

class NoLock final : public HostLock {};

}  // namespace

MemoryFiles::MemoryFiles(std::map<std::string, std::vector<std::uint8_t>> files) {
  for (auto& entry : files) files_[entry.first] = std::make_shared<Bytes>(std::move(entry.second));
}

HostError MemoryFiles::open(const std::string& name, HostOpen how,
                            std::unique_ptr<HostFile>& file) {
  auto it = files_.find(name);
  switch (how) {
    case HostOpen::Read:
    case HostOpen::Write:
    case HostOpen::ReadWrite:
      if (it == files_.end()) return HostError::NotFound;
      break;
    case HostOpen::CreateNew:
    case HostOpen::CreateNewReadWrite:
      if (it != files_.end()) return HostError::Exists;
      [[fallthrough]];
    case HostOpen::CreateReadWrite:
      if (it == files_.end()) it = files_.emplace(name, std::make_shared<Bytes>()).first;
      break;
    case HostOpen::CreateTruncateWrite:
      if (it == files_.end()) it = files_.emplace(name, std::make_shared<Bytes>()).first;
      // Emptied in place, not replaced, so handles already open see the truncation too.
      it->second->clear();
      break;
  }
  file = std::make_unique<MemoryFile>(it->second, how != HostOpen::Read);
  return HostError::None;
}

bool MemoryFiles::exists(const std::string& name) {
  return files_.count(name) != 0;
}

HostError MemoryFiles::rename(const std::string& from, const std::string& to) {
  auto it = files_.find(from);
  if (it == files_.end()) return HostError::NotFound;
  // Holds the bytes before erase destroys the entry. Erasing first also lets a name be renamed to
  // itself; another file under the new name is replaced.
  auto bytes = it->second;
  files_.erase(it);
  files_[to] = std::move(bytes);
  return HostError::None;
}

HostError MemoryFiles::remove(const std::string& name) {
  return files_.erase(name) ? HostError::None : HostError::NotFound;
}

HostError MemoryFiles::list(const std::string& directory, std::vector<std::string>& names) {
  names.clear();
  if (!directory.empty() && directory != ".") return HostError::NotFound;
  // The map gives the names in sorted order, alike on every run.
  for (const auto& entry : files_) names.push_back(entry.first);
  return HostError::None;
}

HostError MemoryFiles::lock(const std::string&, std::unique_ptr<HostLock>& lock) {
  lock = std::make_unique<NoLock>();
  return HostError::None;
}

}  // namespace qm::level_check
