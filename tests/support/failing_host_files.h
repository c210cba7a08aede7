// The real file system with faults on demand: the Nth write, sync or rename from now on
// (counted over all files) fails with a chosen error instead of reaching the host, and opens
// can be refused by name. With no fault set it only counts.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "services/host_files.h"

namespace qm::test {

class FailingHostFiles final : public HostFiles {
 public:
  enum class Kind { Write, Sync, Rename };

  FailingHostFiles() : real_(make_posix_files()) {}

  // Fails the nth operation of kind from now on with error; 0 fails none.
  void fail(Kind kind, int nth, HostError error = HostError::Io) {
    fault_kind_ = kind;
    fault_at_ = nth > 0 ? count(kind) + nth : 0;
    fault_error_ = error;
  }
  // Refuses every open of a name for which refuse returns true, with error.
  void refuse_open(std::function<bool(const std::string&)> refuse, HostError error) {
    refuse_open_ = std::move(refuse);
    open_error_ = error;
  }
  // Refuses every lock with error, as a folder where the lock file cannot be made does.
  void refuse_lock(HostError error) { lock_error_ = error; }
  void reset() {
    lock_error_ = HostError::None;
    fault_at_ = 0;
    fired_ = false;
    refuse_open_ = nullptr;
    counts_[0] = counts_[1] = counts_[2] = 0;
  }
  int count(Kind kind) const { return counts_[static_cast<int>(kind)]; }
  // Whether the fault set has been met since the last reset.
  bool fired() const { return fired_; }

  HostError open(const std::string& name, HostOpen how, std::unique_ptr<HostFile>& file) override {
    file.reset();
    if (refuse_open_ && refuse_open_(name)) return open_error_;
    std::unique_ptr<HostFile> inner;
    HostError error = real_->open(name, how, inner);
    if (error == HostError::None) file = std::make_unique<File>(*this, std::move(inner));
    return error;
  }
  bool exists(const std::string& name) override { return real_->exists(name); }
  HostError rename(const std::string& from, const std::string& to) override {
    if (HostError error = step(Kind::Rename); error != HostError::None) return error;
    return real_->rename(from, to);
  }
  HostError remove(const std::string& name) override { return real_->remove(name); }
  HostError sync_directory(const std::string& name) override {
    if (HostError error = step(Kind::Sync); error != HostError::None) return error;
    return real_->sync_directory(name);
  }
  HostError list(const std::string& directory, std::vector<std::string>& names) override {
    return real_->list(directory, names);
  }
  HostError lock(const std::string& name, std::unique_ptr<HostLock>& lock) override {
    if (lock_error_ != HostError::None) return lock_error_;
    return real_->lock(name, lock);
  }
  HostError inspect(const std::string& name, HostEntry& entry) override {
    return real_->inspect(name, entry);
  }
  HostError keep_mode(const std::string& replaced, const std::string& made) override {
    return real_->keep_mode(replaced, made);
  }
  std::string process_tag() override { return real_->process_tag(); }
  bool tag_alive(const std::string& tag) override { return real_->tag_alive(tag); }
  HostError make_folders(const std::string& path, std::vector<std::string>& made) override {
    return real_->make_folders(path, made);
  }

 private:
  class File final : public HostFile {
   public:
    File(FailingHostFiles& owner, std::unique_ptr<HostFile> inner)
        : owner_(owner), inner_(std::move(inner)) {}
    HostError read_at(std::uint64_t offset, void* data, std::size_t size,
                      std::size_t& got) override {
      return inner_->read_at(offset, data, size, got);
    }
    HostError write_at(std::uint64_t offset, const void* data, std::size_t size) override {
      if (HostError error = owner_.step(Kind::Write); error != HostError::None) {
        // A full disk takes part of the bytes before it refuses, as a real one does.
        if (error == HostError::NoSpace && size > 1) inner_->write_at(offset, data, size / 2);
        return error;
      }
      return inner_->write_at(offset, data, size);
    }
    HostError truncate(std::uint64_t size) override { return inner_->truncate(size); }
    HostError sync() override {
      if (HostError error = owner_.step(Kind::Sync); error != HostError::None) return error;
      return inner_->sync();
    }
    std::uint64_t size() override { return inner_->size(); }

   private:
    FailingHostFiles& owner_;
    std::unique_ptr<HostFile> inner_;
  };

  HostError step(Kind kind) {
    int n = ++counts_[static_cast<int>(kind)];
    if (fault_at_ > 0 && kind == fault_kind_ && n == fault_at_) {
      fired_ = true;
      return fault_error_;
    }
    return HostError::None;
  }

  std::unique_ptr<HostFiles> real_;
  Kind fault_kind_ = Kind::Write;
  int fault_at_ = 0;
  HostError fault_error_ = HostError::Io;
  bool fired_ = false;
  int counts_[3] = {0, 0, 0};
  std::function<bool(const std::string&)> refuse_open_;
  HostError open_error_ = HostError::None;
  HostError lock_error_ = HostError::None;
};

}  // namespace qm::test
