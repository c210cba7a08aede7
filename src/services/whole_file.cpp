#include "services/whole_file.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace qm {

// Other, and a value with no case of its own, gets the general text after the switch.
std::string host_error_text(HostError error) {
  switch (error) {
    case HostError::None:
      return "Success";
    case HostError::NotFound:
      return "No such file or directory";
    case HostError::Permission:
      return "Permission denied";
    case HostError::TooMany:
      return "Too many open files";
    case HostError::NotAPath:
      return "Not a directory";
    case HostError::Io:
      return "Input/output error";
    case HostError::NoSpace:
      return "No space left on device";
    case HostError::NotRegular:
      return "Not a regular file";
    case HostError::Exists:
      return "File exists";
    case HostError::Other:
      break;
  }
  return "The host refused";
}

namespace {

constexpr const char* kTemporaryMark = ".qm-tmp.";

// Temporaries of whole-file writes into path's folder whose program is gone (killed before
// its rename) are removed, quietly: this user's regular files of that form only.
void remove_dead_temporaries(HostFiles& host, const std::string& path) {
  const auto slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string listed = slash == std::string::npos ? ""
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  std::vector<std::string> names;
  if (host.list(listed, names) != HostError::None) return;
  const std::string own_tag = host.process_tag();
  const std::string mark = kTemporaryMark;
  bool removed = false;
  for (const std::string& name : names) {
    const auto at = name.rfind(mark);
    if (at == std::string::npos || at == 0) continue;
    const std::string tag = name.substr(at + mark.size());
    if (tag.empty() || tag.find_first_not_of("0123456789") != std::string::npos) continue;
    if (tag == own_tag || host.tag_alive(tag)) continue;
    HostEntry entry;
    if (host.inspect(folder + name, entry) != HostError::None) continue;
    if (entry.kind != HostEntry::Kind::Regular || !entry.ours) continue;
    removed |= host.remove(folder + name) == HostError::None;
  }
  if (removed) host.sync_directory(path);
}

bool read_file(HostFiles& host, const std::string& path, std::size_t limit, bool whole,
               std::vector<std::uint8_t>& bytes, std::string& error) {
  auto refuse = [&](const std::string& why) {
    error = "cannot read " + path + ": " + why;
    return false;
  };
  std::unique_ptr<HostFile> file;
  if (HostError opened = host.open(path, HostOpen::Read, file); opened != HostError::None)
    return refuse(host_error_text(opened));
  if (whole && file->size() > limit) {
    return refuse("larger than " + std::to_string(limit) + " bytes");
  }
  // Cleared only now: a refusal above leaves the caller's bytes as they were, while a read that
  // fails later leaves the part read so far.
  bytes.clear();
  // The size may change while it is read: never more than limit and one byte.
  const std::size_t most = whole ? limit + 1 : limit;
  std::uint8_t chunk[65536];
  while (bytes.size() < most) {
    std::size_t got = 0;
    const std::size_t want = std::min(sizeof chunk, most - bytes.size());
    if (HostError read = file->read_at(bytes.size(), chunk, want, got); read != HostError::None)
      return refuse(host_error_text(read));
    bytes.insert(bytes.end(), chunk, chunk + got);
    // A short read is taken as the end of the file; an empty file ends here with got 0.
    if (got < want) break;
  }
  // Reached only with whole set: for a limit of 100 the loop reads up to 101 bytes, and the extra
  // one shows that the file grew past the limit after the size check.
  if (bytes.size() > limit) return refuse("larger than " + std::to_string(limit) + " bytes");
  return true;
}

}  // namespace

bool read_whole_file(HostFiles& host, const std::string& path, std::size_t limit,
                     std::vector<std::uint8_t>& bytes, std::string& error) {
  return read_file(host, path, limit, true, bytes, error);
}

bool read_whole_file(const std::string& path, std::size_t limit, std::vector<std::uint8_t>& bytes,
                     std::string& error) {
  // The host made here lives until the end of the return expression, so it outlasts the read.
  return read_whole_file(*make_posix_files(), path, limit, bytes, error);
}

bool read_file_start(const std::string& path, std::size_t limit, std::vector<std::uint8_t>& bytes,
                     std::string& error) {
  return read_file(*make_posix_files(), path, limit, false, bytes, error);
}

bool write_whole_file(HostFiles& host, const std::string& path, const void* data, std::size_t size,
                      std::string& error) {
  auto refuse = [&](HostError why) {
    error = "cannot write " + path + ": " + host_error_text(why);
    return false;
  };
  {
    std::unique_ptr<HostFile> existing;
    // Opened only to learn what path is. Other errors pass, since a missing file is simply
    // created, and the block closes the file before the rename.
    const HostError found = host.open(path, HostOpen::Read, existing);
    if (found == HostError::NotRegular) return refuse(found);
  }
  remove_dead_temporaries(host, path);
  const std::string temporary = path + kTemporaryMark + host.process_tag();
  std::unique_ptr<HostFile> file;
  HostError step = host.open(temporary, HostOpen::CreateNew, file);
  if (step == HostError::Exists) {
    // Left by an earlier program of the same number that did not finish.
    host.remove(temporary);
    step = host.open(temporary, HostOpen::CreateNew, file);
  }
  if (step != HostError::None) return refuse(step);
  if (step = host.keep_mode(path, temporary); step != HostError::None) {
    file.reset();
    host.remove(temporary);
    return refuse(step);
  }
  // Each step runs only if those before it succeeded, so step keeps the first error. The flush
  // comes before the rename, or a crash could leave the new name on unfinished data.
  step = file->write_at(0, data, size);
  if (step == HostError::None) step = file->sync();
  file.reset();
  if (step == HostError::None) step = host.rename(temporary, path);
  if (step != HostError::None) {
    host.remove(temporary);
    return refuse(step);
  }
  // The new file is in place; a directory that cannot be flushed leaves it there.
  if (step = host.sync_directory(path); step != HostError::None) return refuse(step);
  return true;
}

HostError make_folders_durably(HostFiles& host, const std::string& path) {
  std::vector<std::string> made;
  HostError error = host.make_folders(path, made);
  // A folder's entry is its parent's: flushing a name in the parent's place flushes it.
  for (const std::string& folder : made) {
    const HostError flushed = host.sync_directory(folder);
    if (error == HostError::None) error = flushed;
  }
  return error;
}

bool write_whole_file(const std::string& path, const void* data, std::size_t size,
                      std::string& error) {
  return write_whole_file(*make_posix_files(), path, data, size, error);
}

}  // namespace qm
