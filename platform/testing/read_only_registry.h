#pragma once
// The registry as a user without administrator rights sees it: every key can be read, none
// can be opened with full access or written.
#include "platform/advapi32/registry.h"
#include "platform/core/service.h"

namespace platform::testing {

class ReadOnlyRegistry final : public RegistryStore {
 public:
  ReadOnlyRegistry() : real_(CurrentRegistryStore()), scope_(*this) {}
  RegistryHive Read() override { return real_.Read(); }
  bool Writable() override { return false; }
  bool Modify(const std::function<bool(RegistryHive&)>&) override { return false; }

 private:
  RegistryStore& real_;
  ScopedService<RegistryStore> scope_;
};

}  // namespace platform::testing
