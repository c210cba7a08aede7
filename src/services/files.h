// File services: numbered open files in Input, Output and Random mode, records, numbers in
// text files, and the memory-image container of pictures and the orb table.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "services/host_files.h"
#include "services/int_array.h"
#include "services/run_time_error.h"
#include "services/staged_save.h"

namespace qm {

enum class FileMode { Input = 1, Output = 2, Random = 4 };

// An Input file holds text of at most this many bytes: the game reads only its own short
// saves, and a larger file is no save (its numbers are also read no further than a limit).
inline constexpr std::uint64_t kMaxInputFileBytes = 64 * 1024;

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

  // The save pair (StagedSave): from begin_staged_writes on, Output opens and
  // save_memory_image of the set's files write to its temporaries; close_all abandons them.
  void lock_file_set(const FileSet& set, bool reading = false) { save_.lock(set, reading); }
  void unlock_file_set() { save_.unlock(); }
  void begin_staged_writes(const FileSet& set) { save_.begin(set); }
  void commit_staged_writes();   // unlocks
  void abandon_staged_writes();  // unlocks
  bool staging() const { return save_.staging(); }
  bool recover_file_set(const FileSet& set, bool report = true) {
    return save_.recover(set, report);
  }

  // Where names without a folder of their own are read (records, numbers, memory images):
  // the data folder; empty is the current directory. Writes never go there.
  void set_data_folder(std::string folder) { data_folder_ = std::move(folder); }
  // Makes the folder and its missing parents, each for its owner alone; raises the run-time
  // error of a folder that cannot be made.
  void make_folders(const std::string& path, ErrorSite site);

  HostFiles& host() { return host_; }

 private:
  struct OpenFile;
  OpenFile& open_entry(int number, FileMode mode, ErrorSite site);
  void finish_file(std::unique_ptr<OpenFile> file, ErrorSite site, bool write_out);
  // The temporary of a staged file of the set, or empty; refuses one still open.
  std::string staged_temporary(const std::string& name, ErrorSite site);
  void drop_staged_files();
  HostFiles& host_;
  std::array<std::unique_ptr<OpenFile>, 256> table_;  // null pointers: free numbers
  StagedSave save_;
  std::string data_folder_;
  // The host's name of a file to be read: name itself, or name in the data folder.
  std::string place(const std::string& name) const;
};

}  // namespace qm
