/*
 * Runs a program as a child process and returns its output, exit status and any JSON it printed.
 * run_quellmarsh puts the script in a temporary file and goes through run_quellmarsh_args to
 * run_command, which forks, drains both pipes against a deadline and then reaps the child. Failed
 * setup in the parent throws, while failed setup in the child shows up as exit status 126 or 127.
 */
#include "support/run_quellmarsh.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace qm::test {
namespace {

// Reads errno, so it must be called before another call can change it.
std::runtime_error system_error(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace

ScriptFile::ScriptFile(const std::string& text) {
  std::string pattern = (std::filesystem::temp_directory_path() / "qm-script-XXXXXX").string();
  // mkstemp replaces the X characters in place, so pattern must be writable and afterwards holds
  // the real name.
  const int fd = mkstemp(pattern.data());
  if (fd < 0) throw system_error("mkstemp");
  close(fd);
  path_ = pattern;
  std::ofstream out(path_, std::ios::binary);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path_.string());
}

ScriptFile::~ScriptFile() {
  std::error_code ignored;
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove(path_, ignored);
}

std::filesystem::path quellmarsh_path() {
  return QM_QUELLMARSH_PATH;
}

QuellmarshRun run_quellmarsh(const std::filesystem::path& dir, const std::string& script,
                             std::chrono::seconds timeout) {
  // Lives until the run has returned, so the script exists for as long as the child may read it.
  ScriptFile file(script);
  return run_quellmarsh_args(dir, {"--headless", "--script", file.path().string()}, timeout);
}

QuellmarshRun run_quellmarsh_args(const std::filesystem::path& dir,
                                  const std::vector<std::string>& arguments,
                                  std::chrono::seconds timeout) {
  std::vector<std::string> command{quellmarsh_path().string()};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return run_command(dir, command, timeout);
}

QuellmarshRun run_command(const std::filesystem::path& dir, const std::vector<std::string>& command,
                          std::chrono::seconds timeout) {
  const std::string program = command.front();
  const std::string directory = dir.string();
  std::vector<std::string> words = command;
  std::vector<char*> argv;
  // The pointers lead into words, which must stay unchanged until execv. All this is built before
  // the fork, as the child must not allocate.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  int out_pipe[2];
  int err_pipe[2];
  // The close-on-exec flag keeps the original pipe ends out of the new program; the copies made by
  // dup2 do not carry it and stay open.
  if (pipe2(out_pipe, O_CLOEXEC) != 0) throw system_error("pipe");
  if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    close(out_pipe[0]);
    close(out_pipe[1]);
    throw system_error("pipe");
  }
  const pid_t child = fork();
  if (child < 0) throw system_error("fork");
  if (child == 0) {
    // Only async-signal-safe calls from here on.
    const int null_in = open("/dev/null", O_RDONLY);
    if (null_in >= 0) dup2(null_in, STDIN_FILENO);
    dup2(out_pipe[1], STDOUT_FILENO);
    dup2(err_pipe[1], STDERR_FILENO);
    if (chdir(directory.c_str()) != 0) _exit(126);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // Without closing its own write ends, the parent would never see end of file and each run would
  // last until the timeout.
  close(out_pipe[1]);
  close(err_pipe[1]);

  QuellmarshRun run;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int open_pipes = 2;
  bool timed_out = false;
  // Both pipes are watched together, so a child that fills one cannot block while the parent waits
  // on the other.
  while (open_pipes > 0) {
    // Worked out anew on each turn, so steady output does not extend the deadline.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    const int ready = poll(fds, 2, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close(fds[i].fd);
        // poll skips negative descriptors, which takes a finished pipe out of the loop.
        fds[i].fd = -1;
        --open_pipes;
      }
    }
  }
  if (timed_out) kill(child, SIGKILL);
  for (pollfd& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }
  int wait_status = 0;
  while (waitpid(child, &wait_status, 0) < 0 && errno == EINTR) {
  }
  if (timed_out) {
    run.err += "\n[run_quellmarsh: killed after " + std::to_string(timeout.count()) + " s]\n";
  } else if (WIFEXITED(wait_status)) {
    run.status = WEXITSTATUS(wait_status);
  }
  // The last argument turns off exceptions: text that is not JSON gives a discarded value,
  // replaced by null below.
  run.report = nlohmann::json::parse(run.out, nullptr, false);
  if (run.report.is_discarded()) run.report = nullptr;
  return run;
}

}  // namespace qm::test
