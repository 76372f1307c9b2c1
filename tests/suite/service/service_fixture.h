#pragma once
// Pieces for tests of the service daemon and its client: a private runtime folder, a log and
// a window poster that tests can wait on, and a daemon serving on a thread of the test.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/types.h"
#include "platform/kernel32/prefix.h"
#include "platform/kernel32/runtime_folder.h"
#include "platform/testing/temp_prefix.h"
#include "suite/service/linux/local_socket.h"
#include "suite/service/linux/service_daemon.h"

namespace vemoservice::testing {

// How long a test waits for something another thread or process does before it gives up.
// Only a safety net against a hanging test: nothing is measured.
inline constexpr std::chrono::seconds kPatience{20};

// Runs until pred() holds or patience runs out; the result of pred().
inline bool WaitUntil(const std::function<bool()>& pred) {
  const auto give_up = std::chrono::steady_clock::now() + kPatience;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > give_up) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A fresh prefix whose runtime folder ($SKYRAMP_RUNTIME_DIR) is private to the test.
class ServicePrefix {
 public:
  ServicePrefix() {
    const char* old = std::getenv("SKYRAMP_RUNTIME_DIR");
    had_old_ = old != nullptr;
    old_ = old ? old : "";
    setenv("SKYRAMP_RUNTIME_DIR", (prefix_.path() / "run").c_str(), 1);
    platform::RuntimeFolder();  // made with mode 0700
  }
  ~ServicePrefix() {
    if (had_old_) {
      setenv("SKYRAMP_RUNTIME_DIR", old_.c_str(), 1);
    } else {
      unsetenv("SKYRAMP_RUNTIME_DIR");
    }
  }
  const std::filesystem::path& path() const { return prefix_.path(); }
  std::filesystem::path runtime() const { return prefix_.path() / "run"; }

 private:
  platform::testing::TempPrefix prefix_;
  std::string old_;
  bool had_old_ = false;
};

// Lines written by another thread, to wait for.
class WaitableLog {
 public:
  void Add(const std::string& line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(line);
  }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  std::size_t Count(const std::string& part) const {
    std::lock_guard lock(mutex_);
    std::size_t count = 0;
    for (const std::string& line : lines_) {
      count += line.find(part) != std::string::npos;
    }
    return count;
  }
  // Waits until `times` lines hold the part.
  bool WaitFor(const std::string& part, std::size_t times = 1) const {
    return WaitUntil([&] { return Count(part) >= times; });
  }
  std::string Text() const {
    std::string text;
    for (const std::string& line : lines()) {
      text += line + "\n";
    }
    return text;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

struct Post {
  platform::HWND window;
  platform::UINT message;
  platform::WPARAM wparam;
  platform::LPARAM lparam;
  friend bool operator==(const Post&, const Post&) = default;
};

// Stands in for PostMessageW.
class RecordingPoster {
 public:
  bool operator()(platform::HWND window, platform::UINT message, platform::WPARAM wparam,
                  platform::LPARAM lparam) {
    std::lock_guard lock(mutex_);
    posts_.push_back({window, message, wparam, lparam});
    return true;
  }
  std::vector<Post> posts() const {
    std::lock_guard lock(mutex_);
    return posts_;
  }
  bool WaitFor(std::size_t count) const {
    return WaitUntil([&] { return posts().size() >= count; });
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Post> posts_;
};

// A daemon serving on a thread of the test, on the runtime folder's socket.
class DaemonThread {
 public:
  explicit DaemonThread(std::unique_ptr<vmacpi::Backend> backend)
      : daemon_(ServiceSocketPath(), [this](const std::string& line) { log_.Add(line); }) {
    result_ = daemon_.Start(std::move(backend));
    if (result_ == ServiceDaemon::StartResult::Started) {
      thread_ = std::thread([this] { daemon_.Run(); });
    }
  }
  ~DaemonThread() {
    daemon_.Stop();
    if (thread_.joinable()) {
      thread_.join();
    }
  }
  ServiceDaemon::StartResult result() const { return result_; }
  const WaitableLog& log() const { return log_; }

 private:
  WaitableLog log_;
  ServiceDaemon daemon_;
  ServiceDaemon::StartResult result_;
  std::thread thread_;
};

}  // namespace vemoservice::testing
