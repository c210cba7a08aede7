// number_text: a single-precision number in at most 7 significant digits, in plain or
// exponent form, after a sign character.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "services/text.h"

namespace qm {

namespace {

constexpr int kDigits = 7;

}  // namespace

std::string number_text(float value) {
  if (value == 0.0f) return " 0";
  std::string out = std::signbit(value) ? "-" : " ";
  if (std::isnan(value)) return out + "NaN";
  if (std::isinf(value)) return out + "Inf";

  // The exact decimal expansion of the float (at most 112 significant digits), so the
  // rounding below sees the true eighth digit and all that follows it.
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, "%.150e", std::fabs(static_cast<double>(value)));
  std::string expansion(buffer);
  std::size_t e_at = expansion.find('e');
  int exponent = std::atoi(expansion.c_str() + e_at + 1);  // of the first digit
  std::string all = expansion.substr(0, 1) + expansion.substr(2, e_at - 2);

  // Round half up at the seventh significant digit, carrying.
  std::string digits = all.substr(0, kDigits);
  if (all[kDigits] >= '5') {
    int i = kDigits - 1;
    while (i >= 0 && digits[static_cast<std::size_t>(i)] == '9')
      digits[static_cast<std::size_t>(i--)] = '0';
    if (i < 0) {
      digits.insert(digits.begin(), '1');
      digits.pop_back();
      ++exponent;
    } else {
      ++digits[static_cast<std::size_t>(i)];
    }
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  const int n = static_cast<int>(digits.size());
  const int k = exponent + 1;  // digits before the point
  const int e = k - n;         // the power of ten of the last digit
  if (e < -7 || e > 7 || k > 7) {
    out += digits[0];
    if (n > 1) out += '.' + digits.substr(1);
    int shown = k - 1;
    char tail[16];
    std::snprintf(tail, sizeof tail, "E%c%02d", shown < 0 ? '-' : '+', std::abs(shown));
    return out + tail;
  }
  if (k <= 0) return out + '.' + std::string(static_cast<std::size_t>(-k), '0') + digits;
  if (k >= n) return out + digits + std::string(static_cast<std::size_t>(k - n), '0');
  return out + digits.substr(0, static_cast<std::size_t>(k)) + '.' +
         digits.substr(static_cast<std::size_t>(k));
}

}  // namespace qm
