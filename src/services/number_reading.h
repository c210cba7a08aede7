// The item scanning of read_number, over any source of bytes (an open text file, a test
// string).
#pragma once

#include <cstddef>
#include <string>

namespace qm {

class ByteReader {
 public:
  virtual ~ByteReader() = default;
  // The next byte (0..255) without taking it, or -1 at the end of the file (which the byte
  // 26, Ctrl+Z, also marks).
  virtual int peek() = 0;
  virtual void next() = 0;
};

// Takes the next item and the separator after it; false at the end of the file before any
// item. Blanks (spaces and tabs) and line ends before the item are passed over; the item
// ends at a blank, a comma, a carriage return or the end of the file; then blanks are
// skipped and one comma, or one carriage return with a line feed right after it, is taken.
// An item longer than kMaxNumberItemChars is no number the game wrote: "Overflow" (6) is
// raised as soon as it passes the limit, so an endless item is never collected.
inline constexpr std::size_t kMaxNumberItemChars = 255;
bool scan_number_item(ByteReader& in, std::string& item);

// Converts one item of a text file as read_number does ("&HFF", "1.5D+3", "-3"); raises 6
// for a value too large for single precision. Items that are no number convert as far as
// they go (0 when nothing does).
float convert_number_item(const std::string& item);

}  // namespace qm
