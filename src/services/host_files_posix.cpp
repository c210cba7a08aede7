// The real file system through POSIX calls; names are passed to the host unchanged, so on a
// case-sensitive file system "LEVELS.001" and "levels.001" are different files.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "services/host_files.h"

namespace qm {
namespace {

HostError from_errno(int error) {
  switch (error) {
    case 0:
      return HostError::None;
    case ENOENT:
      return HostError::NotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return HostError::Permission;
    case EMFILE:
    case ENFILE:
      return HostError::TooMany;
    case ENOTDIR:
      return HostError::NotAPath;
    case ENOSPC:
    case EDQUOT:
      return HostError::NoSpace;
    case EIO:
      return HostError::Io;
    case ENXIO:  // a FIFO without a reader, a socket
    case ENODEV:
    case EISDIR:
      return HostError::NotRegular;
    case EEXIST:
      return HostError::Exists;
    default:
      return HostError::Other;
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
    return HostError::None;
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
      if (n == 0) return HostError::NoSpace;
      done += static_cast<std::size_t>(n);
    }
    return HostError::None;
  }

  HostError truncate(std::uint64_t size) override {
    while (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
      if (errno != EINTR) return from_errno(errno);
    }
    return HostError::None;
  }

  HostError sync() override {
    while (::fsync(fd_) != 0) {
      if (errno != EINTR) return from_errno(errno);
    }
    return HostError::None;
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
    // Non-blocking, so a FIFO or a device is refused at once instead of waiting in open().
    int flags = O_CLOEXEC | O_NONBLOCK;
    switch (how) {
      case HostOpen::Read:
        flags |= O_RDONLY;
        break;
      case HostOpen::Write:
        flags |= O_WRONLY;
        break;
      case HostOpen::ReadWrite:
        flags |= O_RDWR;
        break;
      case HostOpen::CreateReadWrite:
        flags |= O_RDWR | O_CREAT;
        break;
      case HostOpen::CreateTruncateWrite:
        flags |= O_WRONLY | O_CREAT | O_TRUNC;
        break;
      case HostOpen::CreateNew:
        flags |= O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
        break;
      case HostOpen::CreateNewReadWrite:
        flags |= O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
        break;
    }
    int fd;
    do {
      fd = ::open(name.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return from_errno(errno);
    HostError error = regular_and_blocking(fd);
    if (error != HostError::None) {
      ::close(fd);
      return error;
    }
    file = std::make_unique<PosixFile>(fd);
    return HostError::None;
  }

  bool exists(const std::string& name) override {
    struct stat info {};
    return ::stat(name.c_str(), &info) == 0;
  }

  HostError rename(const std::string& from, const std::string& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0) return from_errno(errno);
    return HostError::None;
  }

  HostError remove(const std::string& name) override {
    if (::unlink(name.c_str()) != 0) return from_errno(errno);
    return HostError::None;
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
    HostError error = result == 0 ? HostError::None : from_errno(errno);
    ::close(fd);
    return error;
  }

  HostError list(const std::string& directory, std::vector<std::string>& names) override {
    names.clear();
    DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
    if (!dir) return from_errno(errno);
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string entry_name = entry->d_name;
      if (entry_name != "." && entry_name != "..") names.push_back(entry_name);
    }
    const int read_errno = errno;
    ::closedir(dir);
    return from_errno(read_errno);
  }

  HostError lock(const std::string& name, std::unique_ptr<HostLock>& lock) override {
    lock.reset();
    int stale_removals = 0;
    for (;;) {
      int fd;
      do {
        fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
      } while (fd < 0 && errno == EINTR);
      // A link is never a lock file of ours: it goes, and is not followed.
      if (fd < 0 && errno == ELOOP && ::unlink(name.c_str()) == 0) continue;
      // One this user may not write (left by another user's run): flock works on it read-only.
      if (fd < 0 && errno == EACCES) {
        do {
          fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        } while (fd < 0 && errno == EINTR);
        // None there: the folder refused the lock file's making.
        if (fd < 0) errno = EACCES;
      }
      // One it may not even read, left by another user's run that was killed: no lock on it
      // in the kernel's table, it locks nothing and goes, where the folder lets us remove it.
      if (fd < 0 && errno == EACCES && stale_removals < 3) {
        if (!lock_held(name) && ::unlink(name.c_str()) == 0) {
          ++stale_removals;
          continue;
        }
        errno = EACCES;
      }
      if (fd < 0) return from_errno(errno);
      HostError error = regular_and_blocking(fd);
      int result = 0;
      if (error == HostError::None) {
        do {
          result = ::flock(fd, LOCK_EX);
        } while (result != 0 && errno == EINTR);
        if (result != 0) error = from_errno(errno);
      }
      if (error != HostError::None) {
        ::close(fd);
        return error;
      }
      // The holder before us removes the file as it lets go: a lock on a file no longer under
      // the name locks nothing, so take the one under the name now.
      struct stat held {};
      struct stat named {};
      if (::fstat(fd, &held) == 0 && ::stat(name.c_str(), &named) == 0 &&
          held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
        lock = std::make_unique<PosixLock>(name, fd);
        return HostError::None;
      }
      ::close(fd);
    }
  }

  std::string process_tag() override { return std::to_string(::getpid()); }

  HostError keep_mode(const std::string& replaced, const std::string& made) override {
    struct stat old_info {};
    struct stat made_info {};
    mode_t mode = 0;
    if (::lstat(replaced.c_str(), &old_info) == 0 && S_ISREG(old_info.st_mode)) {
      mode = old_info.st_mode & 07777;
    } else {
      // A new file is no more open than its folder: 0600 in a folder of 0700.
      struct stat folder_info {};
      if (::stat(directory_of(made).c_str(), &folder_info) != 0 ||
          ::stat(made.c_str(), &made_info) != 0)
        return from_errno(errno);
      mode = made_info.st_mode & folder_info.st_mode & 0666;
    }
    if (::chmod(made.c_str(), mode) != 0) return from_errno(errno);
    return HostError::None;
  }

  bool tag_alive(const std::string& tag) override {
    if (tag.empty() || tag.size() > 9 || tag.find_first_not_of("0123456789") != tag.npos)
      return true;
    const pid_t pid = static_cast<pid_t>(std::stol(tag));
    // Another user's process answers EPERM: it lives.
    return pid <= 0 || ::kill(pid, 0) == 0 || errno != ESRCH;
  }

  HostError inspect(const std::string& name, HostEntry& entry) override {
    entry = HostEntry{};
    struct stat info {};
    const bool found = ::lstat(name.c_str(), &info) == 0;
    if (!found && errno != ENOENT) return from_errno(errno);
    if (found) {
      entry.kind = S_ISREG(info.st_mode)   ? HostEntry::Kind::Regular
                   : S_ISDIR(info.st_mode) ? HostEntry::Kind::Directory
                   : S_ISLNK(info.st_mode) ? HostEntry::Kind::Link
                                           : HostEntry::Kind::Other;
      entry.size = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
      entry.ours = info.st_uid == ::geteuid();
    }
    // Renaming over a name or removing it takes the right to change its folder; in a sticky
    // folder (/tmp) also owning the file or the folder.
    const std::string folder = directory_of(name);
    struct stat folder_info {};
    if (::stat(folder.c_str(), &folder_info) != 0) return from_errno(errno);
    entry.replaceable = ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
    if (found && (folder_info.st_mode & S_ISVTX) && ::geteuid() != 0 && !entry.ours &&
        folder_info.st_uid != ::geteuid())
      entry.replaceable = false;
    return HostError::None;
  }

  HostError make_folders(const std::string& path, std::vector<std::string>& made) override {
    made.clear();
    // Each missing folder on the way, from the top down, as mkdir -p would.
    for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
      const std::string folder = path.substr(0, end);
      if (!folder.empty() && ::mkdir(folder.c_str(), 0700) == 0)
        made.push_back(folder);
      else if (!folder.empty() && errno != EEXIST)
        return from_errno(errno);
      if (end == std::string::npos) break;
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return from_errno(errno);
    return S_ISDIR(info.st_mode) ? HostError::None : HostError::NotAPath;
  }

 private:
  class PosixLock final : public HostLock {
   public:
    PosixLock(std::string name, int fd) : name_(std::move(name)), fd_(fd) {}
    // Removed while still held, so no one else takes a lock on the departing file.
    ~PosixLock() override {
      ::unlink(name_.c_str());
      ::close(fd_);
    }
    PosixLock(const PosixLock&) = delete;
    PosixLock& operator=(const PosixLock&) = delete;

   private:
    std::string name_;
    int fd_;
  };

  // Whether any process holds a lock on the file under name, from the kernel's table of
  // locks (/proc/locks: "1: FLOCK  ADVISORY  WRITE 4242 fe:00:10954872 0 EOF"). The inode
  // alone is compared, so another file system's file of the same number counts as held;
  // when the table cannot be read, every file is held.
  static bool lock_held(const std::string& name) {
    struct stat info {};
    if (::lstat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return true;
    int fd;
    do {
      fd = ::open("/proc/locks", O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return true;
    std::string table;
    char chunk[4096];
    for (;;) {
      const ssize_t got = ::read(fd, chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        ::close(fd);
        return true;
      }
      if (got == 0) break;
      table.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
    const std::string inode = ":" + std::to_string(info.st_ino) + " ";
    for (std::size_t at = table.find(inode); at != std::string::npos;
         at = table.find(inode, at + 1)) {
      // The field is major:minor:inode, in hex, hex and decimal.
      const std::size_t start = table.find_last_of(" \n", at);
      const std::string field = table.substr(start + 1, at - start - 1);
      if (std::count(field.begin(), field.end(), ':') == 1) return true;
    }
    return false;
  }

  // Only regular files are read or written; the descriptor then blocks as usual.
  static HostError regular_and_blocking(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return from_errno(errno);
    if (!S_ISREG(info.st_mode)) return HostError::NotRegular;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return from_errno(errno);
    return HostError::None;
  }
};

}  // namespace

std::unique_ptr<HostFiles> make_posix_files() {
  return std::make_unique<PosixFiles>();
}

}  // namespace qm
