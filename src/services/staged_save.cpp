// The save pair replaced at one instant and recovered after a crash at any other, under a
// lock that keeps other programs from saving or reading it meanwhile.
//
// A commit, with the lock held and the directory recovered:
//   1. each new file is written to "<file>.qm-new.<tag>" (made new, never through a link)
//      and flushed; then the directory is flushed;
//   2. the marker "<first>.qm-commit.<tag>" is made and the directory flushed: from here on
//      the new files are the set;
//   3. each new file is renamed over its file, the directory flushed, the marker removed.
// Before the marker, each file of the set is checked to be one the renames can replace. A
// failure after the marker takes it back (removed, the directory flushed) and is reported;
// where its removal cannot be made durable the marker is made again, and the save stands
// for the next recovery to finish: a marker the disk may keep is never left without its files.
// Recovery, with the lock held: a marker (empty, under a name of our form) whose new files
// parse as their kinds means they are renamed into place (those still there) and the marker
// removed; every other leftover of ours is removed. Only this user's regular files (and
// links, never followed) under the names above are touched. A crash before the marker is on
// the disk thus leaves the old set, a crash after it the new one.
#include <algorithm>
#include <string_view>
#include <utility>

#include "services/staged_save.h"

#include "services/files_internal.h"
#include "services/whole_file.h"

namespace qm {

using namespace files_detail;

namespace {

// Marks a leftover that is a link in the list of own_leftovers: a "/" ends no name.
constexpr std::string_view kLinkSuffix = "/link";

bool starts_with(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

// Names the set's files in the old form: one temporary per file, and a copy of each file but
// the last kept until all were renamed. A copy beside an unrenamed temporary is the old file.
constexpr const char* kOldTemporary = ".qm-new";
constexpr const char* kOldCopy = ".qm-old";

}  // namespace

StagedSave::~StagedSave() {
  if (staging_) remove_temporaries();
}

std::string FileSet::path(const std::string& name) const {
  if (directory.empty()) return name;
  if (directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

std::string StagedSave::claim(const std::string& name) {
  if (!staging_) return {};
  for (auto& staged : staged_) {
    if (staged->name != name) continue;
    // Written again: the earlier temporary is dropped.
    if (staged->file || staged->written) {
      staged->file.reset();
      host_.remove(staged->temporary);
    }
    staged->failed = 0;
    staged->written = true;
    return staged->temporary;
  }
  return {};
}

void StagedSave::hand_over(const std::string& name, std::unique_ptr<HostFile> file, int failed) {
  for (auto& staged : staged_) {
    if (staged->name != name) continue;
    staged->file = std::move(file);
    if (failed) staged->failed = failed;
  }
}

void StagedSave::fail(const std::string& name, int error) {
  for (auto& staged : staged_) {
    if (staged->name == name) staged->failed = error;
  }
}

void StagedSave::lock(const FileSet& set, bool reading) {
  const ErrorSite site = reading ? ErrorSite::RestoreGame : ErrorSite::SaveGame;
  if (set.names.empty()) raise(err::bad_file_name_or_number, site, "an empty file set");
  unlock();
  const std::string lock_name = set.path(set.names.front() + kLockMark);
  HostError error = host_.lock(lock_name, lock_);
  if (error == HostError::Permission && reading) {
    // No program of ours can save here either, so leftovers are recovered without the
    // lock; this fails only when one is left that it may not remove.
    if (!own_leftovers(set).empty()) recover_locked(set);
    return;
  }
  if (error != HostError::None) raise(open_error(host_, error, lock_name, true), site, lock_name);
  set_ = set;
  recover_locked(set);
}

void StagedSave::unlock() {
  lock_.reset();
}

std::vector<std::string> StagedSave::own_leftovers(const FileSet& set) {
  std::vector<std::string> names;
  std::vector<std::string> own;
  if (host_.list(set.directory, names) != HostError::None) return own;
  for (const std::string& name : names) {
    if (!own_form(set, name)) continue;
    HostEntry entry;
    if (host_.inspect(set.path(name), entry) != HostError::None) continue;
    // A directory or another user's file is not ours, whatever its name. A link is removed
    // (never followed), but never taken for a marker or a staged file.
    if (!entry.ours) continue;
    if (entry.kind == HostEntry::Kind::Regular) own.push_back(name);
    if (entry.kind == HostEntry::Kind::Link) own.push_back(name + std::string(kLinkSuffix));
  }
  return own;
}

bool StagedSave::own_form(const FileSet& set, const std::string& name) {
  auto tagged = [&](const std::string& start) {
    return starts_with(name, start) && name.size() > start.size() &&
           name.find_first_not_of("0123456789", start.size()) == std::string::npos;
  };
  for (const std::string& file : set.names) {
    if (tagged(file + kTemporaryMark) || name == file + kOldTemporary || name == file + kOldCopy)
      return true;
  }
  return tagged(set.names.front() + kCommitMark) || name == set.names.front() + kLockMark;
}

bool StagedSave::parses(const FileSet& set, std::size_t index, const std::string& path) {
  if (index >= set.kinds.size() || !set.kinds[index]) return true;
  std::vector<std::uint8_t> bytes;
  std::string why;
  return read_whole_file(host_, path, kMaxStagedBytes, bytes, why) && set.kinds[index](bytes);
}

void StagedSave::recover_locked(const FileSet& set) {
  constexpr ErrorSite site = ErrorSite::SaveGame;
  // Links are removed as they are, the lock is left; the rest are regular files.
  std::vector<std::string> links;
  std::vector<std::string> names;
  for (const std::string& name : own_leftovers(set)) {
    if (name.size() > kLinkSuffix.size() &&
        name.compare(name.size() - kLinkSuffix.size(), kLinkSuffix.size(), kLinkSuffix) == 0)
      links.push_back(name.substr(0, name.size() - kLinkSuffix.size()));
    else if (name != set.names.front() + kLockMark)
      names.push_back(name);
  }
  auto has = [&](const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  const std::string& first = set.names.front();
  bool changed = false;
  auto rename_into_place = [&](const std::string& from, const std::string& to) {
    HostError renamed = host_.rename(set.path(from), set.path(to));
    if (renamed != HostError::None) {
      raise(open_error(host_, renamed, set.path(to), true), site, set.path(to));
    }
    names.erase(std::find(names.begin(), names.end(), from));
    changed = true;
  };

  for (const std::string& name : std::vector<std::string>(names)) {
    if (!starts_with(name, first + kCommitMark)) continue;
    // A marker is an empty file, and its files parse as theirs: anything else under the
    // name (a forgery, a damaged disk) commits nothing and goes as a leftover.
    HostEntry entry;
    if (host_.inspect(set.path(name), entry) != HostError::None || entry.size != 0) continue;
    const std::string tag = name.substr(first.size() + std::string(kCommitMark).size());
    bool whole = true;
    for (std::size_t i = 0; i < set.names.size(); ++i) {
      const std::string temporary = set.names[i] + kTemporaryMark + tag;
      if (has(temporary)) whole = whole && parses(set, i, set.path(temporary));
    }
    if (!whole) continue;
    for (const std::string& file : set.names) {
      if (has(file + kTemporaryMark + tag)) rename_into_place(file + kTemporaryMark + tag, file);
    }
    if (changed) {
      HostError error = host_.sync_directory(set.path(first));
      if (error != HostError::None) raise(write_error(error), site, set.path(first));
    }
  }

  bool old_unfinished = false;
  for (const std::string& file : set.names) old_unfinished |= has(file + kOldTemporary);
  if (old_unfinished) {
    for (const std::string& file : set.names) {
      if (has(file + kOldCopy)) rename_into_place(file + kOldCopy, file);
    }
  }

  // Markers go last: a crash on the way leaves them, and the next recovery goes on.
  names.insert(names.begin(), links.begin(), links.end());
  std::stable_partition(names.begin(), names.end(), [&](const std::string& name) {
    return !starts_with(name, first + kCommitMark);
  });
  for (const std::string& name : names) {
    HostError error = host_.remove(set.path(name));
    if (error != HostError::None && error != HostError::NotFound) {
      raise(open_error(host_, error, set.path(name), true), site, set.path(name));
    }
    changed = true;
  }
  if (changed) {
    HostError error = host_.sync_directory(set.path(first));
    if (error != HostError::None) raise(write_error(error), site, set.path(first));
  }
}

bool StagedSave::recover(const FileSet& set, bool report) {
  try {
    if (set.names.empty()) return true;
    if (own_leftovers(set).empty()) return true;
    const bool held = lock_ != nullptr;
    if (held) {
      recover_locked(set);
    } else {
      lock(set);
      unlock();
    }
    return true;
  } catch (const RunTimeError&) {
    unlock();
    if (report) throw;
    return false;
  }
}

void StagedSave::begin(const FileSet& set) {
  if (staging_) abandon();
  lock(set);
  const std::string tag = host_.process_tag();
  for (const std::string& name : set.names) {
    auto staged = std::make_unique<Staged>();
    staged->name = set.path(name);
    staged->temporary = set.path(name + kTemporaryMark + tag);
    staged_.push_back(std::move(staged));
  }
  staging_ = true;
}

void StagedSave::remove_temporaries() {
  for (auto& staged : staged_) {
    staged->file.reset();
    if (staged->written) host_.remove(staged->temporary);
  }
  staged_.clear();
  staging_ = false;
}

void StagedSave::abandon() {
  remove_temporaries();
  unlock();
}

void StagedSave::fail_commit(int number, std::string name) {
  abandon();
  raise(number, ErrorSite::SaveGame, std::move(name));
}

void StagedSave::commit() {
  if (!staging_) return;
  check_replaceable();
  flush_staged();
  if (!make_marker()) return;
  put_in_place();
}

void StagedSave::check_replaceable() {
  // The renames after the marker must not meet a refusal that can be seen now: a directory
  // or a device in the way, or a file this program may not replace.
  for (auto& staged : staged_) {
    HostEntry entry;
    HostError error = host_.inspect(staged->name, entry);
    if (error != HostError::None)
      fail_commit(open_error(host_, error, staged->name, true), staged->name);
    if (entry.kind != HostEntry::Kind::Missing && entry.kind != HostEntry::Kind::Regular)
      fail_commit(err::path_file_access_error, staged->name + ": not a regular file");
    if (!entry.replaceable) fail_commit(err::permission_denied, staged->name);
  }
  for (auto& staged : staged_) {
    if (staged->failed) fail_commit(staged->failed, staged->name);
    if (!staged->file) fail_commit(err::bad_file_mode, staged->name + ": never written");
  }
}

void StagedSave::flush_staged() {
  for (auto& staged : staged_) {
    HostError error = host_.keep_mode(staged->name, staged->temporary);
    if (error != HostError::None) fail_commit(write_error(error), staged->name);
    error = staged->file->sync();
    if (error != HostError::None) fail_commit(write_error(error), staged->name);
    staged->file.reset();
  }
  const std::string first = set_.path(set_.names.front());
  const HostError error = host_.sync_directory(first);
  if (error != HostError::None) fail_commit(write_error(error), first);
}

bool StagedSave::sync_twice() {
  const std::string first = set_.path(set_.names.front());
  return host_.sync_directory(first) == HostError::None ||
         host_.sync_directory(first) == HostError::None;
}

std::string StagedSave::marker() const {
  return set_.path(set_.names.front() + kCommitMark + host_.process_tag());
}

bool StagedSave::make_marker() {
  std::unique_ptr<HostFile> made;
  const HostError opened = host_.open(marker(), HostOpen::CreateNew, made);
  if (opened != HostError::None) fail_commit(open_error(host_, opened, marker(), true), marker());
  made.reset();
  const std::string first = set_.path(set_.names.front());
  const HostError error = host_.sync_directory(first);
  if (error == HostError::None) return true;
  // Not known to be on the disk: taken back, and the old set stays.
  fail_after_marker(write_error(error), first);
  return false;
}

void StagedSave::fail_after_marker(int number, std::string name) {
  // The marker goes first, durably, so that it never comes back without its files.
  if (host_.remove(marker()) != HostError::None) {
    // It stays: a byte in it voids it (a marker is an empty file), so neither the disk nor
    // the next start commits the save reported here as failed.
    std::unique_ptr<HostFile> file;
    if (host_.open(marker(), HostOpen::Write, file) == HostError::None &&
        file->write_at(0, "x", 1) == HostError::None)
      file->sync();
    file.reset();
    staged_.clear();
    staging_ = false;
    unlock();
    raise(number, ErrorSite::SaveGame, std::move(name));
  }
  if (sync_twice()) fail_commit(number, std::move(name));
  // Gone here but perhaps not on the disk: the save must stand here too, or the next start
  // would drop files the disk may still commit. Made again, the next recovery finishes it.
  std::unique_ptr<HostFile> made;
  const bool stands = host_.open(marker(), HostOpen::CreateNew, made) == HostError::None;
  made.reset();
  // Otherwise the files stay for a marker the disk brings back.
  staged_.clear();
  staging_ = false;
  unlock();
  if (!stands) raise(number, ErrorSite::SaveGame, std::move(name));
}

void StagedSave::put_in_place() {
  // Committed. A rename that fails is tried once more; failing again before any file was
  // renamed, the commit is taken back and reported. Once a file is renamed the new set
  // stands, and whatever is left (a rename, the marker) the next recovery finishes.
  bool all_renamed = true;
  for (std::size_t i = 0; i < staged_.size(); ++i) {
    Staged& staged = *staged_[i];
    HostError error = host_.rename(staged.temporary, staged.name);
    if (error != HostError::None) error = host_.rename(staged.temporary, staged.name);
    if (error == HostError::None) continue;
    all_renamed = false;
    if (i > 0) break;
    fail_after_marker(open_error(host_, error, staged.name, true), staged.name);
    return;
  }
  staged_.clear();
  staging_ = false;
  // The marker goes only once the renames are on the disk.
  if (all_renamed && sync_twice() && host_.remove(marker()) == HostError::None)
    host_.sync_directory(set_.path(set_.names.front()));
  unlock();
}

}  // namespace qm
