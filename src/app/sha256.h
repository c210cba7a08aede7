// SHA-256 of a byte string, as lower-case hex: the fingerprint of the raster in reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qm {

std::string sha256_hex(const std::uint8_t* data, std::size_t size);

}  // namespace qm
