/*
 * Runs a test program as a child through posix_spawn, with one pipe carrying its standard output
 * (and, if asked, its standard error) back to the test. Start must come first. ReadLine pulls
 * bytes from the pipe into buffered_, hands out whole lines and keeps each one in transcript_.
 * ReadUntil repeats ReadLine against one shared deadline. Wait polls for the exit and Kill reaps
 * the child; each sets pid_ to -1, so a later Kill or the destructor does nothing.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

// Passed to posix_spawn so the child gets the test's own environment.
extern char** environ;

namespace test_support {

// Kill runs before the pipe is closed, so the child is reaped and leaves no zombie.
ChildProcess::~ChildProcess() {
  Kill();
  if (out_fd_ >= 0) {
    close(out_fd_);
  }
}

bool ChildProcess::Start(const std::vector<std::string>& argv, bool with_stderr) {
  // A child that is still held (pid_ > 0) is refused, so one object never tracks two processes.
  if (argv.empty() || pid_ > 0) {
    return false;
  }
  int fds[2];
  // O_CLOEXEC keeps both pipe ends out of the child, except the dup2 copies on descriptors 1 and
  // 2, which do not carry the flag. That way only the child's output streams hold the write end,
  // and the read end sees end of file when the child exits.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  if (with_stderr) {
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  }
  std::vector<char*> args;
  for (const std::string& arg : argv) {
    // posix_spawn takes char* const*; the strings are only read, and the array must end with a
    // null pointer.
    args.push_back(const_cast<char*>(arg.c_str()));
  }
  args.push_back(nullptr);
  const int spawned = posix_spawn(&pid_, argv[0].c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end is closed whether or not the spawn worked, so only the child's copies
  // can keep the pipe open.
  close(fds[1]);
  if (spawned != 0) {
    pid_ = -1;
    close(fds[0]);
    return false;
  }
  out_fd_ = fds[0];
  return true;
}

std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // A line already buffered is returned before any new read, so the bytes of one read can serve
    // several calls.
    if (const auto end = buffered_.find('\n'); end != std::string::npos) {
      std::string line = buffered_.substr(0, end);
      buffered_.erase(0, end + 1);
      transcript_ += line + "\n";
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (out_fd_ < 0 || left.count() <= 0) {
      return std::nullopt;
    }
    pollfd poll_fd{out_fd_, POLLIN, 0};
    // A timeout or an interrupted poll loops back to the deadline check, which then ends the call.
    if (poll(&poll_fd, 1, static_cast<int>(left.count())) <= 0) {
      continue;
    }
    char buffer[256];
    const ssize_t got = read(out_fd_, buffer, sizeof buffer);
    // A result of 0 means every write end is closed; bytes after the last newline stay in
    // buffered_.
    if (got <= 0) {
      return std::nullopt;
    }
    buffered_.append(buffer, static_cast<std::size_t>(got));
  }
}

std::optional<std::string> ChildProcess::ReadUntil(std::string_view part,
                                                   std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Each ReadLine gets only what is left of the one deadline, so the whole call stays within
    // limit.
    std::optional<std::string> line = ReadLine(left);
    if (!line || line->find(part) != std::string::npos) {
      return line;
    }
  }
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds limit) {
  if (pid_ <= 0) {
    return std::nullopt;
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  for (;;) {
    // WNOHANG keeps the loop from blocking, so the deadline is checked about every 5 ms.
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      pid_ = -1;
      // An exit by a signal gives null, the same as a timeout; pid_ is cleared either way once the
      // child is reaped.
      return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
    }
    if (done < 0 && errno != EINTR) {
      pid_ = -1;
      return std::nullopt;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      // Kill also reaps the child and clears pid_.
      Kill();
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void ChildProcess::Kill() {
  if (pid_ <= 0) {
    return;
  }
  kill(pid_, SIGKILL);
  int status = 0;
  // waitpid is retried only on EINTR, so the killed child is always collected before pid_ is
  // cleared.
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

}  // namespace test_support
