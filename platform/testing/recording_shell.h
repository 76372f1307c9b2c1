/*
 * Every Execute call is stored as a ShellRequest, in call order, and answered with kShellOk
 * whatever the verb, file or parameters; requests returns a copy taken under the mutex.
 */
#pragma once
// Records what the code under test asks the shell to open, and answers with success.
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/service.h"
#include "platform/shell32/shell.h"

namespace platform::testing {

struct ShellRequest {
  std::wstring verb;
  std::wstring file;
  std::wstring parameters;
  int show;
  // Defaulted equality compares all four fields, so whole requests can be checked at once.
  friend bool operator==(const ShellRequest&, const ShellRequest&) = default;
};

class RecordingShellOpener final : public ShellOpener {
 public:
  RecordingShellOpener() : scope_(*this) {}
  int Execute(std::wstring_view verb, std::wstring_view file, std::wstring_view parameters,
              int show) override {
    std::lock_guard lock(mutex_);
    // The views are copied into owned strings, because the caller's text need not outlive the
    // call.
    requests_.push_back({std::wstring(verb), std::wstring(file), std::wstring(parameters), show});
    return kShellOk;
  }
  std::vector<ShellRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<ShellRequest> requests_;
  ScopedService<ShellOpener> scope_;
};

}  // namespace platform::testing
