#include "support/case_names.h"

#include <cstdio>

namespace qm::test {

std::string readable(std::string_view bytes) {
  if (bytes.empty()) return "<empty>";
  std::string out;
  for (char ch : bytes) {
    const auto byte = static_cast<unsigned char>(ch);
    switch (byte) {
      case ' ':
        out += "<SP>";
        continue;
      case '\r':
        out += "<CR>";
        continue;
      case '\n':
        out += "<LF>";
        continue;
      case '\b':
        out += "<BS>";
        continue;
      case '\t':
        out += "<TAB>";
        continue;
      case ';':
      case '[':
      case ']':
      case '\\':
        break;
      default:
        if (byte > ' ' && byte < 0x7F) {
          out += ch;
          continue;
        }
    }
    char code[8];
    std::snprintf(code, sizeof code, "<%02X>", byte);
    out += code;
  }
  // Long data is cut, its length keeping the names apart.
  if (out.size() > 64) out = out.substr(0, 48) + "..." + std::to_string(bytes.size()) + "_bytes";
  return out;
}

std::string underscored(std::string_view text) {
  std::string out(text);
  for (char& ch : out)
    if (ch == ' ') ch = '_';
  return out;
}

std::string number_text(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", value);
  return text;
}

}  // namespace qm::test
