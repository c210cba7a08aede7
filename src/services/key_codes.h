// The key strings the game reads: one character, or character 0 and a scan code. The one
// table of them, for the keyboard services, the hosts and the script format.
#pragma once

#include <string>

namespace qm {

// Scan codes of the extended keys the game acts on.
inline constexpr char kScanUp = 72;     // 'H'
inline constexpr char kScanDown = 80;   // 'P'
inline constexpr char kScanLeft = 75;   // 'K'
inline constexpr char kScanRight = 77;  // 'M'

// Characters of the keys that have one but do not type it.
inline constexpr char kEnterCharacter = '\r';
inline constexpr char kEscapeCharacter = '\x1b';
inline constexpr char kBackspaceCharacter = '\b';
inline constexpr char kTabCharacter = '\t';
inline constexpr char kBreakCharacter = 3;  // Ctrl+C

inline std::string extended_key(char scan_code) {
  return std::string(1, '\0') + scan_code;
}
inline std::string character_key(char character) {
  return std::string(1, character);
}

}  // namespace qm
