// Children whose handles were closed before they ended are reaped by the reaper's thread, so
// none stays behind as a zombie; a stopped reaper leaves the running ones alone.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel32/linux/child_reaper.h"
#include "platform/kernel32/paths.h"
#include "platform/kernel32/process.h"
#include "platform/testing/temp_prefix.h"

extern char** environ;

namespace platform {
namespace {

namespace fs = std::filesystem;
using linux_detail::ChildReaper;
using namespace std::chrono_literals;

// How long a test waits for a child to end or to be reaped before it fails: long enough for a
// machine busy with sanitizer builds. A passing test never waits it out.
constexpr auto kEventLimit = 30s;

// Looks every millisecond until done() holds; false when the limit passed first.
template <class Condition>
bool Eventually(Condition done) {
  const auto deadline = std::chrono::steady_clock::now() + kEventLimit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// A child that runs until it is killed.
pid_t StartSleeper() {
  char program[] = "sleep";
  char seconds[] = "300";
  char* argv[] = {program, seconds, nullptr};
  pid_t pid = -1;
  return posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ) == 0 ? pid : -1;
}

UniqueFd OpenPidfd(pid_t pid) {
  return UniqueFd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
}

// Looking uses WNOWAIT, which leaves a zombie as it is, so the test never reaps a child in
// the reaper's place.
bool Reaped(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 &&
         errno == ECHILD;
}

std::vector<pid_t> Unreaped(const std::vector<pid_t>& children) {
  std::vector<pid_t> left;
  std::copy_if(children.begin(), children.end(), std::back_inserter(left),
               [](pid_t pid) { return !Reaped(pid); });
  return left;
}

bool IsZombie(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid;
}

// Collects a child the test still owns.
bool WaitForChild(pid_t pid) {
  int status = 0;
  pid_t result;
  do {
    result = waitpid(pid, &status, 0);
  } while (result < 0 && errno == EINTR);
  return result == pid;
}

TEST(ChildReaper, ReapsEveryChildOnceItEnds) {
  struct Case {
    const char* name;
    int with_pidfd_every;  // every n-th child comes with its pidfd; 0: none does
  };
  const Case cases[] = {
      {"every child with a pidfd", 1}, {"no pidfd: looked at every period", 0}, {"both kinds", 2}};
  constexpr int kChildren = 24;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ChildReaper reaper(10ms);
    std::vector<pid_t> children;
    for (int i = 0; i < kChildren; ++i) {
      const pid_t pid = StartSleeper();
      ASSERT_GT(pid, 0);
      children.push_back(pid);
      // (Where pidfd_open fails, a child meant to come with its pidfd comes without.)
      const bool with_pidfd = test.with_pidfd_every != 0 && i % test.with_pidfd_every == 0;
      reaper.Adopt(pid, with_pidfd ? OpenPidfd(pid) : UniqueFd());
    }
    EXPECT_EQ(reaper.Waiting(), children.size());
    for (const pid_t pid : children) {
      kill(pid, SIGKILL);
    }
    EXPECT_TRUE(Eventually([&] { return Unreaped(children).empty(); }))
        << ::testing::PrintToString(Unreaped(children));
    EXPECT_EQ(reaper.Waiting(), 0u);
  }
}

TEST(ChildReaper, AChildThatEndedBeforeItWasHandedOverIsReaped) {
  const pid_t pid = StartSleeper();
  ASSERT_GT(pid, 0);
  UniqueFd pidfd = OpenPidfd(pid);
  kill(pid, SIGKILL);
  ASSERT_TRUE(Eventually([pid] { return IsZombie(pid); }));
  ChildReaper reaper;
  reaper.Adopt(pid, std::move(pidfd));
  EXPECT_TRUE(Eventually([pid] { return Reaped(pid); }));
}

TEST(ChildReaper, StopLeavesRunningChildrenAloneAndThenReapsOnlyEndedOnes) {
  ChildReaper reaper(10ms);
  const pid_t running = StartSleeper();
  const pid_t late_running = StartSleeper();
  const pid_t late_ended = StartSleeper();
  ASSERT_GT(running, 0);
  ASSERT_GT(late_running, 0);
  ASSERT_GT(late_ended, 0);
  reaper.Adopt(running, OpenPidfd(running));
  reaper.Stop();  // the thread is joined: nothing reaps `running` any more
  EXPECT_EQ(reaper.Waiting(), 1u);

  // Handed over after the stop: an ended child is reaped at once, a running one is left.
  kill(late_ended, SIGKILL);
  ASSERT_TRUE(Eventually([late_ended] { return IsZombie(late_ended); }));
  reaper.Adopt(late_ended, OpenPidfd(late_ended));
  EXPECT_TRUE(Reaped(late_ended));
  reaper.Adopt(late_running, UniqueFd());
  EXPECT_EQ(reaper.Waiting(), 1u);

  // The children left alone are still the test's to collect.
  for (const pid_t pid : {running, late_running}) {
    kill(pid, SIGKILL);
    EXPECT_TRUE(WaitForChild(pid)) << "child " << pid;
  }
}

// The descriptors of a FIFO: a reader and a writer of the test's own, so that the reader never
// sees the end of the writers between two children.
struct Fifo {
  UniqueFd reader;
  UniqueFd writer;
};

Fifo MakeFifo(const fs::path& path) {
  Fifo fifo;
  if (mkfifo(path.c_str(), 0600) == 0) {
    fifo.reader.reset(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    fifo.writer.reset(open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
  }
  return fifo;
}

// Reads count lines of process ids; fewer when the limit passed first.
std::vector<pid_t> ReadPids(const Fifo& fifo, std::size_t count) {
  std::vector<pid_t> pids;
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + kEventLimit;
  while (pids.size() < count) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd entry{fifo.reader.get(), POLLIN, 0};
    if (left.count() <= 0 || poll(&entry, 1, static_cast<int>(left.count())) <= 0) {
      break;
    }
    char buffer[256];
    const ssize_t got = read(fifo.reader.get(), buffer, sizeof buffer);
    if (got > 0) {
      text.append(buffer, static_cast<std::size_t>(got));
    }
    for (auto end = text.find('\n'); end != std::string::npos; end = text.find('\n')) {
      pids.push_back(static_cast<pid_t>(std::stol(text.substr(0, end))));
      text.erase(0, end + 1);
    }
  }
  return pids;
}

TEST(Process, ProgramsWhoseHandlesWereClosedAreReapedWhenTheyEnd) {
  testing::TempPrefix prefix;
  const fs::path pids_path = prefix.path() / "pids";
  const fs::path gate_path = prefix.path() / "gate";
  const Fifo pids = MakeFifo(pids_path);
  ASSERT_TRUE(pids.reader && pids.writer);
  ASSERT_EQ(mkfifo(gate_path.c_str(), 0600), 0);
  // Reading and writing: the open never waits, and the test is the gate's only writer.
  UniqueFd gate(open(gate_path.c_str(), O_RDWR | O_CLOEXEC));
  ASSERT_TRUE(gate);

  // Each program holds the gate open, says its process id and ends by itself when the test
  // closes the gate.
  const fs::path program = prefix.path() / "waiter";
  std::ofstream(program) << "#!/bin/sh\n"
                            "exec 3< \""
                         << gate_path.string()
                         << "\"\n"
                            "echo $$ > \""
                         << pids_path.string()
                         << "\"\n"
                            "read line <&3\n"
                            "exit 5\n";
  fs::permissions(program, fs::perms::owner_all);

  constexpr std::size_t kPrograms = 16;
  std::vector<std::unique_ptr<Process>> processes;
  for (std::size_t i = 0; i < kPrograms; ++i) {
    processes.push_back(CreateProcessW(L"\"" + ToWindowsPath(program) + L"\"", {true}));
    ASSERT_NE(processes.back(), nullptr);
  }
  const std::vector<pid_t> started = ReadPids(pids, kPrograms);
  ASSERT_EQ(started.size(), kPrograms);
  for (const auto& process : processes) {
    EXPECT_EQ(process->Wait(0), WaitResult::TimedOut);
  }

  processes.clear();  // the handles close while the programs run
  gate.reset();       // and now they end
  EXPECT_TRUE(Eventually([&] { return Unreaped(started).empty(); }))
      << ::testing::PrintToString(Unreaped(started));
}

}  // namespace
}  // namespace platform
