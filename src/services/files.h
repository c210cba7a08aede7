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

namespace qm {

enum class FileMode { Input = 1, Output = 2, Random = 4 };

// An Input file holds text of at most this many bytes: the game reads only its own short
// saves, and a larger file is no save (its numbers are also read no further than a limit).
inline constexpr std::uint64_t kMaxInputFileBytes = 64 * 1024;

// Files of one directory that belong together. directory "" is the current one.
struct FileSet {
  std::string directory;
  std::vector<std::string> names;
  // directory/name, or name alone in the current directory.
  std::string path(const std::string& name) const;
};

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

  // The save pair: files of one directory that are replaced together and read together.
  // While a program holds the set's lock no other program saves or reads it. Writes are
  // staged: from begin_staged_writes on, Output opens and save_memory_image of the set's
  // files write to temporaries of this program's own; commit_staged_writes makes them the
  // set at one instant (a commit marker) and then puts them in place; abandon_staged_writes
  // (and close_all) removes them. After a crash at any instant, recover_file_set finishes a
  // committed set or removes what an unfinished one left: the directory then holds the old
  // files or the new ones, whole, and nothing else. A failure raises the run-time error.
  // Waits for the lock, then recovers. reading: where this program may not make the lock
  // file, no save of its own can be under way, so the set is read without the lock.
  void lock_file_set(const FileSet& set, bool reading = false);
  void unlock_file_set();
  void begin_staged_writes(const FileSet& set);  // locks and recovers
  void commit_staged_writes();                   // unlocks
  void abandon_staged_writes();                  // unlocks
  bool staging() const { return staging_; }
  // Recovers only when something is left over, so a clean or read-only directory is never
  // written (not even its lock file). report false: a failure is not raised but returned.
  bool recover_file_set(const FileSet& set, bool report = true);

  // Where names without a folder of their own are read (records, numbers, memory images):
  // the data folder; empty is the current directory. Writes never go there.
  void set_data_folder(std::string folder) { data_folder_ = std::move(folder); }
  // Makes the folder and its missing parents, each for its owner alone; raises the run-time
  // error of a folder that cannot be made.
  void make_folders(const std::string& path, ErrorSite site);

  HostFiles& host() { return host_; }

 private:
  struct OpenFile;
  struct Staged;
  OpenFile& open_entry(int number, FileMode mode, ErrorSite site);
  void finish_file(std::unique_ptr<OpenFile> file, ErrorSite site, bool write_out);
  Staged* staged_for(const std::string& name, ErrorSite site);
  void remove_temporaries();
  void recover_locked(const FileSet& set);
  [[noreturn]] void fail_commit(int number, std::string name);
  HostFiles& host_;
  std::array<std::unique_ptr<OpenFile>, 256> table_;  // null pointers: free numbers
  bool staging_ = false;
  FileSet set_;  // the set locked, staged or committed
  std::unique_ptr<HostLock> lock_;
  std::vector<std::unique_ptr<Staged>> staged_;
  std::string data_folder_;
  // The host's name of a file to be read: name itself, or name in the data folder.
  std::string place(const std::string& name) const;
};

}  // namespace qm
