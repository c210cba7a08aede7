// Numbered open files over the host's file system, and the staged replace of the save files.
#include "services/files.h"

#include <cstring>
#include <utility>
#include <vector>

#include "services/files_internal.h"
#include "services/number_reading.h"
#include "services/text.h"

namespace qm {
namespace files_detail {

bool bad_name(const std::string& name) {
  return name.empty() || name.find('\0') != std::string::npos;
}

namespace {

bool directory_missing(HostFiles& host, const std::string& name) {
  auto slash = name.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return false;
  return !host.exists(name.substr(0, slash));
}

}  // namespace

// A refusal while opening or creating name. A missing file is 53 only where the file is to be
// read and its directory exists; creating fails only for a missing directory.
int open_error(HostFiles& host, HostError error, const std::string& name, bool creating) {
  switch (error) {
    case HostError::not_found:
      return creating || directory_missing(host, name) ? err::path_not_found : err::file_not_found;
    case HostError::permission:
      return err::permission_denied;
    case HostError::too_many:
      return err::too_many_files;
    case HostError::not_a_path:
      return err::path_not_found;
    case HostError::no_space:
      return err::disk_full;
    case HostError::io:
      return err::device_io_error;
    case HostError::none:
    case HostError::other:
      break;
  }
  return err::path_file_access_error;
}

// A write or flush to the disk that did not complete.
int write_error(HostError error) {
  return error == HostError::io ? err::device_io_error : err::disk_full;
}

}  // namespace files_detail

using namespace files_detail;

namespace {

constexpr std::size_t kBufferSize = 512;
constexpr int kDefaultRecordLength = 128;
constexpr const char* kBackupSuffix = ".qm-old";

// Copies from to to and flushes the copy; existed is false (and nothing is made) when from
// does not exist.
HostError copy_file(HostFiles& host, const std::string& from, const std::string& to,
                    bool& existed) {
  existed = false;
  std::unique_ptr<HostFile> source;
  HostError error = host.open(from, HostOpen::read, source);
  if (error == HostError::not_found) return HostError::none;
  if (error != HostError::none) return error;
  existed = true;
  std::unique_ptr<HostFile> copy;
  error = host.open(to, HostOpen::create_truncate_write, copy);
  if (error != HostError::none) return error;
  std::vector<char> chunk(1 << 16);
  std::uint64_t offset = 0;
  for (;;) {
    std::size_t got = 0;
    error = source->read_at(offset, chunk.data(), chunk.size(), got);
    if (error != HostError::none) return error;
    if (got == 0) break;
    error = copy->write_at(offset, chunk.data(), got);
    if (error != HostError::none) return error;
    offset += got;
  }
  return copy->sync();
}

}  // namespace

struct Files::OpenFile final : ByteReader {
  std::string name;
  FileMode mode = FileMode::Input;
  int record_length = kDefaultRecordLength;
  std::unique_ptr<HostFile> file;
  bool staged = false;  // an Output file writing to its temporary
  int failed = 0;       // the error of a write that did not complete; its bytes are lost
  // Input: the next byte to read. Output: the bytes handed to the host so far.
  std::uint64_t position = 0;
  std::array<std::uint8_t, kBufferSize> buffer{};
  std::size_t fill = 0;
  std::uint64_t buffer_start = 0;  // Input: the file offset of buffer[0]

  int peek() override {
    if (position >= buffer_start + fill) {
      buffer_start = position;
      fill = 0;
      HostError error = file->read_at(position, buffer.data(), buffer.size(), fill);
      if (error != HostError::none) {
        fill = 0;
        raise(err::device_io_error, ErrorSite::read_number, name);
      }
      if (fill == 0) return -1;
    }
    std::uint8_t byte = buffer[position - buffer_start];
    return byte == 26 ? -1 : byte;  // Ctrl+Z ends the file
  }
  void next() override { ++position; }

  // Hands the buffer to the host; the error number, or 0.
  int flush() {
    if (fill == 0) return 0;
    HostError error = file->write_at(position, buffer.data(), fill);
    if (error != HostError::none) {
      fill = 0;
      failed = write_error(error);
      return failed;
    }
    position += fill;
    fill = 0;
    return 0;
  }
};

Files::Files(HostFiles& host) : host_(host) {}

Files::~Files() {
  try {
    close_all();
  } catch (const RunTimeError&) {
    // Reported already, or nobody left to tell.
  }
}

void Files::open_file(const std::string& name, int number, FileMode mode, int record_length) {
  constexpr ErrorSite site = ErrorSite::open_file;
  if (number < 1 || number > 255) raise(err::bad_file_name_or_number, site, name);
  if (table_[number]) raise(err::file_already_open, site, name);
  if (record_length < 0) raise(err::illegal_function_call, site, name);
  if (mode == FileMode::Output) {
    for (const auto& open : table_) {
      if (open && open->name == name) raise(err::file_already_open, site, name);
    }
  }
  if (bad_name(name)) raise(err::bad_file_name_or_number, site, name);

  auto entry = std::make_unique<OpenFile>();
  entry->name = name;
  entry->mode = mode;
  entry->record_length = record_length > 0 ? record_length : kDefaultRecordLength;
  HostError error = HostError::none;
  switch (mode) {
    case FileMode::Input:
      error = host_.open(name, HostOpen::read, entry->file);
      if (error != HostError::none) raise(open_error(host_, error, name, false), site, name);
      break;
    case FileMode::Output:
      if (staging_) {
        Staged& staged = stage(name);
        error = host_.open(staged.temporary, HostOpen::create_truncate_write, entry->file);
        entry->staged = true;
      } else {
        error = host_.open(name, HostOpen::create_truncate_write, entry->file);
      }
      if (error != HostError::none) raise(open_error(host_, error, name, true), site, name);
      break;
    case FileMode::Random:
      error = host_.open(name, HostOpen::create_read_write, entry->file);
      // Records are only ever read, so a file the host lets us read but not write serves.
      if (error == HostError::permission && host_.exists(name)) {
        error = host_.open(name, HostOpen::read, entry->file);
      }
      if (error != HostError::none) raise(open_error(host_, error, name, true), site, name);
      break;
    default:
      raise(err::bad_file_mode, site, name);
  }
  table_[number] = std::move(entry);
}

void Files::finish_file(std::unique_ptr<OpenFile> file, ErrorSite site, bool write_out) {
  int error = 0;
  if (file->mode == FileMode::Output && !file->failed && write_out) error = file->flush();
  if (file->staged) {
    for (auto& staged : staged_) {
      if (staged->name != file->name) continue;
      staged->file = std::move(file->file);
      if (file->failed) staged->failed = file->failed;
    }
  }
  if (error) raise(error, site, file->name);
}

void Files::close_file(int number) {
  if (number < 1 || number > 255 || !table_[number]) return;
  finish_file(std::move(table_[number]), ErrorSite::close_file, true);
}

void Files::close_all() {
  // Every file is closed even when one fails; the first failure is raised at the end.
  std::unique_ptr<RunTimeError> first;
  for (auto& slot : table_) {
    if (!slot) continue;
    // A staged file is thrown away below, so it is not written out.
    bool write_out = !slot->staged;
    try {
      finish_file(std::move(slot), ErrorSite::close_file, write_out);
    } catch (const RunTimeError& error) {
      if (!first) first = std::make_unique<RunTimeError>(error);
    }
  }
  if (staging_) abandon_staged_writes();
  if (first) throw *first;
}

Files::OpenFile& Files::open_entry(int number, FileMode mode, ErrorSite site) {
  if (number < 1 || number > 255 || !table_[number]) raise(err::bad_file_name_or_number, site);
  OpenFile& file = *table_[number];
  if (file.mode != mode) raise(err::bad_file_mode, site, file.name);
  return file;
}

std::int16_t Files::get_record(int number, std::int64_t record) {
  constexpr ErrorSite site = ErrorSite::get_record;
  OpenFile& file = open_entry(number, FileMode::Random, site);
  if (record < 1) raise(err::bad_record_number, site, file.name);
  if (file.record_length < 2) raise(err::bad_record_length, site, file.name);
  // Past any offset the host can address lies only the end of the file: zeros.
  auto offset = static_cast<unsigned __int128>(record - 1) *
                static_cast<unsigned __int128>(file.record_length);
  if (offset > static_cast<unsigned __int128>(INT64_MAX - 2)) return 0;
  std::uint8_t bytes[2] = {0, 0};
  std::size_t got = 0;
  HostError error = file.file->read_at(static_cast<std::uint64_t>(offset), bytes, 2, got);
  if (error != HostError::none) raise(err::device_io_error, site, file.name);
  if (got < 2) bytes[1] = 0;
  if (got < 1) bytes[0] = 0;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)));
}

float Files::read_number(int number) {
  constexpr ErrorSite site = ErrorSite::read_number;
  OpenFile& file = open_entry(number, FileMode::Input, site);
  std::string item;
  if (!scan_number_item(file, item)) raise(err::input_past_end, site, file.name);
  return convert_number_item(item);
}

void Files::write_numbers_line(int number, float value) {
  constexpr ErrorSite site = ErrorSite::write_numbers_line;
  OpenFile& file = open_entry(number, FileMode::Output, site);
  if (file.failed) raise(file.failed, site, file.name);
  std::string text = number_text(value);
  if (!text.empty() && text.front() == ' ') text.erase(0, 1);
  text += "\r\n";
  for (char c : text) {
    file.buffer[file.fill++] = static_cast<std::uint8_t>(c);
    if (file.fill == kBufferSize) {
      if (int error = file.flush()) raise(error, site, file.name);
    }
  }
}

// Staged writes. The real files are touched only in commit_staged_writes:
//
//   1. each temporary ("<name>.qm-new", beside its real file) is flushed to the disk;
//   2. each real file but the last that exists is copied to "<name>.qm-old" and flushed;
//   3. the directories are flushed, so the temporaries and copies are on the disk;
//   4. the temporaries are renamed over their real names in staging order; each rename is
//      atomic, so every real name always holds a whole file;
//   5. the directories are flushed again and the copies removed.
//
// A failure before step 4 removes the temporaries and leaves the real files untouched. A
// rename that fails in step 4 undoes the ones before it in reverse order, renaming each copy
// back over its real name (or removing a real file that did not exist before), so the old
// set is back whole; the last file needs no copy, as nothing comes after its rename. A
// failure in step 5 finds the new set whole and in place. Every failure is still raised.
// A crash of the host in the middle of step 4 is not covered: the copies are left behind.

Files::Staged& Files::stage(const std::string& name) {
  for (const auto& open : table_) {
    if (open && open->staged && open->name == name) {
      raise(err::file_already_open, ErrorSite::save_memory_image, name);
    }
  }
  for (auto& staged : staged_) {
    if (staged->name == name) {
      staged->file.reset();
      staged->failed = 0;
      return *staged;
    }
  }
  auto staged = std::make_unique<Staged>();
  staged->name = name;
  staged->temporary = name + kTemporarySuffix;
  staged_.push_back(std::move(staged));
  return *staged_.back();
}

void Files::begin_staged_writes() {
  if (staging_) abandon_staged_writes();
  staging_ = true;
}

void Files::abandon_staged_writes() {
  for (auto& slot : table_) {
    if (slot && slot->staged) slot.reset();
  }
  for (auto& staged : staged_) {
    staged->file.reset();
    host_.remove(staged->temporary);
  }
  staged_.clear();
  staging_ = false;
}

void Files::fail_commit(int number, std::string name) {
  abandon_staged_writes();
  raise(number, ErrorSite::save_game, std::move(name));
}

void Files::commit_staged_writes() {
  if (!staging_) return;
  // A staged file still open is finished as close_file would.
  for (auto& slot : table_) {
    if (!slot || !slot->staged) continue;
    try {
      finish_file(std::move(slot), ErrorSite::close_file, true);
    } catch (const RunTimeError& error) {
      fail_commit(error.number, error.detail);
    }
  }
  for (auto& staged : staged_) {
    if (staged->failed) fail_commit(staged->failed, staged->name);
    if (!staged->file) fail_commit(err::bad_file_mode, staged->name + ": never written");
  }

  // 1.
  for (auto& staged : staged_) {
    HostError error = staged->file->sync();
    if (error != HostError::none) fail_commit(write_error(error), staged->name);
    staged->file.reset();
  }

  // 2.
  std::vector<bool> had_old(staged_.size(), false);
  auto remove_copies = [&] {
    for (std::size_t i = 0; i < staged_.size(); ++i) {
      if (had_old[i]) host_.remove(staged_[i]->name + kBackupSuffix);
    }
  };
  for (std::size_t i = 0; i + 1 < staged_.size(); ++i) {
    const std::string& name = staged_[i]->name;
    bool existed = false;
    HostError error = copy_file(host_, name, name + kBackupSuffix, existed);
    had_old[i] = existed;
    if (error != HostError::none) {
      host_.remove(name + kBackupSuffix);
      had_old[i] = false;
      remove_copies();
      fail_commit(open_error(host_, error, name, true), name);
    }
  }

  // 3.
  for (auto& staged : staged_) {
    HostError error = host_.sync_directory(staged->name);
    if (error != HostError::none) {
      remove_copies();
      fail_commit(write_error(error), staged->name);
    }
  }

  // 4.
  for (std::size_t i = 0; i < staged_.size(); ++i) {
    HostError error = host_.rename(staged_[i]->temporary, staged_[i]->name);
    if (error == HostError::none) continue;
    for (std::size_t j = i; j-- > 0;) {
      const std::string& name = staged_[j]->name;
      if (had_old[j]) {
        host_.rename(name + kBackupSuffix, name);
        had_old[j] = false;
      } else {
        host_.remove(name);
      }
    }
    remove_copies();
    std::string name = staged_[i]->name;
    int number = open_error(host_, error, name, true);
    fail_commit(number, name);  // removes the temporaries not yet renamed
  }

  // 5.
  HostError sync_error = HostError::none;
  std::string sync_name;
  for (auto& staged : staged_) {
    HostError error = host_.sync_directory(staged->name);
    if (error != HostError::none && sync_error == HostError::none) {
      sync_error = error;
      sync_name = staged->name;
    }
  }
  remove_copies();
  staged_.clear();
  staging_ = false;
  if (sync_error != HostError::none)
    raise(write_error(sync_error), ErrorSite::save_game, sync_name);
}

}  // namespace qm
