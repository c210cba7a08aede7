// The real file system through POSIX calls; names are passed to the host unchanged, so on a
// case-sensitive file system "LEVELS.001" and "levels.001" are different files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "services/host_files.h"

namespace qm {
namespace {

HostError from_errno(int error) {
  switch (error) {
    case 0:
      return HostError::none;
    case ENOENT:
      return HostError::not_found;
    case EACCES:
    case EPERM:
    case EROFS:
      return HostError::permission;
    case EMFILE:
    case ENFILE:
      return HostError::too_many;
    case ENOTDIR:
      return HostError::not_a_path;
    case ENOSPC:
    case EDQUOT:
      return HostError::no_space;
    case EIO:
      return HostError::io;
    default:
      return HostError::other;
  }
}

class PosixFile final : public HostFile {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override { ::close(fd_); }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  HostError read_at(std::uint64_t offset, void* data, std::size_t size, std::size_t& got) override {
    got = 0;
    auto* bytes = static_cast<char*>(data);
    while (got < size) {
      ssize_t n = ::pread(fd_, bytes + got, size - got, static_cast<off_t>(offset + got));
      if (n < 0) {
        if (errno == EINTR) continue;
        return from_errno(errno);
      }
      if (n == 0) break;  // end of the file
      got += static_cast<std::size_t>(n);
    }
    return HostError::none;
  }

  HostError write_at(std::uint64_t offset, const void* data, std::size_t size) override {
    const auto* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
      ssize_t n = ::pwrite(fd_, bytes + done, size - done, static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        return from_errno(errno);
      }
      // A write that makes no progress without an error is a full device.
      if (n == 0) return HostError::no_space;
      done += static_cast<std::size_t>(n);
    }
    return HostError::none;
  }

  HostError truncate(std::uint64_t size) override {
    while (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
      if (errno != EINTR) return from_errno(errno);
    }
    return HostError::none;
  }

  HostError sync() override {
    while (::fsync(fd_) != 0) {
      if (errno != EINTR) return from_errno(errno);
    }
    return HostError::none;
  }

  std::uint64_t size() override {
    struct stat info {};
    if (::fstat(fd_, &info) != 0 || info.st_size < 0) return 0;
    return static_cast<std::uint64_t>(info.st_size);
  }

 private:
  int fd_;
};

std::string directory_of(const std::string& name) {
  auto slash = name.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return name.substr(0, slash);
}

class PosixFiles final : public HostFiles {
 public:
  HostError open(const std::string& name, HostOpen how, std::unique_ptr<HostFile>& file) override {
    file.reset();
    int flags = O_CLOEXEC;
    switch (how) {
      case HostOpen::read:
        flags |= O_RDONLY;
        break;
      case HostOpen::write:
        flags |= O_WRONLY;
        break;
      case HostOpen::read_write:
        flags |= O_RDWR;
        break;
      case HostOpen::create_read_write:
        flags |= O_RDWR | O_CREAT;
        break;
      case HostOpen::create_truncate_write:
        flags |= O_WRONLY | O_CREAT | O_TRUNC;
        break;
    }
    int fd;
    do {
      fd = ::open(name.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return from_errno(errno);
    // A directory opens read-only without complaint, but is no file to read or write.
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
      ::close(fd);
      return HostError::other;
    }
    file = std::make_unique<PosixFile>(fd);
    return HostError::none;
  }

  bool exists(const std::string& name) override {
    struct stat info {};
    return ::stat(name.c_str(), &info) == 0;
  }

  HostError rename(const std::string& from, const std::string& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0) return from_errno(errno);
    return HostError::none;
  }

  HostError remove(const std::string& name) override {
    if (::unlink(name.c_str()) != 0) return from_errno(errno);
    return HostError::none;
  }

  HostError sync_directory(const std::string& name) override {
    int fd;
    do {
      fd = ::open(directory_of(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return from_errno(errno);
    int result;
    do {
      result = ::fsync(fd);
    } while (result != 0 && errno == EINTR);
    HostError error = result == 0 ? HostError::none : from_errno(errno);
    ::close(fd);
    return error;
  }
};

}  // namespace

std::unique_ptr<HostFiles> make_posix_files() {
  return std::make_unique<PosixFiles>();
}

}  // namespace qm
