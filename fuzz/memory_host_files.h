// A file system in memory for the fuzz targets: no disk, no current directory, nothing left
// behind between runs, and fast. Files put in with `put_shared` share one read-only copy
// until something writes to them.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "services/host_files.h"

namespace qm::fuzz {

using Bytes = std::vector<std::uint8_t>;

// Keeps files in a map from name to node, and hands each opened File the node itself rather than
// the name. Handles opened on the same node therefore see each other's writes, and a handle goes
// on working after its name is renamed or removed. A File's writes and truncations go through
// writable(), which first parts the node from bytes it shares with other runs.
class MemoryHostFiles final : public HostFiles {
 public:
  void put(const std::string& name, Bytes bytes) {
    auto node = std::make_shared<Node>();
    node->data = std::make_shared<Bytes>(std::move(bytes));
    // Replaces the node rather than its bytes, so a handle already open on this name keeps the old
    // contents.
    files_[name] = std::move(node);
  }
  // The same bytes in many runs without a copy; copied on the first write.
  void put_shared(const std::string& name, std::shared_ptr<const Bytes> bytes) {
    auto node = std::make_shared<Node>();
    // The cast drops const from bytes the caller may still hold; the flag set next makes
    // writable() copy them before a change.
    node->data = std::const_pointer_cast<Bytes>(std::move(bytes));
    node->shared = true;
    files_[name] = std::move(node);
  }
  std::optional<Bytes> get(const std::string& name) const {
    auto it = files_.find(name);
    if (it == files_.end()) return std::nullopt;
    return *it->second->data;
  }
  std::size_t file_count() const { return files_.size(); }
  std::vector<std::string> names() const {
    std::vector<std::string> result;
    for (const auto& [name, node] : files_) result.push_back(name);
    return result;
  }

  HostError open(const std::string& name, HostOpen how, std::unique_ptr<HostFile>& file) override {
    file.reset();
    auto it = files_.find(name);
    const bool creates = how == HostOpen::CreateReadWrite || how == HostOpen::CreateTruncateWrite ||
                         how == HostOpen::CreateNew || how == HostOpen::CreateNewReadWrite;
    if (it != files_.end() && (how == HostOpen::CreateNew || how == HostOpen::CreateNewReadWrite))
      return HostError::Exists;
    if (it == files_.end()) {
      if (!creates) return HostError::NotFound;
      put(name, {});
      it = files_.find(name);
    }
    const std::shared_ptr<Node>& node = it->second;
    // A new buffer, not a clear of the old one, which may be the bytes given to put_shared.
    // CreateReadWrite is not listed, so it keeps what an existing file holds.
    if (how == HostOpen::CreateTruncateWrite || how == HostOpen::CreateNew) {
      node->data = std::make_shared<Bytes>();
      node->shared = false;
    }
    file = std::make_unique<File>(node);
    return HostError::None;
  }
  bool exists(const std::string& name) override { return files_.count(name) > 0; }
  HostError rename(const std::string& from, const std::string& to) override {
    auto it = files_.find(from);
    if (it == files_.end()) return HostError::NotFound;
    // Keeps the node alive across the erase. Erasing before the assignment also lets a rename to
    // the same name keep its file; a file already under the new name is replaced.
    std::shared_ptr<Node> node = it->second;
    files_.erase(it);
    files_[to] = std::move(node);
    return HostError::None;
  }
  HostError remove(const std::string& name) override {
    return files_.erase(name) ? HostError::None : HostError::NotFound;
  }
  HostError sync_directory(const std::string&) override { return HostError::None; }
  // One directory: the current one.
  HostError list(const std::string& directory, std::vector<std::string>& names) override {
    names.clear();
    if (!directory.empty()) return HostError::NotFound;
    // The parameter hides the method of the same name, hence this->.
    names = this->names();
    return HostError::None;
  }
  HostError lock(const std::string&, std::unique_ptr<HostLock>& lock) override {
    // Nothing is recorded, so a second lock on the same name succeeds too.
    lock = std::make_unique<HostLock>();
    return HostError::None;
  }
  std::string process_tag() override { return "1"; }

 private:
  struct Node {
    std::shared_ptr<Bytes> data;
    bool shared = false;
  };

  class File final : public HostFile {
   public:
    explicit File(std::shared_ptr<Node> node) : node_(std::move(node)) {}
    HostError read_at(std::uint64_t offset, void* data, std::size_t size,
                      std::size_t& got) override {
      const Bytes& bytes = *node_->data;
      got = 0;
      // Must come before the subtraction below, which would wrap for an offset past the end. With
      // 10 bytes, a read of 5 at offset 8 gives min(5, 2) = 2 bytes; at offset 10 it gives 0 and
      // no error.
      if (offset >= bytes.size()) return HostError::None;
      got = static_cast<std::size_t>(std::min<std::uint64_t>(size, bytes.size() - offset));
      if (got > 0) std::memcpy(data, bytes.data() + offset, got);
      return HostError::None;
    }
    HostError write_at(std::uint64_t offset, const void* data, std::size_t size) override {
      // No file of the game comes near this; a larger offset is a fault of the caller.
      if (offset + size > kLargestFile) return HostError::NoSpace;
      Bytes& bytes = writable();
      // A write past the end fills the gap with zeros: 2 bytes at offset 10 of a 4-byte file make
      // 12 bytes, with 4 to 9 zero.
      if (bytes.size() < offset + size) bytes.resize(static_cast<std::size_t>(offset + size));
      if (size > 0) std::memcpy(bytes.data() + offset, data, size);
      return HostError::None;
    }
    HostError truncate(std::uint64_t size) override {
      if (size > kLargestFile) return HostError::NoSpace;
      writable().resize(static_cast<std::size_t>(size));
      return HostError::None;
    }
    HostError sync() override { return HostError::None; }
    std::uint64_t size() override { return node_->data->size(); }

   private:
    static constexpr std::uint64_t kLargestFile = 64u << 20;
    Bytes& writable() {
      if (node_->shared) {
        // The copy goes into the node, not the handle, so every File open on the node moves to it
        // together. Clearing the flag keeps later writes from copying again.
        node_->data = std::make_shared<Bytes>(*node_->data);
        node_->shared = false;
      }
      return *node_->data;
    }
    std::shared_ptr<Node> node_;
  };

  std::map<std::string, std::shared_ptr<Node>> files_;
};

}  // namespace qm::fuzz
