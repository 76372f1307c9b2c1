/*
 * Keeps each text passed to Write as one list entry, in call order, under one mutex; lines returns
 * a copy, so a test can read it while other threads still write.
 */
#pragma once
// Captures debugger output instead of printing it.
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/service.h"
#include "platform/kernel32/debug_output.h"

namespace platform::testing {

class RecordingDebugOutput final : public DebugOutput {
 public:
  RecordingDebugOutput() : scope_(*this) {}
  void Write(std::wstring_view text) override {
    std::lock_guard lock(mutex_);
    lines_.emplace_back(text);
  }
  std::vector<std::wstring> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::wstring> lines_;
  // Declared last, so it is built after the mutex and list that calls through *this reach, and
  // destroyed before them.
  ScopedService<DebugOutput> scope_;
};

}  // namespace platform::testing
