// What the numbered files and the memory images share inside the file services.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "services/files.h"
#include "services/number_reading.h"

namespace qm {

namespace files_detail {

// Names beside the set's files, so every rename stays within one directory. Each of them
// starts with the name of a file of the set and ".qm-"; recovery removes any such name.
//   <file>.qm-new.<tag>      the new file, written by the program of that tag
//   <first>.qm-commit.<tag>  the commit marker: that program's new files are the set
//   <first>.qm-lock          the lock file, present only while a program holds the lock
inline constexpr const char* kLeftoverMark = ".qm-";
inline constexpr const char* kTemporaryMark = ".qm-new.";
inline constexpr const char* kCommitMark = ".qm-commit.";
inline constexpr const char* kLockMark = ".qm-lock";

// Empty, or holding a byte the host cannot take in a name.
bool bad_name(const std::string& name);
// The run-time error of a refusal while opening (creating: or creating) name.
int open_error(HostFiles& host, HostError error, const std::string& name, bool creating);
// The run-time error of a write or flush that did not complete.
int write_error(HostError error);

}  // namespace files_detail

inline constexpr std::size_t kBufferSize = 512;
// Random files are read a block at a time: a room's 108 records of 128 bytes are one read
// rather than 108.
inline constexpr std::size_t kRecordBlock = 16384;
inline constexpr int kDefaultRecordLength = 128;

// One numbered open file.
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
  // Random: a block of the file as it was read, from records_start; records only ever read.
  std::vector<std::uint8_t> records;
  std::uint64_t records_start = 0;
  bool records_reach_end = false;  // the block ends where the file ended

  int peek() override {
    if (position >= buffer_start + fill) {
      buffer_start = position;
      fill = 0;
      HostError error = file->read_at(position, buffer.data(), buffer.size(), fill);
      if (error != HostError::None) {
        fill = 0;
        raise(err::device_io_error, ErrorSite::ReadNumber, name);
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
    if (error != HostError::None) {
      fill = 0;
      failed = files_detail::write_error(error);
      return failed;
    }
    position += fill;
    fill = 0;
    return 0;
  }
};

namespace files_detail {

// The memory-image file of the first byte_count bytes of source.
std::vector<std::uint8_t> memory_image_bytes(const IntArray& source, std::size_t byte_count);
// Loads the memory image in file (the host's name) into target.
void load_memory_image_from(HostFile& file, const std::string& name, IntArray& target);

}  // namespace files_detail

}  // namespace qm
