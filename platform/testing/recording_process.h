#pragma once
// Records the programs a test's code starts instead of starting them. Each start succeeds
// (or fails, when the test says so) with a process that records how long it was waited for.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/service.h"
#include "platform/kernel32/process.h"

namespace platform::testing {

struct StartedProcess {
  std::wstring command_line;
  ProcessOptions options;
  std::vector<DWORD> waits;  // the timeout of each Wait call
  bool closed = false;       // the handle was closed
};

class RecordingProcessLauncher final : public ProcessLauncher {
 public:
  RecordingProcessLauncher() : scope_(*this) {}

  void set_start_fails(bool fails) {
    std::lock_guard lock(state_->mutex);
    state_->start_fails = fails;
  }

  std::unique_ptr<Process> Start(std::wstring_view command_line,
                                 const ProcessOptions& options) override {
    std::lock_guard lock(state_->mutex);
    state_->attempts.emplace_back(command_line);
    if (state_->start_fails) {
      return nullptr;
    }
    state_->started.push_back({std::wstring(command_line), options, {}, false});
    return std::make_unique<FakeProcess>(state_, state_->started.size() - 1);
  }

  std::vector<StartedProcess> started() const {
    std::lock_guard lock(state_->mutex);
    return state_->started;
  }
  // Every command line that was asked for, started or not.
  std::vector<std::wstring> attempts() const {
    std::lock_guard lock(state_->mutex);
    return state_->attempts;
  }

 private:
  struct State {
    std::mutex mutex;
    bool start_fails = false;
    std::vector<StartedProcess> started;
    std::vector<std::wstring> attempts;
  };

  class FakeProcess final : public Process {
   public:
    FakeProcess(std::shared_ptr<State> state, std::size_t index)
        : state_(std::move(state)), index_(index) {}
    ~FakeProcess() override {
      std::lock_guard lock(state_->mutex);
      state_->started[index_].closed = true;
    }
    WaitResult Wait(DWORD timeout_ms) override {
      std::lock_guard lock(state_->mutex);
      state_->started[index_].waits.push_back(timeout_ms);
      return WaitResult::Ended;
    }
    std::optional<DWORD> ExitCode() override { return 0; }

   private:
    std::shared_ptr<State> state_;
    std::size_t index_;
  };

  std::shared_ptr<State> state_ = std::make_shared<State>();
  ScopedService<ProcessLauncher> scope_;
};

}  // namespace platform::testing
