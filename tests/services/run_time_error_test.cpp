/*
 * Checks how run-time errors are described and raised: a number maps to a message, a site to a
 * segment and offset in hex, and raise throws number, site and detail in one RunTimeError. A
 * number without a message gets a shared fallback text instead of failing.
 */
#include <gtest/gtest.h>

#include "services/run_time_error.h"

namespace qm {
namespace {

TEST(RunTimeErrorTest, EveryNumberHasItsMessage) {
  const std::pair<int, const char*> cases[] = {
      {5, "Illegal function call"},   {6, "Overflow"},
      {7, "Out of memory"},           {52, "Bad file name or number"},
      {53, "File not found"},         {54, "Bad file mode"},
      {55, "File already open"},      {57, "Device I/O error"},
      {59, "Bad record length"},      {61, "Disk full"},
      {62, "Input past end of file"}, {63, "Bad record number"},
      {67, "Too many files"},         {70, "Permission denied"},
      {75, "Path/File access error"}, {76, "Path not found"},
  };
  for (const auto& [number, message] : cases) EXPECT_EQ(error_message(number), message) << number;
}

TEST(RunTimeErrorTest, NumbersWithoutMessage) {
  // Probes both sides of the known range, such as 4 and 77, and gaps inside it, such as 56 and 58.
  for (int number : {0, 1, 4, 8, 51, 56, 58, 60, 64, 66, 68, 77, 255, -1})
    EXPECT_EQ(error_message(number), "Unprintable error") << number;
}

TEST(RunTimeErrorTest, LocationIsSegmentColonSiteInUpperHex) {
  EXPECT_EQ(error_location(ErrorSite::PutSprite), "1C4F:014C");
  EXPECT_EQ(error_location(ErrorSite::LoadMemoryImage), "1C4F:0224");
  EXPECT_EQ(error_location(ErrorSite::LineInput), "1C4F:0510");
}

TEST(RunTimeErrorTest, RaiseThrowsNumberSiteAndDetail) {
  try {
    raise(err::file_not_found, ErrorSite::LoadMemoryImage, "tankn.001");
    // Without this line a raise that simply returned would pass, since the checks sit in the
    // handler.
    FAIL() << "raise returned";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.number, 53);
    EXPECT_EQ(e.site, ErrorSite::LoadMemoryImage);
    EXPECT_EQ(e.detail, "tankn.001");
    // The same type can report a break, so a numbered error must not look like one.
    EXPECT_FALSE(e.is_break());
  }
}

}  // namespace
}  // namespace qm
