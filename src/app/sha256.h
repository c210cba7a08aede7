// SHA-256 of a byte string, as lower-case hex: the fingerprint of the raster in reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qm {

// Fastest: the processor's SHA instructions where it has them; Plain: the portable rounds.
enum class Sha256Way { Fastest, Plain };
bool sha256_has_instructions();
std::string sha256_hex(const std::uint8_t* data, std::size_t size,
                       Sha256Way way = Sha256Way::Fastest);

}  // namespace qm
