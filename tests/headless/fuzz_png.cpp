// libFuzzer: any bytes given to the PNG reader give a picture of indices or a message.
#include <cstdlib>

#include "services/indexed_png.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qm::IndexedImage image;
  std::string error;
  if (qm::decode_indexed_png(data, size, image, error)) {
    if (image.pixels.size() != static_cast<std::size_t>(image.width) * image.height) std::abort();
    for (std::uint8_t p : image.pixels) {
      if (p > 15) std::abort();
    }
    std::vector<std::uint8_t> again;
    if (!qm::encode_indexed_png(image, again, error)) std::abort();
  } else if (error.empty()) {
    std::abort();
  }
  return 0;
}
