#pragma once
// Pretends that the running program is a given file (a Windows path such as "Z:\opt\app\x").
#include <string>

#include "platform/core/service.h"
#include "platform/kernel32/process_info.h"

namespace platform::testing {

class FixedExecutablePath final : public ExecutablePath {
 public:
  explicit FixedExecutablePath(std::wstring path) : path_(std::move(path)), scope_(*this) {}
  std::wstring Get() override { return path_; }

 private:
  std::wstring path_;
  ScopedService<ExecutablePath> scope_;
};

}  // namespace platform::testing
