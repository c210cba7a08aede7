// The host's file system as the file services use it: plain names, relative to the current
// directory or with a directory in front. Tests put a failing implementation in its place to
// inject faults; another host (a browser's file store) can stand in for the POSIX one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qm {

// A host refusal, mapped by the caller to a run-time error number. not_regular: a FIFO, a
// device, a socket or a directory where a file is wanted. exists: a name that must be new.
enum class HostError {
  None,
  NotFound,
  Permission,
  TooMany,
  NotAPath,
  Io,
  NoSpace,
  NotRegular,
  Exists,
  Other
};

class HostFile {
 public:
  virtual ~HostFile() = default;
  // Reads up to size bytes at offset; returns how many were read (fewer at the end).
  virtual HostError read_at(std::uint64_t offset, void* data, std::size_t size,
                            std::size_t& got) = 0;
  virtual HostError write_at(std::uint64_t offset, const void* data, std::size_t size) = 0;
  virtual HostError truncate(std::uint64_t size) = 0;
  virtual HostError sync() = 0;  // flush to the disk
  virtual std::uint64_t size() = 0;
};

// Every open gives a regular file or not_regular at once; none waits on a FIFO or a device.
// create_new (write-only) and create_new_read_write: refused (exists) when the name is taken
// by anything, a symbolic link included, so they never write through a link.
enum class HostOpen {
  Read,
  Write,
  ReadWrite,
  CreateReadWrite,
  CreateTruncateWrite,
  CreateNew,
  CreateNewReadWrite
};

// What stands under a name, the name itself (a link is not followed).
struct HostEntry {
  enum class Kind { Missing, Regular, Directory, Link, Other };
  Kind kind = Kind::Missing;
  std::uint64_t size = 0;
  bool ours = true;         // owned by this program's user
  bool replaceable = true;  // this program may rename a file over the name, or remove it
};

// An exclusive lock held until destroyed.
class HostLock {
 public:
  virtual ~HostLock() = default;
};

class HostFiles {
 public:
  virtual ~HostFiles() = default;
  virtual HostError open(const std::string& name, HostOpen how,
                         std::unique_ptr<HostFile>& file) = 0;
  virtual bool exists(const std::string& name) = 0;
  // Atomic replace of to by from, as POSIX rename.
  virtual HostError rename(const std::string& from, const std::string& to) = 0;
  virtual HostError remove(const std::string& name) = 0;
  // Makes renames, creations and removals in the directory of name durable.
  virtual HostError sync_directory(const std::string& name) = 0;
  // The names in directory ("" is the current one).
  virtual HostError list(const std::string& directory, std::vector<std::string>& names) = 0;
  // Waits until this program alone holds the lock named name, among all programs that lock
  // it. The lock file is made when missing and removed when the lock is let go.
  virtual HostError lock(const std::string& name, std::unique_ptr<HostLock>& lock) = 0;
  // A word no other running program of this host puts in its temporary names.
  virtual std::string process_tag() = 0;
  // Gives made, which is to replace replaced, the mode of replaced; with nothing under
  // replaced, no wider a mode than made's folder has. Hosts without modes do nothing.
  virtual HostError keep_mode(const std::string& replaced, const std::string& made) {
    (void)replaced;
    (void)made;
    return HostError::None;
  }
  // Whether the program that put tag in its names may still be running. Hosts that cannot
  // tell say it may.
  virtual bool tag_alive(const std::string& tag) {
    (void)tag;
    return true;
  }
  // A host without owners or links tells what it can through open.
  virtual HostError inspect(const std::string& name, HostEntry& entry) {
    entry = HostEntry{};
    std::unique_ptr<HostFile> file;
    const HostError error = open(name, HostOpen::Read, file);
    if (error == HostError::NotFound) return HostError::None;
    if (error == HostError::NotRegular) {
      entry.kind = HostEntry::Kind::Other;
      return HostError::None;
    }
    if (error != HostError::None) return error;
    entry.kind = HostEntry::Kind::Regular;
    entry.size = file->size();
    return HostError::None;
  }
  // Makes the folder and any missing parents, each for its owner alone (mode 0700); an
  // existing folder is no error. made: the folders it made, from the top down, whose
  // parents' flushes make them durable (make_folders_durably in whole_file.h). Hosts without
  // folders refuse.
  virtual HostError make_folders(const std::string& path, std::vector<std::string>& made) {
    (void)path;
    made.clear();
    return HostError::Other;
  }
};

// The real file system (POSIX).
std::unique_ptr<HostFiles> make_posix_files();

}  // namespace qm
