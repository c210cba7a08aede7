#include "support/power_loss_files.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <set>

namespace qm::test {
namespace {

// "a/b/c" gives "a/b"; a name without a slash belongs to the empty directory.
std::string directory_of(const std::string& name) {
  const auto slash = name.find_last_of('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash);
}

// Holds nothing, so several locks on one name can exist at once.
class NoLock final : public HostLock {};

}  // namespace

class PowerLossFiles::File final : public HostFile {
 public:
  File(PowerLossFiles& host, int inode, bool writable)
      : host_(host), inode_(inode), writable_(writable) {}

  HostError read_at(std::uint64_t offset, void* data, std::size_t size, std::size_t& got) override {
    got = 0;
    if (host_.cut_) return HostError::Io;
    const std::string& bytes = host_.inodes_[inode_].bytes;
    if (offset < bytes.size()) {
      got = std::min<std::size_t>(size, bytes.size() - offset);
      std::memcpy(data, bytes.data() + offset, got);
    }
    return HostError::None;
  }
  HostError write_at(std::uint64_t offset, const void* data, std::size_t size) override {
    if (!writable_) return HostError::Permission;
    if (!host_.step()) return HostError::Io;
    std::string& bytes = host_.inodes_[inode_].bytes;
    if (bytes.size() < offset + size) bytes.resize(offset + size, '\0');
    std::memcpy(bytes.data() + offset, data, size);
    return HostError::None;
  }
  HostError truncate(std::uint64_t size) override {
    if (!host_.step()) return HostError::Io;
    host_.inodes_[inode_].bytes.resize(size, '\0');
    return HostError::None;
  }
  HostError sync() override {
    if (!host_.step()) return HostError::Io;
    Inode& inode = host_.inodes_[inode_];
    if (++host_.syncs_ == host_.fail_sync_at_) {
      inode.poisoned = true;
      return HostError::Io;
    }
    if (!inode.poisoned) inode.durable = inode.bytes;
    return HostError::None;
  }
  std::uint64_t size() override { return host_.inodes_[inode_].bytes.size(); }

 private:
  PowerLossFiles& host_;
  int inode_;
  bool writable_;
};

PowerLossFiles::PowerLossFiles(const Disk& disk) {
  for (const auto& [name, bytes] : disk) {
    const int inode = make_inode();
    inodes_[inode].bytes = inodes_[inode].durable = bytes;
    live_[name] = durable_[name] = inode;
  }
}

void PowerLossFiles::cut_after(int steps) {
  // The target is an absolute count: after 3 steps, cut_after(2) lets the fourth and fifth through
  // and refuses the next.
  cut_at_ = steps_ + steps;
}

void PowerLossFiles::fail_file_sync(int nth) {
  fail_sync_at_ = nth > 0 ? syncs_ + nth : 0;
}

void PowerLossFiles::fail_directory_sync(int nth) {
  fail_directory_sync_at_ = nth > 0 ? directory_syncs_ + nth : 0;
}

// The step that meets the cut is refused and not counted, and cut_ is never reset. Callers must
// ask before changing anything, so that a refused operation leaves no trace.
bool PowerLossFiles::step() {
  if (cut_) return false;
  if (cut_at_ >= 0 && steps_ == cut_at_) {
    cut_ = true;
    return false;
  }
  ++steps_;
  return true;
}

// Inodes are handed out as indexes because the vector may move its elements as it grows. None is
// ever removed, so an index stays valid, even for a file whose name is gone.
int PowerLossFiles::make_inode() {
  inodes_.emplace_back();
  return static_cast<int>(inodes_.size()) - 1;
}

PowerLossFiles::Disk PowerLossFiles::live() const {
  Disk disk;
  for (const auto& [name, inode] : live_) disk[name] = inodes_[inode].bytes;
  return disk;
}

std::vector<PowerLossFiles::Disk> PowerLossFiles::crash_images() const {
  constexpr std::size_t kMost = 4096;
  std::set<Disk> images;
  const std::size_t changes = std::min<std::size_t>(pending_.size(), 10);
  for (std::size_t kept = 0; kept < (std::size_t{1} << changes) && images.size() < kMost; ++kept) {
    std::map<std::string, int> names = durable_;
    std::set<std::string> folders = folders_durable_;
    for (std::size_t i = 0; i < pending_.size(); ++i) {
      // Past the tenth, changes are all kept or all lost with the tenth.
      if (!(kept >> std::min<std::size_t>(i, changes - 1) & 1)) continue;
      const Change& change = pending_[i];
      switch (change.kind) {
        case Change::Kind::Create:
          names[change.from] = change.inode;
          break;
        case Change::Kind::Rename:
          // A rename whose source never reached the disk moves nothing.
          if (auto found = names.find(change.from); found != names.end()) {
            names[change.to] = found->second;
            names.erase(change.from);
          }
          break;
        case Change::Kind::Remove:
          names.erase(change.from);
          break;
        case Change::Kind::MakeFolder:
          folders.insert(change.from);
          break;
      }
    }
    // A file under a folder made but not on this disk is gone with it.
    for (auto name = names.begin(); name != names.end();) {
      bool lost = false;
      for (std::string folder = directory_of(name->first); !folder.empty();
           folder = directory_of(folder)) {
        lost |= (folders_live_.count(folder) || folders_durable_.count(folder)) &&
                !folders.count(folder);
      }
      name = lost ? names.erase(name) : std::next(name);
    }
    // Each file whose latest bytes are not known durable: its durable bytes or its latest.
    std::vector<std::string> open_question;
    for (const auto& [name, inode] : names) {
      const Inode& node = inodes_[inode];
      if (node.poisoned || node.bytes != node.durable) open_question.push_back(name);
    }
    // Each such file: 0 its durable bytes, 1 its latest, 2 its latest torn (the first half
    // of them: a write cut midway, as a disk without flush keeps whatever reached it).
    const std::size_t files = std::min<std::size_t>(open_question.size(), 7);
    std::size_t combinations = 1;
    for (std::size_t i = 0; i < files; ++i) combinations *= 3;
    for (std::size_t choice = 0; choice < combinations && images.size() < kMost; ++choice) {
      Disk disk;
      for (const auto& [name, inode] : names) disk[name] = inodes_[inode].durable;
      std::size_t digits = choice;
      for (std::size_t i = 0; i < files; ++i, digits /= 3) {
        const std::string& latest = inodes_[names.at(open_question[i])].bytes;
        if (digits % 3 == 1) disk[open_question[i]] = latest;
        if (digits % 3 == 2) disk[open_question[i]] = latest.substr(0, latest.size() / 2);
      }
      images.insert(std::move(disk));
    }
  }
  return {images.begin(), images.end()};
}

HostError PowerLossFiles::open(const std::string& name, HostOpen how,
                               std::unique_ptr<HostFile>& file) {
  file.reset();
  if (cut_) return HostError::Io;
  auto found = live_.find(name);
  const bool creating = how == HostOpen::CreateReadWrite || how == HostOpen::CreateTruncateWrite ||
                        how == HostOpen::CreateNew || how == HostOpen::CreateNewReadWrite;
  if (found != live_.end() && (how == HostOpen::CreateNew || how == HostOpen::CreateNewReadWrite))
    return HostError::Exists;
  if (found == live_.end()) {
    if (!creating) return HostError::NotFound;
    if (HostError error = refused(Call::Kind::Create, name); error != HostError::None) return error;
    if (!step()) return HostError::Io;
    const int inode = make_inode();
    found = live_.emplace(name, inode).first;
    pending_.push_back({Change::Kind::Create, name, {}, inode});
  } else if (how == HostOpen::CreateTruncateWrite && !inodes_[found->second].bytes.empty()) {
    if (!step()) return HostError::Io;
    inodes_[found->second].bytes.clear();
  }
  file = std::make_unique<File>(*this, found->second, how != HostOpen::Read);
  return HostError::None;
}

bool PowerLossFiles::exists(const std::string& name) {
  return live_.count(name) > 0;
}

HostError PowerLossFiles::rename(const std::string& from, const std::string& to) {
  if (cut_) return HostError::Io;
  auto found = live_.find(from);
  if (found == live_.end()) return HostError::NotFound;
  if (HostError error = refused(Call::Kind::Rename, from); error != HostError::None) return error;
  if (!step()) return HostError::Io;
  const int inode = found->second;
  live_.erase(found);
  live_[to] = inode;
  pending_.push_back({Change::Kind::Rename, from, to, inode});
  return HostError::None;
}

HostError PowerLossFiles::remove(const std::string& name) {
  if (cut_) return HostError::Io;
  if (!live_.count(name)) return HostError::NotFound;
  if (HostError error = refused(Call::Kind::Remove, name); error != HostError::None) return error;
  if (!step()) return HostError::Io;
  live_.erase(name);
  pending_.push_back({Change::Kind::Remove, name, {}, -1});
  return HostError::None;
}

HostError PowerLossFiles::sync_directory(const std::string& name) {
  if (cut_) return HostError::Io;
  if (HostError error = refused(Call::Kind::SyncDirectory, name); error != HostError::None)
    return error;
  if (!step()) return HostError::Io;
  // A failed flush leaves its changes where they were: on the disk or not, at the cut.
  if (++directory_syncs_ == fail_directory_sync_at_) return HostError::Io;
  const std::string directory = directory_of(name);
  std::vector<Change> rest;
  for (const Change& change : pending_) {
    if (directory_of(change.from) != directory) {
      rest.push_back(change);
      continue;
    }
    switch (change.kind) {
      case Change::Kind::Create:
        durable_[change.from] = change.inode;
        break;
      case Change::Kind::Rename:
        if (auto found = durable_.find(change.from); found != durable_.end()) {
          durable_[change.to] = found->second;
          durable_.erase(found);
        }
        break;
      case Change::Kind::Remove:
        durable_.erase(change.from);
        break;
      case Change::Kind::MakeFolder:
        folders_durable_.insert(change.from);
        break;
    }
  }
  pending_ = std::move(rest);
  return HostError::None;
}

HostError PowerLossFiles::make_folders(const std::string& path, std::vector<std::string>& made) {
  made.clear();
  if (cut_) return HostError::Io;
  for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string folder = path.substr(0, end);
    bool there = folders_live_.count(folder) > 0;
    for (const auto& [name, inode] : live_) there |= name.rfind(folder + "/", 0) == 0;
    if (!folder.empty() && !there) {
      if (HostError error = refused(Call::Kind::MakeFolder, folder); error != HostError::None)
        return error;
      if (!step()) return HostError::Io;
      folders_live_.insert(folder);
      pending_.push_back({Change::Kind::MakeFolder, folder, {}, -1});
      made.push_back(folder);
    }
    if (end == std::string::npos) break;
  }
  return HostError::None;
}

// Lists direct entries without their directory: for "a", the name "a/b" gives "b" and "a/c/d" is
// skipped. The directory must come without a trailing slash. An unknown one gives an empty list,
// not an error.
HostError PowerLossFiles::list(const std::string& directory, std::vector<std::string>& names) {
  names.clear();
  if (cut_) return HostError::Io;
  for (const auto& [name, inode] : live_) {
    if (directory_of(name) != directory) continue;
    names.push_back(directory.empty() ? name : name.substr(directory.size() + 1));
  }
  return HostError::None;
}

HostError PowerLossFiles::lock(const std::string&, std::unique_ptr<HostLock>& lock) {
  if (cut_) return HostError::Io;
  lock = std::make_unique<NoLock>();
  return HostError::None;
}

}  // namespace qm::test
