#include "hosts/common/win_record.h"

#include <charconv>
#include <cstdio>
#include <memory>
#include <vector>

#include "services/whole_file.h"

namespace qm {
namespace {

constexpr std::int64_t kPassHundredths = 2;  // 50 passes a second; a slow pass takes two

// The carriage return counts as a blank, so lines ending in \r\n parse like plain ones.
std::string_view trim(std::string_view text) {
  const char* blanks = " \t\r";
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The whole text must be one number: "", "12a", "-1" and a value too large for 64 bits all give
// nullopt.
std::optional<std::int64_t> number(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

// "m:ss.hh" or "h:mm:ss.hh" back into hundredths, up to kLongestPlayedTime.
std::optional<std::int64_t> parse_time(std::string_view text) {
  constexpr std::int64_t kMostSeconds = kLongestPlayedTime / 100;
  const std::size_t dot = text.rfind('.');
  if (dot == std::string_view::npos || text.size() - dot != 3) return std::nullopt;
  const auto fraction = number(text.substr(dot + 1));
  if (!fraction) return std::nullopt;
  std::int64_t seconds = 0;
  std::string_view whole = text.substr(0, dot);
  int parts = 0;
  while (!whole.empty()) {
    const std::size_t colon = whole.find(':');
    const auto part = number(whole.substr(0, colon));
    if (!part || (parts > 0 && *part >= 60) || *part > kMostSeconds) return std::nullopt;
    seconds = seconds * 60 + *part;
    if (seconds > kMostSeconds) return std::nullopt;
    ++parts;
    whole = colon == std::string_view::npos ? std::string_view{} : whole.substr(colon + 1);
  }
  if (parts < 2 || parts > 3 || seconds * 100 + *fraction > kLongestPlayedTime) return std::nullopt;
  return seconds * 100 + *fraction;
}

}  // namespace

void WinTally::room_entered() {
  // Only the first room looks at the menu key, so whether the game was restored is settled once
  // and holds for every later room.
  if (rooms_ == 0) {
    restored_ = menu_key_ == "2";
    hundredths_ = 0;
  }
  ++rooms_;
}

void WinTally::pass_started(bool slow_pass) {
  if (rooms_ > 0) hundredths_ += slow_pass ? 2 * kPassHundredths : kPassHundredths;
}

std::string played_time_text(std::int64_t hundredths) {
  const long long seconds = hundredths / 100;
  char text[48];
  if (seconds >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%02lld", seconds / 3600, seconds / 60 % 60,
                  seconds % 60, static_cast<long long>(hundredths % 100));
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld.%02lld", seconds / 60, seconds % 60,
                  static_cast<long long>(hundredths % 100));
  }
  return text;
}

std::string format_best_time(const WinFigures& best) {
  return "# Quellmarsh's best time, written by the game after a faster win.\n"
         "time = " +
         played_time_text(best.hundredths) + "\n" + "rooms = " + std::to_string(best.rooms) + "\n" +
         "strength = " + std::to_string(best.strength) + "\n";
}

// Names it does not know are skipped, and a repeated name takes its last value. Rooms and strength
// may be absent and stay 0, but without a time there is no best.
std::optional<WinFigures> parse_best_time(std::string_view text) {
  WinFigures best;
  bool timed = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    const std::string_view name = trim(line.substr(0, equals));
    const std::string_view value = trim(line.substr(equals + 1));
    if (name == "time") {
      const auto time = parse_time(value);
      if (!time) return std::nullopt;
      best.hundredths = *time;
      timed = true;
    } else if (name == "rooms" || name == "strength") {
      const auto count = number(value);
      // The limit also keeps the cast to int below in range.
      if (!count || *count > 1'000'000) return std::nullopt;
      (name == "rooms" ? best.rooms : best.strength) = static_cast<int>(*count);
    }
  }
  if (!timed) return std::nullopt;
  return best;
}

bool is_new_best(const WinFigures& won, const std::optional<WinFigures>& best, bool restored) {
  // An equal time is not a new best, so the earlier win keeps its place.
  return !restored && (!best || won.hundredths < best->hundredths);
}

std::string win_words(const WinFigures& won, const std::optional<WinFigures>& best_before,
                      bool restored, BestTimeTrouble trouble) {
  std::string words = "You won in " + played_time_text(won.hundredths) + ", " +
                      std::to_string(won.rooms) + (won.rooms == 1 ? " room" : " rooms") +
                      " entered, strength " + std::to_string(won.strength) + " left; ";
  if (trouble == BestTimeTrouble::Unreadable) return words + "the best time kept cannot be read";
  if (is_new_best(won, best_before, restored)) {
    words += "a new best time";
    if (trouble == BestTimeTrouble::NotKept) words += ", but it could not be kept";
    return words;
  }
  if (best_before) words += "best " + played_time_text(best_before->hundredths);
  if (restored) {
    words += best_before ? " (a restored game does not count)"
                         : "a restored game does not count for the best time";
  }
  return words;
}

WinRemembered remember_win(HostFiles& files, const std::string& path, const WinFigures& won,
                           bool restored) {
  WinRemembered remembered;
  // One that is there but cannot be read, or is damaged, is said and left as it is: it
  // may be a best time the player would not see replaced by a slower one.
  auto unreadable = [&](const std::string& why) {
    remembered.error = why + "; it is left as it is, and this win is not kept as the best time";
    remembered.words = win_words(won, std::nullopt, restored, BestTimeTrouble::Unreadable);
    return remembered;
  };
  constexpr std::size_t kLongestBestTime = 4096;
  std::unique_ptr<HostFile> file;
  const HostError opened = files.open(path, HostOpen::Read, file);
  file.reset();
  if (opened != HostError::NotFound) {
    std::vector<std::uint8_t> bytes;
    std::string why;
    if (opened != HostError::None)
      return unreadable("cannot read " + path + ": " + host_error_text(opened));
    if (!read_whole_file(files, path, kLongestBestTime, bytes, why)) return unreadable(why);
    remembered.best_before = parse_best_time(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!remembered.best_before) return unreadable(path + " holds no best time");
  }
  remembered.new_best = is_new_best(won, remembered.best_before, restored);
  BestTimeTrouble trouble = BestTimeTrouble::None;
  if (remembered.new_best) {
    const std::string text = format_best_time(won);
    if (!write_whole_file(files, path, text.data(), text.size(), remembered.error))
      trouble = BestTimeTrouble::NotKept;
  }
  remembered.words = win_words(won, remembered.best_before, restored, trouble);
  return remembered;
}

}  // namespace qm
