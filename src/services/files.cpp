// Numbered open files over the host's file system.
#include "services/files.h"

#include <cstring>
#include <utility>
#include <vector>

#include "services/files_internal.h"
#include "services/number_reading.h"
#include "services/text.h"
#include "services/whole_file.h"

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
    case HostError::NotFound:
      return creating || directory_missing(host, name) ? err::path_not_found : err::file_not_found;
    case HostError::Permission:
      return err::permission_denied;
    case HostError::TooMany:
      return err::too_many_files;
    case HostError::NotAPath:
      return err::path_not_found;
    case HostError::NoSpace:
      return err::disk_full;
    case HostError::Io:
      return err::device_io_error;
    case HostError::NotRegular:  // a FIFO, a device, a socket, a directory
    case HostError::Exists:
    case HostError::None:
    case HostError::Other:
      break;
  }
  return err::path_file_access_error;
}

// A write or flush to the disk that did not complete.
int write_error(HostError error) {
  return error == HostError::Io ? err::device_io_error : err::disk_full;
}

}  // namespace files_detail

using namespace files_detail;

namespace {

// A record file that is not there and is not made: it reads as empty.
class EmptyFile final : public HostFile {
 public:
  HostError read_at(std::uint64_t, void*, std::size_t, std::size_t& got) override {
    got = 0;
    return HostError::None;
  }
  HostError write_at(std::uint64_t, const void*, std::size_t) override {
    return HostError::Permission;
  }
  HostError truncate(std::uint64_t) override { return HostError::Permission; }
  HostError sync() override { return HostError::None; }
  std::uint64_t size() override { return 0; }
};

}  // namespace

Files::Files(HostFiles& host) : host_(host), save_(host) {}

Files::~Files() {
  try {
    close_all();
  } catch (const RunTimeError&) {
    // Reported already, or nobody left to tell.
  }
}

void Files::open_file(const std::string& given_name, int number, FileMode mode, int record_length) {
  constexpr ErrorSite site = ErrorSite::OpenFile;
  const std::string name = mode == FileMode::Output ? given_name : place(given_name);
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
  HostError error = HostError::None;
  switch (mode) {
    case FileMode::Input:
      error = host_.open(name, HostOpen::Read, entry->file);
      if (error != HostError::None) raise(open_error(host_, error, name, false), site, name);
      if (entry->file->size() > kMaxInputFileBytes) {
        raise(err::bad_file_mode, site,
              name + ": larger than " + std::to_string(kMaxInputFileBytes) + " bytes");
      }
      break;
    case FileMode::Output:
      if (const std::string temporary = staged_temporary(name, site); !temporary.empty()) {
        error = host_.open(temporary, HostOpen::CreateNew, entry->file);
        entry->staged = true;
      } else {
        error = host_.open(name, HostOpen::CreateTruncateWrite, entry->file);
      }
      if (error != HostError::None) raise(open_error(host_, error, name, true), site, name);
      break;
    case FileMode::Random:
      error = host_.open(name, HostOpen::ReadWrite, entry->file);
      // Records are only ever read, so a file the host lets us read but not write serves.
      if (error == HostError::Permission && host_.exists(name)) {
        error = host_.open(name, HostOpen::Read, entry->file);
      }
      if (error == HostError::NotFound) {
        // A missing file reads as all zeros. It is made, empty, only where the game's plain
        // names live (the current folder), and never through a link; a data folder of its
        // own is never written, and a dangling link there makes nothing.
        error = HostError::None;
        if (data_folder_.empty()) {
          error = host_.open(name, HostOpen::CreateNewReadWrite, entry->file);
          if (error == HostError::Exists) error = HostError::None;
        }
        if (!entry->file && error == HostError::None) entry->file = std::make_unique<EmptyFile>();
      }
      if (error != HostError::None) raise(open_error(host_, error, name, true), site, name);
      break;
    default:
      raise(err::bad_file_mode, site, name);
  }
  table_[number] = std::move(entry);
}

void Files::finish_file(std::unique_ptr<OpenFile> file, ErrorSite site, bool write_out) {
  int error = 0;
  if (file->mode == FileMode::Output && !file->failed && write_out) error = file->flush();
  if (file->staged) save_.hand_over(file->name, std::move(file->file), file->failed);
  if (error) raise(error, site, file->name);
}

void Files::close_file(int number) {
  if (number < 1 || number > 255 || !table_[number]) return;
  finish_file(std::move(table_[number]), ErrorSite::CloseFile, true);
}

void Files::close_all() {
  // Every file is closed even when one fails; the first failure is raised at the end.
  std::unique_ptr<RunTimeError> first;
  for (auto& slot : table_) {
    if (!slot) continue;
    // A staged file is thrown away below, so it is not written out.
    bool write_out = !slot->staged;
    try {
      finish_file(std::move(slot), ErrorSite::CloseFile, write_out);
    } catch (const RunTimeError& error) {
      if (!first) first = std::make_unique<RunTimeError>(error);
    }
  }
  if (save_.staging()) abandon_staged_writes();
  save_.unlock();
  if (first) throw *first;
}

std::string Files::staged_temporary(const std::string& name, ErrorSite site) {
  if (!save_.staging()) return {};
  for (const auto& open : table_) {
    if (open && open->staged && open->name == name) raise(err::file_already_open, site, name);
  }
  return save_.claim(name);
}

void Files::drop_staged_files() {
  for (auto& slot : table_) {
    if (slot && slot->staged) slot.reset();
  }
}

void Files::abandon_staged_writes() {
  drop_staged_files();
  save_.abandon();
}

void Files::commit_staged_writes() {
  if (!save_.staging()) return;
  // A staged file still open is finished as close_file would.
  for (auto& slot : table_) {
    if (!slot || !slot->staged) continue;
    try {
      finish_file(std::move(slot), ErrorSite::CloseFile, true);
    } catch (const RunTimeError& error) {
      abandon_staged_writes();
      raise(error.number, ErrorSite::SaveGame, error.detail);
    }
  }
  save_.commit();
}

std::string Files::place(const std::string& name) const {
  // An empty name or one the host cannot take is refused as it stands; a name with a
  // folder of its own (the save pair's) is the caller's.
  if (data_folder_.empty() || bad_name(name) || name.find('/') != std::string::npos) return name;
  return data_folder_.back() == '/' ? data_folder_ + name : data_folder_ + '/' + name;
}

void Files::make_folders(const std::string& path, ErrorSite site) {
  const HostError error = make_folders_durably(host_, path);
  if (error != HostError::None) raise(open_error(host_, error, path, true), site, path);
}

void Files::load_memory_image(const std::string& given_name, IntArray& target) {
  constexpr ErrorSite site = ErrorSite::LoadMemoryImage;
  const std::string name = place(given_name);
  if (bad_name(name)) raise(err::bad_file_name_or_number, site, name);
  // A slot of its own: a local handle, never in the numbered table.
  std::unique_ptr<HostFile> file;
  HostError error = host_.open(name, HostOpen::Read, file);
  if (error != HostError::None) raise(open_error(host_, error, name, false), site, name);
  load_memory_image_from(*file, name, target);
}

void Files::save_memory_image(const std::string& name, const IntArray& source,
                              std::size_t byte_count) {
  constexpr ErrorSite site = ErrorSite::SaveMemoryImage;
  if (bad_name(name)) raise(err::bad_file_name_or_number, site, name);
  if (byte_count > 0xFFFF || byte_count > source.byte_size()) {
    raise(err::illegal_function_call, site, name);
  }
  const std::vector<std::uint8_t> image = memory_image_bytes(source, byte_count);
  std::unique_ptr<HostFile> file;
  const std::string temporary = staged_temporary(name, site);
  HostError error = !temporary.empty() ? host_.open(temporary, HostOpen::CreateNew, file)
                                       : host_.open(name, HostOpen::CreateTruncateWrite, file);
  if (error != HostError::None) raise(open_error(host_, error, name, true), site, name);
  error = file->write_at(0, image.data(), image.size());
  if (error != HostError::None) {
    if (!temporary.empty()) save_.fail(name, write_error(error));
    raise(write_error(error), site, name);
  }
  if (!temporary.empty()) save_.hand_over(name, std::move(file), 0);
}

Files::OpenFile& Files::open_entry(int number, FileMode mode, ErrorSite site) {
  if (number < 1 || number > 255 || !table_[number]) raise(err::bad_file_name_or_number, site);
  OpenFile& file = *table_[number];
  if (file.mode != mode) raise(err::bad_file_mode, site, file.name);
  return file;
}

std::int16_t Files::get_record(int number, std::int64_t record) {
  constexpr ErrorSite site = ErrorSite::GetRecord;
  OpenFile& file = open_entry(number, FileMode::Random, site);
  if (record < 1) raise(err::bad_record_number, site, file.name);
  if (file.record_length < 2) raise(err::bad_record_length, site, file.name);
  // Past any offset the host can address lies only the end of the file: zeros.
  auto offset = static_cast<unsigned __int128>(record - 1) *
                static_cast<unsigned __int128>(file.record_length);
  if (offset > static_cast<unsigned __int128>(INT64_MAX - 2)) return 0;
  const auto at = static_cast<std::uint64_t>(offset);
  const bool held =
      at >= file.records_start && (at + 2 <= file.records_start + file.records.size() ||
                                   (file.records_reach_end && !file.records.empty()));
  if (!held) {
    // Never asking for bytes past the largest offset the host can address.
    const auto block = static_cast<std::size_t>(
        std::min<std::uint64_t>(kRecordBlock, static_cast<std::uint64_t>(INT64_MAX) - at));
    file.records.resize(block);
    std::size_t got = 0;
    HostError error = file.file->read_at(at, file.records.data(), block, got);
    if (error != HostError::None) {
      file.records.clear();
      raise(err::device_io_error, site, file.name);
    }
    file.records.resize(got);
    file.records_start = at;
    file.records_reach_end = got < block;
  }
  // Bytes past the end of the file read as 0.
  auto byte_at = [&](std::uint64_t n) -> std::uint8_t {
    const std::uint64_t index = n - file.records_start;
    return index < file.records.size() ? file.records[index] : 0;
  };
  const std::uint8_t bytes[2] = {byte_at(at), byte_at(at + 1)};
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)));
}

float Files::read_number(int number) {
  constexpr ErrorSite site = ErrorSite::ReadNumber;
  OpenFile& file = open_entry(number, FileMode::Input, site);
  std::string item;
  try {
    if (!scan_number_item(file, item)) raise(err::input_past_end, site, file.name);
  } catch (RunTimeError& error) {
    if (error.detail != file.name) error.detail = file.name + ": " + error.detail;
    throw;
  }
  return convert_number_item(item);
}

void Files::write_numbers_line(int number, float value) {
  constexpr ErrorSite site = ErrorSite::WriteNumbersLine;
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

}  // namespace qm
