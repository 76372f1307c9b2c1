#pragma once
// A child process for tests: started without a shell, its standard output read line by line,
// its standard error passed through (or read with the output), killed when the object goes.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// How long an end-to-end test waits for an event (a line, a window, a change on the board or
// the screen) before it fails: long enough for a machine busy with other builds and sanitizer
// runs. A passing test never waits it out.
inline constexpr std::chrono::seconds kEventLimit{30};

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // argv[0] is the program's path. The child inherits the environment. With with_stderr, the
  // child's standard error is read as its output too.
  bool Start(const std::vector<std::string>& argv, bool with_stderr = false);
  // The next line of the child's output without its newline; null at the end of the output
  // or when limit passes first.
  std::optional<std::string> ReadLine(std::chrono::milliseconds limit);
  // Reads lines until one holds `part`: that line; null when the output ends or limit passes
  // first.
  std::optional<std::string> ReadUntil(std::string_view part, std::chrono::milliseconds limit);
  // Every line read so far, each ending in a newline: for the message of a failed check.
  const std::string& transcript() const { return transcript_; }
  // The exit code once the child has ended (at most limit); null when it did not end in time
  // (it is killed then) or ended by a signal.
  std::optional<int> Wait(std::chrono::milliseconds limit);
  void Kill();

  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int out_fd_ = -1;
  std::string buffered_;
  std::string transcript_;
};

}  // namespace test_support
