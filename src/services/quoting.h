// Text from a file or a script, fit to be quoted in a message on a terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qm {

inline constexpr std::size_t kMostQuotedCharacters = 60;

// text with every control character, DEL and byte above 126 written as \xNN (so an escape
// sequence shows as \x1b[2J and does nothing), and a backslash as \\; at most most
// characters, the last three "..." when text was cut.
std::string quote_safely(std::string_view text, std::size_t most = kMostQuotedCharacters);

}  // namespace qm
