// read_number on a text file of any bytes, read to its end: every number it gives must be the
// one the item scanner and converter give over the same bytes held in a plain string (which
// has no 512-byte buffer to cross), finite and never a negative zero, and the reads must end
// with "Input past end of file" or "Overflow" at the same point.
#include <cmath>
#include <cstring>
#include <string>

#include "harness.h"
#include "services/files.h"
#include "services/number_reading.h"

namespace qm::fuzz {
namespace {

class StringReader final : public ByteReader {
 public:
  explicit StringReader(const Bytes& bytes) : bytes_(bytes) {}
  int peek() override {
    if (at_ >= bytes_.size() || bytes_[at_] == 26) return -1;
    return bytes_[at_];
  }
  void next() override { ++at_; }

 private:
  const Bytes& bytes_;
  std::size_t at_ = 0;
};

// The next number from the string, or the error that ends the reads.
int reference_read(StringReader& reader, float& value) {
  std::string item;
  try {
    // An item past the length limit ends the reads as Overflow, as in the file services.
    if (!scan_number_item(reader, item)) return err::input_past_end;
    fuzz_check(item.size() <= kMaxNumberItemChars, "an item longer than the limit was taken");
    value = convert_number_item(item);
  } catch (const RunTimeError& error) {
    return error.number;
  }
  return 0;
}

}  // namespace
}  // namespace qm::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qm;
  using namespace qm::fuzz;
  const Bytes bytes(data, data + size);
  MemoryHostFiles host;
  host.put("savegame.001", bytes);
  Files files(host);
  try {
    files.open_file("savegame.001", 1, FileMode::Input);
  } catch (const RunTimeError& failure) {
    fuzz_check(size > kMaxInputFileBytes && failure.number == err::bad_file_mode,
               "a text file within the limit was refused, or one past it with another error");
    return 0;
  }
  fuzz_check(size <= kMaxInputFileBytes, "a text file past the limit was opened");
  StringReader reader(bytes);

  // Every read takes at least one byte, so the file ends within size + 1 reads.
  for (std::size_t reads = 0; reads <= size + 1; ++reads) {
    float want = 0;
    const int want_error = reference_read(reader, want);
    float got = 0;
    int error = 0;
    try {
      got = files.read_number(1);
    } catch (const RunTimeError& failure) {
      error = failure.number;
    }
    fuzz_check(error == want_error, "read_number and the plain scanner end differently");
    if (error != 0) {
      fuzz_check(error == err::input_past_end || error == err::overflow,
                 "read_number failed with an error other than 62 or 6");
      files.close_file(1);
      return 0;
    }
    fuzz_check(std::isfinite(got), "read_number gave an infinity or NaN");
    fuzz_check(!(got == 0 && std::signbit(got)), "read_number gave a negative zero");
    fuzz_check(std::memcmp(&got, &want, sizeof got) == 0,
               "read_number and the plain scanner give different numbers");
  }
  fuzz_fault("read_number never reached the end of the file");
}
