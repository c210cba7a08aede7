// Table cases as readable, stable pieces of their test names (PrintTo, name generators):
// CTest takes the printed value as the name, so it must be short text without list
// separators, blanks or bytes that differ from build to build.
#pragma once

#include <string>
#include <string_view>

namespace qm::test {

// Printable characters as they are; a blank as <SP>, Enter, line feed, backspace and tab as
// <CR>, <LF>, <BS>, <TAB>, any other byte (and ; [ ] \) as its code <1A>, nothing as <empty>.
std::string readable(std::string_view bytes);
// A description with its blanks as underscores.
std::string underscored(std::string_view text);
// A number as its shortest exact text (%.9g).
std::string number_text(double value);

}  // namespace qm::test
