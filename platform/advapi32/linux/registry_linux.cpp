// The registry on Linux is the hive file of the prefix.
#include "platform/advapi32/registry.h"
#include "platform/core/service_slot.h"

namespace platform {
namespace {

class DefaultRegistryStore final : public RegistryStore {
 public:
  RegistryHive Read() override { return hive_->Read(); }
  bool Writable() override { return hive_->Writable(); }
  bool Modify(const std::function<bool(RegistryHive&)>& change) override {
    return hive_->Modify(change);
  }

 private:
  std::unique_ptr<RegistryStore> hive_ = MakeHiveFileStore();
};

}  // namespace

PLATFORM_DEFINE_SERVICE(RegistryStore, RegistryStore, DefaultRegistryStore)

}  // namespace platform
