// The save pair: files of one directory that are replaced together and read together, under
// a lock that keeps other programs from saving or reading them meanwhile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "services/host_files.h"

namespace qm {

// Files of one directory that belong together. directory "" is the current one.
struct FileSet {
  std::string directory;
  std::vector<std::string> names;
  // For each name, whether bytes are a file of its kind; none or null: any bytes are. A
  // staged file that does not parse as its kind is never put in place by recovery.
  std::vector<bool (*)(const std::vector<std::uint8_t>& bytes)> kinds = {};
  // directory/name, or name alone in the current directory.
  std::string path(const std::string& name) const;
};

// Writes are staged: from begin on, the set's files are written to temporaries of this
// program's own; commit makes them the set at one instant (a commit marker) and then puts
// them in place; abandon removes them. After a crash at any instant, recover finishes a
// committed set or removes what an unfinished one left: the directory then holds the old
// files or the new ones, whole, and nothing else. A failure raises the run-time error.
class StagedSave {
 public:
  explicit StagedSave(HostFiles& host) : host_(host) {}
  ~StagedSave();
  StagedSave(const StagedSave&) = delete;
  StagedSave& operator=(const StagedSave&) = delete;

  // Waits for the lock, then recovers. reading: where this program may not make the lock
  // file, no save of its own can be under way, so the set is read without the lock.
  void lock(const FileSet& set, bool reading = false);
  void unlock();
  void begin(const FileSet& set);  // locks and recovers
  // Every staged file handed over; unlocks.
  void commit();
  void abandon();  // unlocks
  bool staging() const { return staging_; }
  // Recovers only when something is left over, so a clean or read-only directory is never
  // written (not even its lock file). report false: a failure is not raised but returned.
  bool recover(const FileSet& set, bool report = true);

  // The temporary that a write of name goes to while staging, or empty when name is none
  // of the set's; an earlier temporary of name is dropped.
  std::string claim(const std::string& name);
  // The written temporary of name, left open until the commit flushes it; failed: the error
  // of a write to it that did not complete, or 0.
  void hand_over(const std::string& name, std::unique_ptr<HostFile> file, int failed);
  // Marks name's temporary as failed with error without a file to hand over.
  void fail(const std::string& name, int error);

 private:
  // A file staged under its temporary name; file stays open until the commit flushes it.
  struct Staged {
    std::string name;       // as the game opens it: the set's path of its file
    std::string temporary;  // the set's path of the temporary
    std::unique_ptr<HostFile> file;
    bool written = false;  // its temporary has been made
    int failed = 0;        // the error of a write to the temporary that did not complete
  };
  void recover_locked(const FileSet& set);
  // The names of the set's leftovers that are this program's kind: regular files of its
  // user under its own name forms.
  std::vector<std::string> own_leftovers(const FileSet& set);
  static bool own_form(const FileSet& set, const std::string& name);
  bool parses(const FileSet& set, std::size_t index, const std::string& path);
  // A staged file larger than this is no file of the set.
  static constexpr std::size_t kMaxStagedBytes = 64 * 1024;
  void remove_temporaries();
  [[noreturn]] void fail_commit(int number, std::string name);
  // The steps of a commit, in their order.
  void check_replaceable();
  void flush_staged();
  bool make_marker();  // false: the save stands without the renames, for recovery to finish
  void put_in_place();
  // The commit marker of this program.
  std::string marker() const;
  // Two tries of the directory's flush.
  bool sync_twice();
  // Takes the marker back and raises the failure, or, where the marker may stand, leaves the
  // save standing for the next recovery and returns.
  void fail_after_marker(int number, std::string name);

  HostFiles& host_;
  bool staging_ = false;
  FileSet set_;  // the set locked, staged or committed
  std::unique_ptr<HostLock> lock_;
  std::vector<std::unique_ptr<Staged>> staged_;
};

}  // namespace qm
