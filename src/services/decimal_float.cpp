#include "services/decimal_float.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace qm {
namespace {

// libstdc++ announces floating-point from_chars with this macro; libc++ 14 has none.
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
constexpr bool kHaveFloatFromChars = true;

std::optional<float> by_from_chars(const std::string& text) {
  float value = 0.0f;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  (void)end;
  if (error != std::errc{}) return std::nullopt;
  return value;
}
#else
constexpr bool kHaveFloatFromChars = false;
#endif

bool has_nonzero_digit(const std::string& text) {
  for (char c : text) {
    if (c == 'e' || c == 'E') break;
    if (c >= '1' && c <= '9') return true;
  }
  return false;
}

}  // namespace

std::optional<float> decimal_to_float_by_strtof(const std::string& text) {
  errno = 0;
  const float value = std::strtof(text.c_str(), nullptr);
  // strtof also sets ERANGE for a subnormal result, which from_chars keeps as a value.
  if (std::isinf(value)) return std::nullopt;
  if (value == 0.0f && has_nonzero_digit(text)) return std::nullopt;
  return value;
}

std::optional<float> decimal_to_float(const std::string& text) {
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
  return by_from_chars(text);
#else
  return decimal_to_float_by_strtof(text);
#endif
}

bool decimal_to_float_uses_from_chars() {
  return kHaveFloatFromChars;
}

}  // namespace qm
