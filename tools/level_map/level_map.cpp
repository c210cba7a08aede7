#include "level_map/level_map.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <map>
#include <optional>
#include <tuple>

#include "level_map/tile_legend.h"
#include "services/quoting.h"

namespace qm {
namespace {

// Wraps the written text only; extra_line takes as many codes on a line as it finds.
constexpr int kExtraPerLine = 16;
// Pad, row digit and pad make 7 characters, as wide as "rooms  ", so the room numbers stand over
// the first cells of their rooms.
constexpr std::string_view kRowPrefixPad = "   ";

// A record the file cuts short still counts as one. With 128-byte records, 129 bytes give 1 + 1 =
// 2 records, 256 give 2 and 0 give none.
std::size_t records_for(std::uint64_t length) {
  // Rounded up without a sum, so the longest lengths do not wrap round to a few records.
  return static_cast<std::size_t>(length / kLevelRecordLength +
                                  (length % kLevelRecordLength != 0 ? 1 : 0));
}

// A record cut after its first byte can only hold codes whose high byte is 0.
bool cut_after_low_byte(std::uint64_t length) {
  // The low byte of a code comes first in its record. With 128-byte records a length of 129 keeps
  // only that byte of the second record, while 130 keeps both and puts no limit on the code.
  return length % kLevelRecordLength == 1;
}

std::string cell_name(int room, int row, int column) {
  return "room " + std::to_string(room) + ", row " + std::to_string(row) + ", column " +
         std::to_string(column);
}

// Takes the index from 0 and shows it from 1: index 10800, the first past the rooms, reads "record
// 10801".
std::string extra_name(std::size_t record) {
  return "record " + std::to_string(record + 1) + " (past room 100)";
}

// The codes agree with the length: one per record, and a code that fits a cut record.
bool check_codes(const LevelCodes& levels, std::string& error,
                 const std::string& where_prefix = "") {
  const std::size_t records = records_for(levels.length);
  if (levels.codes.size() != records) {
    error = where_prefix + "a file of " + std::to_string(levels.length) + " bytes holds " +
            std::to_string(records) + " records, not " + std::to_string(levels.codes.size());
    return false;
  }
  // The counts agree by now, so back() is the code of the record the file ends in.
  if (records > 0 && cut_after_low_byte(levels.length)) {
    const std::int16_t last = levels.codes.back();
    // Reading supplies 0 for the lost high byte, so 300 (0x012C) would come back as 44 (0x2C).
    // Negative codes have the top bit of that byte set and fail as well.
    if (last < 0 || last > 0xFF) {
      const std::size_t index = records - 1;
      std::string cell;
      if (index < kLevelRecords) {
        // Cells are numbered along a row, then down the room, then room by room. Index 10799 gives
        // room 100 and in_room 107, which is row 107 / 12 + 1 = 9, column 107 % 12 + 1 = 12.
        const int room = static_cast<int>(index / kCellsPerRoom) + 1;
        const int in_room = static_cast<int>(index % kCellsPerRoom);
        cell = cell_name(room, in_room / kGridColumns + 1, in_room % kGridColumns + 1);
      } else {
        cell = extra_name(index);
      }
      error = where_prefix + "the file of " + std::to_string(levels.length) +
              " bytes ends after the first byte of " + cell + ", so its code must be 0..255, not " +
              std::to_string(last);
      return false;
    }
  }
  return true;
}

// Dropping '\r' lets text with CRLF line ends read like any other; '\n' needs no care here, as
// lines are cut at it beforehand.
std::string trim(std::string_view s) {
  std::size_t a = 0;
  std::size_t b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
  return std::string(s.substr(a, b - a));
}

// A run of blanks counts as one gap, so no token is empty. A line that is not blank gives at least
// one token, which read_line relies on when it looks at tokens[0].
std::vector<std::string> split(std::string_view s) {
  std::vector<std::string> tokens;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r')) ++i;
    std::size_t j = i;
    while (j < s.size() && s[j] != ' ' && s[j] != '\t' && s[j] != '\r') ++j;
    if (j > i) tokens.emplace_back(s.substr(i, j - i));
    i = j;
  }
  return tokens;
}

// The whole token has to be the number: "12x", an empty token, a lone "+" and a value too large
// for T all give nothing. With an unsigned T, as for "length", "-1" is refused too.
template <typename T>
std::optional<T> number(const std::string& token) {
  T value{};
  const char* first = token.data();
  const char* last = token.data() + token.size();
  // from_chars does not accept a leading plus, so it is stepped over here.
  if (!token.empty() && token[0] == '+') ++first;
  auto [end, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || end != last || first == last) return std::nullopt;
  return value;
}

// Read wide and then held to 16 bits, so 40000 is refused instead of turning into -25536 in the
// cast.
std::optional<std::int16_t> code_number(const std::string& token) {
  auto value = number<long long>(token);
  if (!value || *value < std::numeric_limits<std::int16_t>::min() ||
      *value > std::numeric_limits<std::int16_t>::max())
    return std::nullopt;
  return static_cast<std::int16_t>(*value);
}

// Each line written here starts with ';', so parse_level_map skips the legend. The sizes in the
// text are typed in, not taken from the constants, and have to be changed along with them.
void append_legend(std::string& out) {
  out +=
      "; Quellmarsh labyrinth: 10 x 10 rooms of 9 rows x 12 columns of cells.\n"
      "; Room 1 is at the top left, room 10 at the top right, room 100 at the bottom right.\n"
      "; Each band shows ten rooms side by side, under their numbers; the number at the start\n"
      "; of a line is the row within the rooms. Lines starting with ';' are comments.\n"
      ";\n"
      "; Cells:\n";
  std::string line;
  for (std::size_t i = 0; i < kTileLegend.size(); ++i) {
    std::string item = std::string(1, kTileLegend[i].symbol) + " " + kTileLegend[i].name;
    // Five symbols go on a line, in columns 14 wide. resize also shortens: a name over 12
    // characters would lose its end, except in the last place of a line, which is not padded.
    if (i % 5 != 4 && i + 1 < kTileLegend.size()) item.resize(14, ' ');
    line += "  " + item;
    // The second condition writes out a last line of fewer than five.
    if (i % 5 == 4 || i + 1 == kTileLegend.size()) {
      out += ";  " + line + "\n";
      line.clear();
    }
  }
  out +=
      ";    ? a code outside 0..18, given by a line \"value ROOM ROW COLUMN CODE\"\n"
      ";    ~ no record: the file ends before this cell (see the \"length\" line)\n"
      "; A line \"length BYTES\" is there when the file is not 1382400 bytes long, and lines\n"
      "; \"extra CODE...\" give the codes of records past room 100.\n";
}

// The text map read line by line, each kind of line by its own handler, then checked as a
// whole once every line is in.
class MapReader {
 public:
  using Tokens = std::vector<std::string>;

  // Needs at least one token. The handlers check what can be judged from the lines so far;
  // whatever depends on later lines waits for finish. Reading stops at the first false.
  bool read_line(int line_number, const Tokens& tokens, std::string& error) {
    line_ = line_number;
    at_ = "line " + std::to_string(line_number) + ": ";
    const std::string& word = tokens[0];
    if (word == "length") return length_line(tokens, error);
    if (word == "rooms") return rooms_line(tokens, error);
    // One digit is enough because a room has 9 rows; a word such as "10" falls through to the
    // error below.
    if (word.size() == 1 && word[0] >= '1' && word[0] <= '9') return row_line(tokens, error);
    if (word == "value") return value_line(tokens, error);
    if (word == "extra") return extra_line(tokens, error);
    error = at_ + "cannot read \"" + quote_safely(word) +
            "\": expected a \"rooms\" line, a row of cells, \"value\", \"extra\" or \"length\"";
    return false;
  }

  // To be called once, after the last line. The order matters: apply_values turns '?' cells that
  // have a value into plain codes, and check_records then takes those still marked as lacking one.
  bool finish(LevelCodes& levels, std::string& error) {
    // next_row_ is past 9 both after a complete band and before the first one, so a text with no
    // map gets by here and is caught by the band count below.
    if (next_row_ <= kGridRows) {
      error = "the last rooms have only " + std::to_string(next_row_ - 1) + " of 9 rows";
      return false;
    }
    if (bands_seen_ < kMapColumns) {
      error = "the map has " + std::to_string(bands_seen_) + " bands of rooms, expected 10";
      return false;
    }
    if (!apply_values(error)) return false;
    // With no "length" line the file is taken to end on a whole record: three extra codes make
    // 10803 records, or 1382784 bytes at 128 each.
    const std::uint64_t file_length =
        length_.value_or((kLevelRecords + extra_.size()) * kLevelRecordLength);
    const std::size_t records = records_for(file_length);
    if (!check_records(file_length, records, error)) return false;

    LevelCodes parsed;
    parsed.length = file_length;
    // For a short file this leaves out the cells marked '~', whose entries in codes_ are only the
    // initial Empty.
    parsed.codes.assign(codes_.begin(), codes_.begin() + static_cast<std::ptrdiff_t>(
                                                             std::min(records, kLevelRecords)));
    parsed.codes.insert(parsed.codes.end(), extra_.begin(), extra_.end());
    // check_records has already made the count right; what can still fail is a last code too large
    // for a record cut after one byte.
    if (!check_codes(parsed, error)) return false;
    levels = std::move(parsed);
    return true;
  }

 private:
  // What the map says of a cell: Code, its code is in codes_; Other, a '?' still waiting for its
  // "value" line; NoRecord, a '~'.
  enum class Cell : std::uint8_t { Code, Other, NoRecord };

  // May stand anywhere in the text, since the length is not used before finish. 0 is a valid
  // length, and then all the cells have to be '~'.
  bool length_line(const Tokens& tokens, std::string& error) {
    if (length_) {
      error =
          at_ + "a second \"length\" line (the first is line " + std::to_string(length_line_) + ")";
      return false;
    }
    std::optional<std::uint64_t> value;
    if (tokens.size() == 2) value = number<std::uint64_t>(tokens[1]);
    if (!value) {
      error = at_ + "\"length\" wants one number of bytes";
      return false;
    }
    length_ = *value;
    length_line_ = line_;
    return true;
  }

  bool rooms_line(const Tokens& tokens, std::string& error) {
    if (next_row_ <= kGridRows) {
      error = at_ + "the rooms above have only " + std::to_string(next_row_ - 1) + " of 9 rows";
      return false;
    }
    if (bands_seen_ == kMapColumns) {
      error = at_ + "more than ten bands of rooms";
      return false;
    }
    bool numbers_right = tokens.size() == static_cast<std::size_t>(kMapColumns) + 1;
    // numbers_right in the loop condition keeps a line with too few tokens from being indexed past
    // its end. With two bands read, the numbers wanted are 21 to 30.
    for (int k = 0; numbers_right && k < kMapColumns; ++k) {
      auto room = number<int>(tokens[static_cast<std::size_t>(k) + 1]);
      numbers_right = room && *room == bands_seen_ * kMapColumns + k + 1;
    }
    if (!numbers_right) {
      error = at_ + "expected the room numbers " + std::to_string(bands_seen_ * kMapColumns + 1) +
              " to " + std::to_string(bands_seen_ * kMapColumns + kMapColumns);
      return false;
    }
    // Counted when the band opens, so row_line finds its band at bands_seen_ - 1.
    ++bands_seen_;
    next_row_ = 1;
    return true;
  }

  bool row_line(const Tokens& tokens, std::string& error) {
    const int row = tokens[0][0] - '0';
    if (next_row_ > kGridRows) {
      error = at_ + "a row of cells with no \"rooms\" line above it";
      return false;
    }
    if (row != next_row_) {
      error =
          at_ + "expected row " + std::to_string(next_row_) + ", found row " + std::to_string(row);
      return false;
    }
    if (tokens.size() != static_cast<std::size_t>(kMapColumns) + 1) {
      error = at_ + "row " + std::to_string(row) + " has " + std::to_string(tokens.size() - 1) +
              " rooms, expected 10 groups of 12 cells";
      return false;
    }
    for (int k = 0; k < kMapColumns; ++k) {
      const int room = (bands_seen_ - 1) * kMapColumns + k + 1;
      const std::string& cells = tokens[static_cast<std::size_t>(k) + 1];
      if (cells.size() != static_cast<std::size_t>(kGridColumns)) {
        error = at_ + "room " + std::to_string(room) + ", row " + std::to_string(row) + " has " +
                std::to_string(cells.size()) + " cells, expected 12";
        return false;
      }
      for (int column = 1; column <= kGridColumns; ++column) {
        const char symbol = cells[static_cast<std::size_t>(column) - 1];
        const std::size_t index = level_record_index(room, row, column);
        if (symbol == kOtherCodeSymbol) {
          kinds_[index] = Cell::Other;
        } else if (symbol == kNoRecordSymbol) {
          kinds_[index] = Cell::NoRecord;
        } else if (auto code = tile_code(symbol)) {
          codes_[index] = *code;
        } else {
          error = at_ + cell_name(room, row, column) + ": '" +
                  quote_safely(std::string(1, symbol)) + "' is no cell character";
          return false;
        }
      }
    }
    ++next_row_;
    return true;
  }

  // Only stores the value, so the line may come before or after the cell it belongs to; whether
  // that cell is a '?' is checked in apply_values.
  bool value_line(const Tokens& tokens, std::string& error) {
    std::optional<int> room, row, column;
    std::optional<std::int16_t> code;
    if (tokens.size() == 5) {
      room = number<int>(tokens[1]);
      row = number<int>(tokens[2]);
      column = number<int>(tokens[3]);
      code = code_number(tokens[4]);
    }
    if (!room || !row || !column || !code) {
      error = at_ + "\"value\" wants ROOM ROW COLUMN CODE, the code -32768..32767";
      return false;
    }
    // apply_values indexes kinds_ and codes_ by these three numbers without checking them again,
    // so they have to be in range here.
    if (*room < 1 || *room > kRoomCount || *row < 1 || *row > kGridRows || *column < 1 ||
        *column > kGridColumns) {
      error = at_ + "there is no " + cell_name(*room, *row, *column);
      return false;
    }
    const auto key = std::make_tuple(*room, *row, *column);
    if (auto it = values_.find(key); it != values_.end()) {
      error = at_ + "a second value for " + cell_name(*room, *row, *column) +
              " (the first is line " + std::to_string(it->second.second) + ")";
      return false;
    }
    // The line number is kept for messages given after reading has moved on.
    values_[key] = {*code, line_};
    return true;
  }

  // Codes from several "extra" lines follow one another in reading order, the first being the
  // record right after room 100.
  bool extra_line(const Tokens& tokens, std::string& error) {
    for (std::size_t i = 1; i < tokens.size(); ++i) {
      auto code = code_number(tokens[i]);
      if (!code) {
        error = at_ + "\"" + quote_safely(tokens[i]) + "\" is no code -32768..32767";
        return false;
      }
      extra_.push_back(*code);
    }
    return true;
  }

  // The "value" lines into the cells marked '?'.
  bool apply_values(std::string& error) {
    // Goes by room, row and column, not by line, so with several bad values the one reported need
    // not be the first in the text.
    for (const auto& [key, entry] : values_) {
      const auto [room, row, column] = key;
      const std::size_t index = level_record_index(room, row, column);
      if (kinds_[index] != Cell::Other) {
        error = "line " + std::to_string(entry.second) + ": " + cell_name(room, row, column) +
                " is not marked '?' in the map";
        return false;
      }
      const std::int16_t code = entry.first;
      // A code with a character of its own must be written as that character, which leaves one way
      // to write each cell.
      if (tile_symbol(code)) {
        error = "line " + std::to_string(entry.second) + ": " + std::to_string(code) +
                " has its own character '" + std::string(1, *tile_symbol(code)) +
                "'; write that in the map";
        return false;
      }
      codes_[index] = code;
      kinds_[index] = Cell::Code;
    }
    return true;
  }

  // The extra records, the '?' and '~' marks agree with the file's length.
  bool check_records(std::uint64_t file_length, std::size_t records, std::string& error) const {
    // With extras the record count must match exactly. When no length was given it does by
    // construction, so this catches a "length" line that disagrees.
    if (!extra_.empty() && records != kLevelRecords + extra_.size()) {
      error = "the " + std::to_string(extra_.size()) + " extra records make " +
              std::to_string(kLevelRecords + extra_.size()) + " records, but a file of " +
              std::to_string(file_length) + " bytes holds " + std::to_string(records);
      return false;
    }
    if (extra_.empty() && records > kLevelRecords) {
      error = "a file of " + std::to_string(file_length) + " bytes holds " +
              std::to_string(records) + " records; give the " +
              std::to_string(records - kLevelRecords) + " past room 100 in \"extra\" lines";
      return false;
    }
    for (std::size_t index = 0; index < kLevelRecords; ++index) {
      const int room = static_cast<int>(index / kCellsPerRoom) + 1;
      const int in_room = static_cast<int>(index % kCellsPerRoom);
      const std::string cell =
          cell_name(room, in_room / kGridColumns + 1, in_room % kGridColumns + 1);
      if (kinds_[index] == Cell::Other) {
        error = cell + " is marked '?' but no \"value\" line gives its code";
        return false;
      }
      // With 128-byte records, a length of 200 holds 2 records: the first two cells must have
      // codes and all the others must be '~'.
      const bool present = index < records;
      if (present && kinds_[index] == Cell::NoRecord) {
        error = cell + " is marked '~', but a file of " + std::to_string(file_length) +
                " bytes holds its record";
        return false;
      }
      if (!present && kinds_[index] != Cell::NoRecord) {
        error = cell + " must be '~': a file of " + std::to_string(file_length) +
                " bytes ends before its record";
        return false;
      }
    }
    return true;
  }

  std::vector<std::int16_t> codes_ = std::vector<std::int16_t>(kLevelRecords, Empty);
  // The initial Code is no claim about the map: finish refuses the text unless all ten bands are
  // complete, and by then each cell has been read.
  std::vector<Cell> kinds_ = std::vector<Cell>(kLevelRecords, Cell::Code);
  std::vector<std::int16_t> extra_;
  std::optional<std::uint64_t> length_;
  int length_line_ = 0;
  std::map<std::tuple<int, int, int>, std::pair<std::int16_t, int>> values_;  // cell -> code, line
  int bands_seen_ = 0;
  int next_row_ = kGridRows + 1;  // the row line expected next; past 9 when no band is open
  int line_ = 0;
  // The "line N: " that opens the handlers' messages, set anew by read_line. The checks made from
  // finish use the stored line numbers instead.
  std::string at_;
};

}  // namespace

LevelCodes empty_levels() {
  LevelCodes levels;
  levels.length = kLevelsFileBytes;
  levels.codes.assign(kLevelRecords, Empty);
  return levels;
}

// Keeps only the first two bytes of each record; the rest are not carried over, so writing the
// codes back gives zeros there.
LevelCodes level_codes_of_file(const std::uint8_t* data, std::size_t size) {
  LevelCodes levels;
  levels.length = size;
  const std::size_t records = records_for(size);
  levels.codes.resize(records);
  for (std::size_t r = 0; r < records; ++r) {
    const std::size_t at = r * kLevelRecordLength;
    // Within the data even for a cut record, because a record is counted only if at least its
    // first byte is there.
    const std::uint8_t low = data[at];
    const std::uint8_t high = at + 1 < size ? data[at + 1] : 0;
    // Low byte first, and signed: FF FF gives -1.
    levels.codes[r] = static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
  }
  return levels;
}

bool levels_file_bytes(const LevelCodes& levels, std::vector<std::uint8_t>& bytes,
                       std::string& error) {
  if (!check_codes(levels, error)) return false;
  // Room for whole records, so both bytes of a cut last record can be written without a special
  // case. The zeros fill what lies past the codes.
  bytes.assign(records_for(levels.length) * kLevelRecordLength, 0);
  for (std::size_t r = 0; r < levels.codes.size(); ++r) {
    const auto code = static_cast<std::uint16_t>(levels.codes[r]);
    bytes[r * kLevelRecordLength] = static_cast<std::uint8_t>(code & 0xFF);
    bytes[r * kLevelRecordLength + 1] = static_cast<std::uint8_t>(code >> 8);
  }
  // Back to the true length. For 129 bytes, 256 were filled; the cut drops the second record's
  // high byte, which check_codes has shown to be 0.
  bytes.resize(static_cast<std::size_t>(levels.length));
  return true;
}

// Does not check that codes and length agree: the cells follow the number of codes, the "length"
// line follows the length, and parse_level_map refuses a text in which the two differ.
std::string level_map_text(const LevelCodes& levels) {
  std::string out;
  append_legend(out);
  if (levels.length != kLevelsFileBytes) out += "length " + std::to_string(levels.length) + "\n";
  for (int band = 0; band < kMapColumns; ++band) {
    out += "\nrooms  ";
    for (int k = 0; k < kMapColumns; ++k) {
      std::string number = std::to_string(band * kMapColumns + k + 1);
      // 13 wide, the 12 cells and the space between rooms, so the next number starts over its own
      // room. The last one is left unpadded.
      if (k + 1 < kMapColumns) number.resize(kGridColumns + 1, ' ');
      out += number;
    }
    out += "\n";
    // Gathered while the rows are written and put below the band, so that they do not break up the
    // picture.
    std::string values;
    for (int row = 1; row <= kGridRows; ++row) {
      out += kRowPrefixPad;
      out += std::to_string(row);
      out += kRowPrefixPad;
      for (int k = 0; k < kMapColumns; ++k) {
        const int room = band * kMapColumns + k + 1;
        if (k > 0) out += ' ';
        for (int column = 1; column <= kGridColumns; ++column) {
          const std::size_t index = level_record_index(room, row, column);
          // A short file has no code here, and reading one would run off the end of the list.
          if (index >= levels.codes.size()) {
            out += kNoRecordSymbol;
            continue;
          }
          const std::int16_t code = levels.codes[index];
          if (auto symbol = tile_symbol(code)) {
            out += *symbol;
          } else {
            out += kOtherCodeSymbol;
            values += "value " + std::to_string(room) + " " + std::to_string(row) + " " +
                      std::to_string(column) + " " + std::to_string(code) + "\n";
          }
        }
      }
      out += "\n";
    }
    out += values;
  }
  if (levels.codes.size() > kLevelRecords) {
    out += "\n";
    // r steps from line to line and i runs along one; the bound on i lets the last line be
    // shorter.
    for (std::size_t r = kLevelRecords; r < levels.codes.size(); r += kExtraPerLine) {
      out += "extra";
      for (std::size_t i = r; i < levels.codes.size() && i < r + kExtraPerLine; ++i)
        out += " " + std::to_string(levels.codes[i]);
      out += "\n";
    }
  }
  return out;
}

bool parse_level_map(std::string_view text, LevelCodes& levels, std::string& error) {
  MapReader reader;
  int line_number = 0;
  std::size_t start = 0;
  // start may equal the size: text ending in '\n' then gives one more empty line, which is
  // skipped. At the end of the text start becomes size + 1 and the loop stops.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string line = trim(text.substr(start, end - start));
    start = end + 1;
    // Counted before blank lines and comments are skipped, so the numbers in messages are those of
    // the text itself.
    ++line_number;
    if (line.empty() || line[0] == ';') continue;
    if (!reader.read_line(line_number, split(line), error)) return false;
  }
  return reader.finish(levels, error);
}

}  // namespace qm
