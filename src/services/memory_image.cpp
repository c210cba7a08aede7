// Memory images: a 7-byte header (signature, segment, offset, length, little-endian) and the
// byte image of an integer array from its first element.
#include <algorithm>
#include <vector>

#include "services/files.h"
#include "services/files_internal.h"

namespace qm {

using namespace files_detail;

namespace {

constexpr std::size_t kHeaderSize = 7;
constexpr std::uint8_t kSignature = 0xFD;
// Written into the header; the loader never looks at it.
constexpr std::uint16_t kSegment = 0;

}  // namespace

void Files::load_memory_image(const std::string& given_name, IntArray& target) {
  constexpr ErrorSite site = ErrorSite::load_memory_image;
  const std::string name = place(given_name);
  if (bad_name(name)) raise(err::bad_file_name_or_number, site, name);
  // A slot of its own: a local handle, never in the numbered table.
  std::unique_ptr<HostFile> file;
  HostError error = host_.open(name, HostOpen::read, file);
  if (error != HostError::none) raise(open_error(host_, error, name, false), site, name);

  std::uint8_t header[kHeaderSize];
  std::size_t got = 0;
  if (file->read_at(0, header, kHeaderSize, got) != HostError::none) {
    raise(err::device_io_error, site, name);
  }
  if (got < kHeaderSize) raise(err::bad_file_mode, site, name + ": no whole header");
  // Signature, segment and offset mean nothing here.
  std::size_t length = header[5] | (header[6] << 8);
  // A payload larger than the array is refused before a byte is loaded: it is not the file
  // this array is for, and loading part of it would pass silently.
  if (length > target.byte_size()) {
    raise(err::bad_file_mode, site, name + ": payload larger than its array");
  }

  std::uint8_t chunk[4096];
  std::size_t loaded = 0;
  while (loaded < length) {
    std::size_t want = std::min(sizeof chunk, length - loaded);
    if (file->read_at(kHeaderSize + loaded, chunk, want, got) != HostError::none) {
      raise(err::device_io_error, site, name);
    }
    for (std::size_t i = 0; i < got; ++i) target.set_byte(loaded + i, chunk[i]);
    loaded += got;
    if (got < want) raise(err::bad_file_mode, site, name + ": shorter than its header says");
  }
}

void Files::save_memory_image(const std::string& name, const IntArray& source,
                              std::size_t byte_count) {
  constexpr ErrorSite site = ErrorSite::save_memory_image;
  if (bad_name(name)) raise(err::bad_file_name_or_number, site, name);
  if (byte_count > 0xFFFF || byte_count > source.byte_size()) {
    raise(err::illegal_function_call, site, name);
  }
  std::vector<std::uint8_t> image(kHeaderSize + byte_count);
  image[0] = kSignature;
  image[1] = kSegment & 0xFF;
  image[2] = kSegment >> 8;
  image[3] = 0;  // offset: the array's first element
  image[4] = 0;
  image[5] = static_cast<std::uint8_t>(byte_count & 0xFF);
  image[6] = static_cast<std::uint8_t>(byte_count >> 8);
  for (std::size_t i = 0; i < byte_count; ++i) image[kHeaderSize + i] = source.byte(i);

  std::unique_ptr<HostFile> file;
  Staged* staged = staged_for(name, site);
  HostError error = staged ? host_.open(staged->temporary, HostOpen::create_new, file)
                           : host_.open(name, HostOpen::create_truncate_write, file);
  if (error != HostError::none) raise(open_error(host_, error, name, true), site, name);
  error = file->write_at(0, image.data(), image.size());
  if (error != HostError::none) {
    if (staged) staged->failed = write_error(error);
    raise(write_error(error), site, name);
  }
  if (staged) staged->file = std::move(file);
}

}  // namespace qm
