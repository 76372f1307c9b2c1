#pragma once
// VmSysHelper's process-wide state: the folder in which vmacpi.dll is looked for, the loaded
// library and its 13 entry points. One lock guards it, so host threads take turns; it is held
// for the whole of each operation, channel calls included.
#include <array>
#include <cstdint>
#include <mutex>
#include <string>

#include "biositems/acpi_operations.h"
#include "platform/core/types.h"

namespace syshelper {

class AcpiLibrary {
 public:
  bool InitAndCheckSupport();
  bool GetItemValue(std::uint32_t id, std::uint32_t* value);
  std::uint32_t SetItemValue(std::uint32_t id, std::uint32_t value);
  bool UnInit();
  bool SupportSkyramp();

 private:
  // The entry points in the order they are resolved.
  enum Entry {
    kAcpiInit,
    kAcpiGetItem,
    kAcpiGetItemEx,
    kAcpiGetItemBuffer,
    kAcpiSetItem,
    kAcpiMbif,
    kAcpiGGrp,
    kAcpiCallMethod,
    kAcpiFirstArg,
    kAcpiGetArgCount,
    kAcpiNextArg,
    kAcpiGetArgType,
    kAcpiGetArgData,
    kEntryCount
  };

  // The result of AcpiInit, loading the library first when needed; 0 when it cannot load.
  std::uint32_t OpenChannel();
  bool LoadTable();
  void Unload();
  template <class Function>
  Function EntryPoint(Entry entry) const {
    return reinterpret_cast<Function>(entries_[entry]);
  }
  biositems::AcpiOperations Operations() const;

  std::mutex mutex_;
  std::wstring folder_;
  platform::HMODULE library_ = nullptr;
  std::array<void*, kEntryCount> entries_{};
};

// The library's one instance.
AcpiLibrary& TheAcpiLibrary();

}  // namespace syshelper
