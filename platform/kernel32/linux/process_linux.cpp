// Processes on Linux: posix_spawn with the argument vector that the Windows command-line rules
// give, waited for through a pidfd. A process whose handle is closed before it ended is handed
// to the process-wide reaper (child_reaper.h), so that it never stays behind as a zombie.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <system_error>

#include "platform/core/linux/unique_fd.h"
#include "platform/core/service_slot.h"
#include "platform/core/text.h"
#include "platform/kernel32/command_line.h"
#include "platform/kernel32/linux/child_reaper.h"
#include "platform/kernel32/linux/spawn_linux.h"
#include "platform/kernel32/paths.h"
#include "platform/kernel32/prefix.h"
#include "platform/kernel32/process_info.h"

// The caller's environment, passed unchanged to every program that SpawnNative starts.
extern char** environ;

namespace platform {
namespace fs = std::filesystem;
namespace {

// Wait measures its deadlines on CLOCK_MONOTONIC, so changes to the wall clock do not shorten or
// stretch them. For example, tv_sec 12 and tv_nsec 345678901 give 12345 ms.
long long MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Owns one child's pid and, when the kernel gives one, a pidfd that becomes readable when the
// child ends. The mutex makes Wait, ExitCode and the destructor take turns, so only one waitpid
// runs at a time. exit_code_ keeps the result once the child has been collected.
class LinuxProcess final : public Process {
 public:
  // When pidfd_open fails, pidfd_ stays empty and Wait falls back to checking every 5 ms.
  explicit LinuxProcess(pid_t pid)
      : pid_(pid), pidfd_(static_cast<int>(syscall(SYS_pidfd_open, pid, 0))) {}

  // Nothing is left to do when the child was already collected or waitpid has failed. Otherwise
  // the pid and its pidfd move to the process-wide reaper, which collects the child after it ends.
  ~LinuxProcess() override {
    std::lock_guard lock(mutex_);
    if (!Reap() && !failed_) {
      linux_detail::ReapWhenEnded(pid_, std::move(pidfd_));
    }
  }

  // Each pass tries to collect the child, then checks for failure and the deadline, then blocks on
  // the pidfd or sleeps. A timeout of 0 still makes one waitpid check, because Reap runs before
  // the deadline test.
  WaitResult Wait(DWORD timeout_ms) override {
    std::lock_guard lock(mutex_);
    if (exit_code_) {
      return WaitResult::Ended;
    }
    const bool forever = timeout_ms == kWaitForever;
    // For example, a timeout of 250 at a clock of 1000 gives a deadline of 1250. With kWaitForever
    // the deadline is computed but never read.
    const long long deadline = MonotonicMs() + timeout_ms;
    while (true) {
      if (Reap()) {
        return WaitResult::Ended;
      }
      if (failed_) {
        return WaitResult::Failed;
      }
      // left is -1 for no limit. Otherwise it is recomputed on every pass, so a poll cut short by
      // a signal resumes with only the remaining time.
      const long long left = forever ? -1 : deadline - MonotonicMs();
      if (!forever && left <= 0) {
        return WaitResult::TimedOut;
      }
      if (pidfd_) {
        pollfd entry{pidfd_.get(), POLLIN, 0};
        // poll takes an int timeout. A negative left, or one too large for an int, is passed as
        // -1, which poll treats as no limit.
        const int slice = left < 0 || left > INT_MAX ? -1 : static_cast<int>(left);
        // An EINTR simply loops again. Any other poll error drops the pidfd, so later passes use
        // the sleep path instead of repeating the failing call.
        if (poll(&entry, 1, slice) < 0 && errno != EINTR) {
          pidfd_.reset();
        }
      } else {
        const timespec pause{0, 5 * 1000 * 1000};
        nanosleep(&pause, nullptr);
      }
    }
  }

  // A non-blocking check: it stays empty while the child runs and after waitpid has failed.
  std::optional<DWORD> ExitCode() override {
    std::lock_guard lock(mutex_);
    Reap();
    return exit_code_;
  }

 private:
  // Collects the process if it has ended. Call with the lock held.
  bool Reap() {
    // Once the child is collected its pid is gone, so a second waitpid would fail and wrongly set
    // failed_.
    if (exit_code_) {
      return true;
    }
    int status = 0;
    pid_t result;
    do {
      result = waitpid(pid_, &status, WNOHANG);
    } while (result < 0 && errno == EINTR);
    // Setting failed_ makes Wait return Failed and keeps the destructor from handing the pid to
    // the reaper.
    if (result < 0) {
      failed_ = true;  // not our child any more (someone else reaped it)
      return false;
    }
    // With WNOHANG, 0 means the child is still running.
    if (result == 0) {
      return false;
    }
    if (WIFEXITED(status)) {
      exit_code_ = static_cast<DWORD>(WEXITSTATUS(status));
    } else if (WIFSIGNALED(status)) {
      // For example, a child killed by signal 9 reports 137.
      exit_code_ = static_cast<DWORD>(128 + WTERMSIG(status));
    } else {
      // Any other status leaves the child counted as still running.
      return false;
    }
    return true;
  }

  // Guards every field below it.
  std::mutex mutex_;
  const pid_t pid_;
  // Empty when pidfd_open failed or after a poll error.
  UniqueFd pidfd_;
  std::optional<DWORD> exit_code_;
  bool failed_ = false;
};

// is_regular_file rules out folders, which can also carry the execute bit. access then checks
// execute permission.
bool IsExecutableFile(const fs::path& file) {
  std::error_code error;
  return fs::is_regular_file(file, error) && access(file.c_str(), X_OK) == 0;
}

// The name is tried first as given, matched ignoring case. Only when its file part has no dot is
// it tried again with ".exe" added: "Tool" tries Tool, then Tool.exe, while "tool.sh" tries only
// itself.
std::optional<fs::path> FindExecutable(const fs::path& candidate) {
  if (auto found = FindFileIgnoringCase(candidate); found && IsExecutableFile(*found)) {
    return found;
  }
  if (candidate.filename().string().find('.') == std::string::npos) {
    fs::path with_exe = candidate;
    with_exe += ".exe";
    if (auto found = FindFileIgnoringCase(with_exe); found && IsExecutableFile(*found)) {
      return found;
    }
  }
  return std::nullopt;
}

std::optional<fs::path> ResolveProgram(const std::wstring& name) {
  if (name.empty()) {
    return std::nullopt;
  }
  // A name containing a slash, a backslash or a colon is a path and is looked for only there.
  if (name.find_first_of(L"\\/:") != std::wstring::npos) {
    return FindExecutable(ToNativePath(name));
  }
  // Folders are searched in this order: program folder, current folder, the prefix's system
  // folder, then each PATH entry.
  std::vector<fs::path> folders = {ToNativePath(ProgramFolder())};
  std::error_code error;
  // The current folder is left out when it cannot be read, for example after it was removed.
  if (fs::path current = fs::current_path(error); !error) {
    folders.push_back(current);
  }
  folders.push_back(SystemFolderNative());
  if (const char* path = std::getenv("PATH")) {
    std::string_view rest(path);
    // PATH is split on ':' and empty entries are skipped, so "/a::/b" gives /a and /b.
    while (!rest.empty()) {
      const auto cut = rest.find(':');
      const std::string_view entry = rest.substr(0, cut);
      if (!entry.empty()) {
        folders.emplace_back(std::string(entry));
      }
      // When no ':' is left, rest is emptied, which ends the loop.
      rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    }
  }
  const fs::path file = ToNativePath(name);
  for (const fs::path& folder : folders) {
    // The first folder that yields an executable wins.
    if (auto found = FindExecutable(folder / file)) {
      return found;
    }
  }
  return std::nullopt;
}

class SpawnLauncher final : public ProcessLauncher {
 public:
  std::unique_ptr<Process> Start(std::wstring_view command_line,
                                 const ProcessOptions& options) override {
    // Text that splits into no arguments starts nothing.
    const std::vector<std::wstring> arguments = SplitCommandLine(command_line);
    if (arguments.empty()) {
      return nullptr;
    }
    const auto program = ResolveProgram(arguments.front());
    if (!program) {
      return nullptr;
    }
    // argv[0] is the resolved native path, not the name as typed. The other arguments go from wide
    // text to UTF-8.
    std::vector<std::string> native = {program->string()};
    for (std::size_t i = 1; i < arguments.size(); ++i) {
      native.push_back(WideToUtf8(arguments[i]));
    }
    return linux_detail::SpawnNative(*program, native, options.no_window);
  }
};

// Owners of the posix_spawn attribute objects.
struct SpawnAttributes {
  // The destructor runs on every return path of SpawnNative, including a failed spawn.
  posix_spawnattr_t value;
  SpawnAttributes() { posix_spawnattr_init(&value); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&value); }
};
struct SpawnFileActions {
  posix_spawn_file_actions_t value;
  SpawnFileActions() { posix_spawn_file_actions_init(&value); }
  ~SpawnFileActions() { posix_spawn_file_actions_destroy(&value); }
};

}  // namespace

namespace linux_detail {

std::unique_ptr<Process> SpawnNative(const fs::path& program,
                                     const std::vector<std::string>& arguments, bool no_window) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) {
    // posix_spawn takes char* const[]. The pointers stay valid because arguments outlives the
    // call.
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  // posix_spawn needs argv to end with a null pointer.
  argv.push_back(nullptr);

  SpawnAttributes attributes;
  // The child starts with no blocked signals and every signal at its default action, so blocked or
  // ignored signals in the caller do not carry over.
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes.value, &none);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigdefault(&attributes.value, &all);
  SpawnFileActions actions;
  if (no_window) {
    // A new session leaves the child without a controlling terminal, and descriptors 0, 1 and 2
    // are opened on /dev/null.
    flags |= POSIX_SPAWN_SETSID;
    posix_spawn_file_actions_addopen(&actions.value, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions.value, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions.value, 2, "/dev/null", O_WRONLY, 0);
  }
  // Closes every descriptor from 3 up in the child, so nothing else of the caller's leaks into it.
  posix_spawn_file_actions_addclosefrom_np(&actions.value, 3);
  posix_spawnattr_setflags(&attributes.value, flags);

  pid_t pid = 0;
  // posix_spawn returns an error number rather than setting errno. Any non-zero result gives null.
  if (posix_spawn(&pid, program.c_str(), &actions.value, &attributes.value, argv.data(), environ) !=
      0) {
    return nullptr;
  }
  return std::make_unique<LinuxProcess>(pid);
}

}  // namespace linux_detail

PLATFORM_DEFINE_SERVICE(ProcessLauncher, ProcessLauncher, SpawnLauncher)

}  // namespace platform
