// The host's file system as the file services use it: plain names in the current directory.
// Tests put a failing implementation in its place to inject faults.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace qm {

// A host refusal, mapped by the caller to a run-time error number.
enum class HostError { none, not_found, permission, too_many, not_a_path, io, no_space, other };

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

enum class HostOpen { read, write, read_write, create_read_write, create_truncate_write };

class HostFiles {
 public:
  virtual ~HostFiles() = default;
  virtual HostError open(const std::string& name, HostOpen how,
                         std::unique_ptr<HostFile>& file) = 0;
  virtual bool exists(const std::string& name) = 0;
  // Atomic replace of to by from, as POSIX rename.
  virtual HostError rename(const std::string& from, const std::string& to) = 0;
  virtual HostError remove(const std::string& name) = 0;
  // Makes renames in the directory of name durable.
  virtual HostError sync_directory(const std::string& name) = 0;
};

// The real file system (POSIX).
std::unique_ptr<HostFiles> make_posix_files();

}  // namespace qm
