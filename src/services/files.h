// File services: numbered open files in Input, Output and Random mode, records, numbers in
// text files, and the memory-image container of pictures and the orb table.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "services/host_files.h"
#include "services/int_array.h"
#include "services/run_time_error.h"

namespace qm {

enum class FileMode { Input = 1, Output = 2, Random = 4 };

class Files {
 public:
  explicit Files(HostFiles& host);
  ~Files();

  // record_length 0 means none given (128 for Random).
  void open_file(const std::string& name, int number, FileMode mode, int record_length = 0);
  void close_file(int number);  // not open: ignored
  void close_all();             // writes what is buffered
  std::int16_t get_record(int number, std::int64_t record);
  float read_number(int number);
  void write_numbers_line(int number, float value);

  void load_memory_image(const std::string& name, IntArray& target);
  void save_memory_image(const std::string& name, const IntArray& source, std::size_t byte_count);

  // Staged writes replace a set of files (the two save files) all or nothing. From
  // begin_staged_writes on, Output opens and save_memory_image write to temporaries beside
  // the real names; commit_staged_writes puts them in place, abandon_staged_writes (and
  // close_all) removes them. A failure anywhere raises the run-time error and leaves every
  // real file as it was before begin, or all of them replaced.
  void begin_staged_writes();
  void commit_staged_writes();
  void abandon_staged_writes();
  bool staging() const { return staging_; }

  HostFiles& host() { return host_; }

 private:
  struct OpenFile;
  struct Staged;
  OpenFile& open_entry(int number, FileMode mode, ErrorSite site);
  void finish_file(std::unique_ptr<OpenFile> file, ErrorSite site, bool write_out);
  Staged& stage(const std::string& name);
  [[noreturn]] void fail_commit(int number, std::string name);
  HostFiles& host_;
  std::array<std::unique_ptr<OpenFile>, 256> table_;  // null pointers: free numbers
  bool staging_ = false;
  std::vector<std::unique_ptr<Staged>> staged_;
};

// Converts one item of a text file as read_number does ("&HFF", "1.5D+3", "-3"); raises 6
// for a value too large for single precision. Items that are no number convert as far as
// they go (0 when nothing does).
float convert_number_item(const std::string& item);

}  // namespace qm
