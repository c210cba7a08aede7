/*
 * Escapes the text byte by byte into whole pieces first, then joins as many as fit, because only
 * the full escaped length tells whether the dots are needed.
 */
#include "services/quoting.h"

#include <vector>

namespace qm {

std::string quote_safely(std::string_view text, std::size_t most) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::vector<std::string> pieces;
  std::size_t length = 0;
  for (const char c : text) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 32 || code > 126) {
      pieces.push_back({'\\', 'x', kHex[code >> 4], kHex[code & 15]});
    } else if (code == '\\') {
      pieces.push_back("\\\\");
    } else {
      pieces.push_back(std::string(1, c));
    }
    length += pieces.back().size();
  }
  // With most at 60, 61 escaped characters leave room for 57 and the dots; with most at 3 or less,
  // a cut text is dots alone.
  const std::size_t room = length <= most ? most : (most > 3 ? most - 3 : 0);
  std::string out;
  for (const std::string& piece : pieces) {
    // Never half an escape.
    if (out.size() + piece.size() > room) break;
    out += piece;
  }
  if (length > most) out += std::string(most < 3 ? most : 3, '.');
  return out;
}

}  // namespace qm
