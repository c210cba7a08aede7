// The one scratch folder of the tests, fuzz targets and benchmarks, and whole-file helpers.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>

namespace qm::test {

// A fresh folder under the system's temporary folder, removed with everything in it at the
// end, even when a test took away its permissions.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  // The names of the files in the folder.
  std::set<std::string> names() const;

 private:
  std::filesystem::path path_;
};

// The game opens its files by bare name: makes dir the current directory for a scope.
class CurrentDirectory {
 public:
  explicit CurrentDirectory(const std::filesystem::path& dir);
  ~CurrentDirectory();
  CurrentDirectory(const CurrentDirectory&) = delete;
  CurrentDirectory& operator=(const CurrentDirectory&) = delete;

 private:
  std::filesystem::path previous_;
};

// Throws std::runtime_error when the file cannot be written.
void write_file(const std::filesystem::path& file, const std::string& bytes);
// nullopt when the file cannot be read.
std::optional<std::string> read_file(const std::filesystem::path& file);

}  // namespace qm::test
