// Numbers in text files: the items read_number takes and how they become single-precision
// values.
#include "services/number_reading.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "services/decimal_float.h"
#include "services/run_time_error.h"

namespace qm {
namespace {

bool is_blank(int c) {
  return c == ' ' || c == '\t';
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

int digit_value(char c, int base) {
  int value = -1;
  if (c >= '0' && c <= '9')
    value = c - '0';
  else if (c >= 'a' && c <= 'f')
    value = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F')
    value = c - 'A' + 10;
  return value < base ? value : -1;
}

[[noreturn]] void overflow(const std::string& item) {
  raise(err::overflow, ErrorSite::ReadNumber, item);
}

// "&HFF", "&O17", "&17": the digits as a whole non-negative number, exact up to 128 bits and
// then rounded once to single precision.
float convert_radix(const std::string& item, std::size_t i) {
  int base = 8;
  if (i < item.size() && (item[i] == 'H' || item[i] == 'h')) {
    base = 16;
    ++i;
  } else if (i < item.size() && (item[i] == 'O' || item[i] == 'o')) {
    ++i;
  }
  unsigned __int128 value = 0;
  const unsigned __int128 limit = ~static_cast<unsigned __int128>(0) / static_cast<unsigned>(base);
  for (; i < item.size(); ++i) {
    int digit = digit_value(item[i], base);
    if (digit < 0) break;
    if (value > limit) overflow(item);
    value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
  }
  auto result = static_cast<float>(value);
  if (std::isinf(result)) overflow(item);
  return result;
}

float convert_decimal(const std::string& item, std::size_t i) {
  std::string whole;
  std::string fraction;
  while (i < item.size() && is_digit(item[i])) whole.push_back(item[i++]);
  if (i < item.size() && item[i] == '.') {
    ++i;
    while (i < item.size() && is_digit(item[i])) fraction.push_back(item[i++]);
  }
  if (whole.empty() && fraction.empty()) return 0.0f;

  // An exponent counts only with at least one digit: "1E" and "1E+" are 1.
  std::string exponent;
  std::int64_t exponent_value = 0;
  if (i < item.size() && (item[i] == 'E' || item[i] == 'e' || item[i] == 'D' || item[i] == 'd')) {
    std::size_t j = i + 1;
    bool negative = false;
    if (j < item.size() && (item[j] == '+' || item[j] == '-')) negative = item[j++] == '-';
    std::string digits;
    while (j < item.size() && is_digit(item[j])) digits.push_back(item[j++]);
    if (!digits.empty()) {
      exponent = (negative ? "-" : "") + digits;
      for (char c : digits) {
        exponent_value = std::min<std::int64_t>(exponent_value * 10 + (c - '0'), 1'000'000'000);
      }
      if (negative) exponent_value = -exponent_value;
    }
  }

  std::string text = (whole.empty() ? "0" : whole) + "." + (fraction.empty() ? "0" : fraction) +
                     "e" + (exponent.empty() ? "0" : exponent);
  const std::optional<float> value = decimal_to_float(text);
  if (!value) {
    // Out of range either way: the decimal magnitude tells too large from too small.
    auto first = whole.find_first_not_of('0');
    std::int64_t magnitude;
    if (first != std::string::npos) {
      magnitude = static_cast<std::int64_t>(whole.size() - first) + exponent_value;
    } else {
      auto zeros = fraction.find_first_not_of('0');
      if (zeros == std::string::npos) return 0.0f;
      magnitude = exponent_value - static_cast<std::int64_t>(zeros);
    }
    if (magnitude > 0) overflow(item);
    return 0.0f;
  }
  return *value;
}

}  // namespace

// Converts as far as the item is a number: "12AB" is 12, "1.5E" is 1.5, "&H1G" is 1, and an
// item with no digit where one must come ("", "-", ".", "&H", "X") is 0.
float convert_number_item(const std::string& item) {
  std::size_t i = 0;
  bool negative = false;
  if (i < item.size() && (item[i] == '+' || item[i] == '-')) negative = item[i++] == '-';
  float value =
      i < item.size() && item[i] == '&' ? convert_radix(item, i + 1) : convert_decimal(item, i);
  if (value == 0.0f) return 0.0f;  // never a negative zero
  return negative ? -value : value;
}

bool scan_number_item(ByteReader& in, std::string& item) {
  item.clear();
  int c = in.peek();
  while (is_blank(c) || c == '\r' || c == '\n') {
    in.next();
    c = in.peek();
  }
  if (c < 0) return false;
  while (c >= 0 && !is_blank(c) && c != ',' && c != '\r') {
    if (item.size() == kMaxNumberItemChars) {
      raise(err::overflow, ErrorSite::ReadNumber,
            "an item longer than " + std::to_string(kMaxNumberItemChars) + " characters");
    }
    item.push_back(static_cast<char>(c));
    in.next();
    c = in.peek();
  }
  while (is_blank(c)) {
    in.next();
    c = in.peek();
  }
  if (c == ',') {
    in.next();
  } else if (c == '\r') {
    in.next();
    if (in.peek() == '\n') in.next();
  }
  return true;
}

}  // namespace qm
