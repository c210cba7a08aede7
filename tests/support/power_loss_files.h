// A file host in memory that can lose its power. Every write, truncation, creation, rename
// and removal first changes only what is in memory; a file's flush makes its bytes durable,
// a directory's flush its names. A cut after step N freezes the host (every later call is
// refused), and crash_images() lists every disk the cut may leave: each flush-less change
// of names kept or lost in any combination, in their order, and each unflushed file with
// its durable bytes, its latest ones or the first half of its latest (a torn write). A folder made
// by make_folders is a name of its parent like any other, and the files under it go when it goes. A
// file flush can be made to fail, as a disk's error would: its bytes are then never made durable,
// even by a later flush that succeeds.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "services/host_files.h"

namespace qm::test {

class PowerLossFiles final : public HostFiles {
 public:
  // The names and bytes of a disk, by path.
  using Disk = std::map<std::string, std::string>;

  PowerLossFiles() = default;
  // A disk as it stands after power comes back: everything on it durable.
  explicit PowerLossFiles(const Disk& disk);

  // Power is lost once steps more steps have been made (0: before the next one).
  void cut_after(int steps);
  // The nth file flush from now fails with an input/output error; 0 none.
  void fail_file_sync(int nth);
  // The nth directory flush from now fails with an input/output error, its changes made
  // durable or not; 0 none.
  void fail_directory_sync(int nth);
  // A call the host is asked to make, for a rule that refuses some.
  struct Call {
    enum class Kind { Create, Rename, Remove, SyncDirectory, MakeFolder } kind;
    std::string name;  // the name made, renamed from, removed or flushed
  };
  // Every creation, rename, removal and directory flush is first put to rule: an answer
  // other than None is returned instead, and nothing changes.
  void refuse(std::function<HostError(const Call&)> rule) { rule_ = std::move(rule); }
  int steps() const { return steps_; }
  bool cut() const { return cut_; }
  // What the program sees now.
  Disk live() const;
  // Every disk the cut may leave (bounded: at most 4,096).
  std::vector<Disk> crash_images() const;

  HostError open(const std::string& name, HostOpen how, std::unique_ptr<HostFile>& file) override;
  bool exists(const std::string& name) override;
  HostError rename(const std::string& from, const std::string& to) override;
  HostError remove(const std::string& name) override;
  HostError sync_directory(const std::string& name) override;
  HostError list(const std::string& directory, std::vector<std::string>& names) override;
  HostError lock(const std::string& name, std::unique_ptr<HostLock>& lock) override;
  std::string process_tag() override { return "77"; }
  HostError make_folders(const std::string& path, std::vector<std::string>& made) override;

 private:
  class File;
  struct Inode {
    std::string bytes;
    std::string durable;
    bool poisoned = false;  // a flush failed: its bytes may never reach the disk
  };
  struct Change {
    enum class Kind { Create, Rename, Remove, MakeFolder } kind;
    std::string from;  // the name made or removed, or renamed from; the folder made
    std::string to;
    int inode = -1;
  };
  // One step of the program: false once the power is gone.
  bool step();
  int make_inode();

  std::vector<Inode> inodes_;
  std::map<std::string, int> live_;     // names the program sees
  std::map<std::string, int> durable_;  // names on the disk
  std::vector<Change> pending_;         // name changes since their directory's flush
  // Folders made by make_folders, as the program sees them and on the disk; a file under
  // one that is not on the disk is lost with it. Other folders are always there.
  std::set<std::string> folders_live_;
  std::set<std::string> folders_durable_;
  HostError refused(Call::Kind kind, const std::string& name) const {
    return rule_ ? rule_(Call{kind, name}) : HostError::None;
  }
  std::function<HostError(const Call&)> rule_;
  int steps_ = 0;
  int cut_at_ = -1;  // never
  bool cut_ = false;
  int syncs_ = 0;
  int fail_sync_at_ = 0;
  int directory_syncs_ = 0;
  int fail_directory_sync_at_ = 0;
};

}  // namespace qm::test
