// Memory images: a 7-byte header (signature, segment, offset, length, little-endian) and the
// byte image of an integer array from its first element.
#include <algorithm>
#include <vector>

#include "services/files.h"
#include "services/files_internal.h"

namespace qm {
namespace files_detail {
namespace {

constexpr std::size_t kHeaderSize = 7;
constexpr std::uint8_t kSignature = 0xFD;
// Written into the header; the loader never looks at it.
constexpr std::uint16_t kSegment = 0;

}  // namespace

std::vector<std::uint8_t> memory_image_bytes(const IntArray& source, std::size_t byte_count) {
  std::vector<std::uint8_t> image(kHeaderSize + byte_count);
  image[0] = kSignature;
  image[1] = kSegment & 0xFF;
  image[2] = kSegment >> 8;
  image[3] = 0;  // offset: the array's first element
  image[4] = 0;
  image[5] = static_cast<std::uint8_t>(byte_count & 0xFF);
  image[6] = static_cast<std::uint8_t>(byte_count >> 8);
  for (std::size_t i = 0; i < byte_count; ++i) image[kHeaderSize + i] = source.byte(i);
  return image;
}

void load_memory_image_from(HostFile& file, const std::string& name, IntArray& target) {
  constexpr ErrorSite site = ErrorSite::LoadMemoryImage;
  std::uint8_t header[kHeaderSize];
  std::size_t got = 0;
  if (file.read_at(0, header, kHeaderSize, got) != HostError::None) {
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
    if (file.read_at(kHeaderSize + loaded, chunk, want, got) != HostError::None) {
      raise(err::device_io_error, site, name);
    }
    target.set_bytes(loaded, chunk, got);
    loaded += got;
    if (got < want) raise(err::bad_file_mode, site, name + ": shorter than its header says");
  }
}

}  // namespace files_detail
}  // namespace qm
