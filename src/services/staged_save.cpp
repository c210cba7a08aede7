// The save pair replaced at one instant and recovered after a crash at any other, under a
// lock that keeps other programs from saving or reading it meanwhile.
//
// A commit, with the lock held and the directory recovered:
//   1. each new file is written to "<file>.qm-new.<tag>" (made new, never through a link)
//      and flushed; then the directory is flushed;
//   2. the marker "<first>.qm-commit.<tag>" is made and the directory flushed: from here on
//      the new files are the set;
//   3. each new file is renamed over its file, the directory flushed, the marker removed.
// Recovery, with the lock held: a marker means its program's new files are renamed into
// place (those still there) and the marker removed; every other leftover is removed. A crash
// before the marker is on the disk thus leaves the old set, a crash after it the new one.
#include <algorithm>
#include <utility>

#include "services/staged_save.h"

#include "services/files_internal.h"

namespace qm {

using namespace files_detail;

namespace {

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
  const ErrorSite site = reading ? ErrorSite::restore_game : ErrorSite::save_game;
  if (set.names.empty()) raise(err::bad_file_name_or_number, site, "an empty file set");
  unlock();
  const std::string lock_name = set.path(set.names.front() + kLockMark);
  HostError error = host_.lock(lock_name, lock_);
  if (error == HostError::permission && reading) {
    recover(set);  // fails only when something is left that it may not remove
    return;
  }
  if (error != HostError::none) raise(open_error(host_, error, lock_name, true), site, lock_name);
  set_ = set;
  recover_locked(set);
}

void StagedSave::unlock() {
  lock_.reset();
}

void StagedSave::recover_locked(const FileSet& set) {
  constexpr ErrorSite site = ErrorSite::save_game;
  std::vector<std::string> names;
  HostError error = host_.list(set.directory, names);
  if (error != HostError::none) raise(open_error(host_, error, set.path(""), true), site);
  auto has = [&](const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  const std::string& first = set.names.front();
  const std::string lock_name = first + kLockMark;
  bool changed = false;
  auto rename_into_place = [&](const std::string& from, const std::string& to) {
    HostError renamed = host_.rename(set.path(from), set.path(to));
    if (renamed != HostError::none) {
      raise(open_error(host_, renamed, set.path(to), true), site, set.path(to));
    }
    names.erase(std::find(names.begin(), names.end(), from));
    changed = true;
  };

  for (const std::string& name : std::vector<std::string>(names)) {
    if (!starts_with(name, first + kCommitMark)) continue;
    const std::string tag = name.substr(first.size() + std::string(kCommitMark).size());
    for (const std::string& file : set.names) {
      if (has(file + kTemporaryMark + tag)) rename_into_place(file + kTemporaryMark + tag, file);
    }
    if (changed) {
      error = host_.sync_directory(set.path(first));
      if (error != HostError::none) raise(write_error(error), site, set.path(first));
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
  std::vector<std::string> leftovers;
  for (const std::string& name : names) {
    if (name == lock_name) continue;
    for (const std::string& file : set.names) {
      if (starts_with(name, file + kLeftoverMark)) {
        leftovers.push_back(name);
        break;
      }
    }
  }
  std::stable_partition(leftovers.begin(), leftovers.end(), [&](const std::string& name) {
    return !starts_with(name, first + kCommitMark);
  });
  for (const std::string& name : leftovers) {
    error = host_.remove(set.path(name));
    if (error != HostError::none && error != HostError::not_found) {
      raise(open_error(host_, error, set.path(name), true), site, set.path(name));
    }
    changed = true;
  }
  if (changed) {
    error = host_.sync_directory(set.path(first));
    if (error != HostError::none) raise(write_error(error), site, set.path(first));
  }
}

bool StagedSave::recover(const FileSet& set, bool report) {
  try {
    if (set.names.empty()) return true;
    std::vector<std::string> names;
    if (host_.list(set.directory, names) != HostError::none) return true;  // nothing to find
    const bool left_over = std::any_of(names.begin(), names.end(), [&](const std::string& name) {
      return std::any_of(set.names.begin(), set.names.end(), [&](const std::string& file) {
        return starts_with(name, file + kLeftoverMark);
      });
    });
    if (!left_over) return true;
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
  raise(number, ErrorSite::save_game, std::move(name));
}

void StagedSave::commit() {
  if (!staging_) return;
  for (auto& staged : staged_) {
    if (staged->failed) fail_commit(staged->failed, staged->name);
    if (!staged->file) fail_commit(err::bad_file_mode, staged->name + ": never written");
  }

  // 1.
  for (auto& staged : staged_) {
    HostError error = host_.keep_mode(staged->name, staged->temporary);
    if (error != HostError::none) fail_commit(write_error(error), staged->name);
    error = staged->file->sync();
    if (error != HostError::none) fail_commit(write_error(error), staged->name);
    staged->file.reset();
  }
  const std::string first = set_.path(set_.names.front());
  HostError error = host_.sync_directory(first);
  if (error != HostError::none) fail_commit(write_error(error), first);

  // 2.
  const std::string marker = set_.path(set_.names.front() + kCommitMark + host_.process_tag());
  std::unique_ptr<HostFile> made;
  error = host_.open(marker, HostOpen::create_new, made);
  if (error != HostError::none) fail_commit(open_error(host_, error, marker, true), marker);
  made.reset();
  error = host_.sync_directory(first);
  if (error != HostError::none) {
    // Not known to be on the disk: taken back, and the old set stays.
    host_.remove(marker);
    fail_commit(write_error(error), first);
  }

  // 3. Committed: what is left is the recovery of this marker. One that fails is tried once
  // more; failing again, it is reported, and the next recovery finishes it.
  staged_.clear();
  staging_ = false;
  try {
    recover_locked(set_);
  } catch (const RunTimeError&) {
    try {
      recover_locked(set_);
    } catch (const RunTimeError&) {
      unlock();
      throw;
    }
  }
  unlock();
}

}  // namespace qm
