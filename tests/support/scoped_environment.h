#pragma once
// Sets an environment variable for one scope (a null value unsets it); the old value comes
// back when the object goes.
#include <optional>
#include <string>

#include "platform/testing/environment.h"

namespace test_support {

class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value)
      : name_(name), old_(platform::testing::ReadEnvironment(name)) {
    platform::testing::SetEnvironment(name, value);
  }
  ~ScopedEnvironment() {
    platform::testing::SetEnvironment(name_.c_str(), old_ ? old_->c_str() : nullptr);
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace test_support
