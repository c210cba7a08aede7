// Runs the real quellmarsh program in its headless mode, for flow tests through the binary.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qm::test {

struct QuellmarshRun {
  int status = -1;        // exit status; -1 when it did not exit by itself (signal, timeout)
  std::string out;        // standard output
  std::string err;        // standard error
  nlohmann::json report;  // standard output parsed as JSON; null when it is none
};

// The quellmarsh binary of this build.
std::filesystem::path quellmarsh_path();

// quellmarsh --headless --script FILE in dir (its current directory, where it finds and
// writes its data files), FILE holding script and kept outside dir. The final report comes
// on standard output and is parsed into report. A run longer than timeout is killed.
QuellmarshRun run_quellmarsh(const std::filesystem::path& dir, const std::string& script,
                             std::chrono::seconds timeout = std::chrono::seconds(60));

// quellmarsh with these arguments in dir, as it stands.
QuellmarshRun run_quellmarsh_args(const std::filesystem::path& dir,
                                  const std::vector<std::string>& arguments,
                                  std::chrono::seconds timeout = std::chrono::seconds(60));

// Any program (command[0], a path) with these arguments in dir, with no input, its output
// kept as a run of quellmarsh's is: for quellmarsh under a tracer.
QuellmarshRun run_command(const std::filesystem::path& dir, const std::vector<std::string>& command,
                          std::chrono::seconds timeout = std::chrono::seconds(60));

// A script file outside the game's directory, removed at the end.
class ScriptFile {
 public:
  explicit ScriptFile(const std::string& text);
  ~ScriptFile();
  ScriptFile(const ScriptFile&) = delete;
  ScriptFile& operator=(const ScriptFile&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace qm::test
