// A decimal number in C form ("12.5e-3") to the nearest single-precision value. Some
// standard libraries (the browser build's) have no floating-point std::from_chars, so a
// second path through the C library gives the same results there.
#pragma once

#include <optional>
#include <string>

namespace qm {

// The nearest float, a subnormal one included; nullopt when the value rounds to infinity or
// a non-zero value rounds to zero. text: digits, '.', digits, 'e', optional sign, digits.
std::optional<float> decimal_to_float(const std::string& text);

// The path through strtof (the program never changes the "C" locale, so '.' is the point).
// decimal_to_float uses it where the standard library lacks the other; tests compare both.
std::optional<float> decimal_to_float_by_strtof(const std::string& text);

// Whether decimal_to_float goes through std::from_chars in this build.
bool decimal_to_float_uses_from_chars();

}  // namespace qm
