/*
 * Backs VmSysHelper's exports with one process-wide AcpiLibrary. It loads vmacpi.dll from the host
 * program's folder, resolves the 13 entry points by name into entries_, and forwards item reads
 * and writes to them. Each public method holds mutex_ for its whole run. OpenChannel loads the
 * table when it is missing and then calls AcpiInit, so InitAndCheckSupport and SupportSkyramp can
 * open the channel, while GetItemValue and SetItemValue refuse when nothing is loaded. UnInit
 * frees the library, and the next opening loads it again.
 */
#include "syshelper/acpi_library.h"

#include <vector>

#include "biositems/group_item_walker.h"
#include "platform/kernel32/debug_output.h"
#include "platform/kernel32/modules.h"
#include "platform/kernel32/paths.h"
#include "platform/kernel32/process_info.h"
#include "platform/user32/message_box.h"

namespace syshelper {
namespace {

// LoadTable fills entries_[i] from kEntryNames[i], so this order must match the Entry enum. The
// static_assert checks only the count.
constexpr const char* kEntryNames[] = {
    "AcpiInit",    "AcpiGetItem",    "AcpiGetItemEx",  "AcpiGetItemBuffer", "AcpiSetItem",
    "AcpiMbif",    "AcpiGGrp",       "AcpiCallMethod", "AcpiFirstArg",      "AcpiGetArgCount",
    "AcpiNextArg", "AcpiGetArgType", "AcpiGetArgData"};

constexpr std::uint32_t kLevelItemId = 0x0F080001;
constexpr std::uint32_t kLevelGroup = 15;

// The host program's folder with a trailing backslash. The path is taken whole: Linux paths
// may be longer than the 260 characters of a Windows path buffer.
std::wstring HostProgramFolder() {
  std::vector<wchar_t> buffer(260);
  // A result as large as the buffer means the name was cut short. The buffer then doubles, 260 to
  // 520 to 1040, until the name fits.
  while (platform::GetModuleFileNameW(nullptr, buffer.data(),
                                      static_cast<platform::DWORD>(buffer.size())) >=
         buffer.size()) {
    buffer.resize(buffer.size() * 2);
  }
  std::wstring folder(buffer.data());
  // For example, C:\Prog\host.exe becomes C:\Prog\, ready for "vmacpi.dll" to be appended.
  platform::PathRemoveFileSpec(folder);
  platform::PathAddBackslash(folder);
  return folder;
}

}  // namespace

static_assert(std::size(kEntryNames) == 13);

bool AcpiLibrary::InitAndCheckSupport() {
  std::lock_guard lock(mutex_);
  // folder_ is set before OpenChannel so that LoadTable uses it. It has no effect while a library
  // is already loaded.
  folder_ = HostProgramFolder();
  // Only exactly 1 from AcpiInit counts as ready.
  if (OpenChannel() == 1) {
    platform::OutputDebugStringW(L"\n(VmSkyrampSrc) Load ACPI-Ex driver success");
    return true;
  }
  platform::OutputDebugStringW(L"\n(VmSkyrampSrc) Load ACPI-Ex driver fial");
  return false;
}

bool AcpiLibrary::GetItemValue(std::uint32_t id, std::uint32_t* value) {
  std::lock_guard lock(mutex_);
  if (!library_ || !value) {
    return false;
  }
  std::uint32_t current = 0;
  // Only the low bit counts: 3 succeeds and 2 fails. Reading into current leaves *value untouched
  // on failure.
  if ((EntryPoint<AcpiGetItemFn>(kAcpiGetItem)(id, &current) & 1) == 0) {
    return false;
  }
  *value = current;
  return true;
}

std::uint32_t AcpiLibrary::SetItemValue(std::uint32_t id, std::uint32_t value) {
  std::lock_guard lock(mutex_);
  if (!library_) {
    return 0;
  }
  return EntryPoint<AcpiSetItemFn>(kAcpiSetItem)(id, value, ACPI_SET_KEEP) & 1;
}

bool AcpiLibrary::UnInit() {
  std::lock_guard lock(mutex_);
  Unload();
  return true;
}

bool AcpiLibrary::SupportSkyramp() {
  std::lock_guard lock(mutex_);
  // When this runs before InitAndCheckSupport, folder_ is empty and the bare name is loaded.
  if (OpenChannel() != 1) {
    return false;
  }
  biositems::GroupItemWalker walker(Operations());
  if (!walker.Open(kLevelGroup)) {
    return false;
  }
  bool supported = false;
  // The walk stops at the first matching item. Close runs whenever Open succeeded.
  while (!walker.AtEnd()) {
    const auto item = walker.CreateItem();
    if (item->GetId() == kLevelItemId && !item->IsFlagBit30Set()) {
      supported = true;
      platform::OutputDebugStringW(L"Support Skyramp");
      break;
    }
    walker.Next();
  }
  walker.Close();
  return supported;
}

std::uint32_t AcpiLibrary::OpenChannel() {
  // AcpiInit runs on every opening, even with the library already loaded.
  if (!library_ && !LoadTable()) {
    return 0;
  }
  return EntryPoint<AcpiInitFn>(kAcpiInit)();
}

bool AcpiLibrary::LoadTable() {
  // The bare name when there is no folder yet: the loader's search order finds it.
  const std::wstring name = folder_ + L"vmacpi.dll";
  library_ = platform::LoadLibraryW(name.c_str());
  bool complete = library_ != nullptr;
  // The loop stops at the first entry point that cannot be found.
  for (std::size_t i = 0; complete && i < entries_.size(); ++i) {
    entries_[i] = platform::GetProcAddress(library_, kEntryNames[i]);
    complete = entries_[i] != nullptr;
  }
  if (!complete) {
    platform::MessageBoxW(platform::kNoWindow, L"Can not load vmacpi.dll", L"", platform::MB_OK);
    // This leaves library_ null, so later reads and writes return false or 0.
    Unload();
  }
  return complete;
}

void AcpiLibrary::Unload() {
  if (library_) {
    platform::FreeLibrary(library_);
    library_ = nullptr;
  }
  entries_.fill(nullptr);
}

biositems::AcpiOperations AcpiLibrary::Operations() const {
  // The table is built from entries_ on each call and is meaningful only while the library is
  // loaded.
  return {EntryPoint<AcpiInitFn>(kAcpiInit),
          EntryPoint<AcpiGetItemFn>(kAcpiGetItem),
          EntryPoint<AcpiSetItemFn>(kAcpiSetItem),
          EntryPoint<AcpiGGrpFn>(kAcpiGGrp),
          EntryPoint<AcpiCallMethodFn>(kAcpiCallMethod),
          EntryPoint<AcpiGetArgCountFn>(kAcpiGetArgCount),
          EntryPoint<AcpiFirstArgFn>(kAcpiFirstArg),
          EntryPoint<AcpiNextArgFn>(kAcpiNextArg),
          EntryPoint<AcpiGetArgDataFn>(kAcpiGetArgData)};
}

AcpiLibrary& TheAcpiLibrary() {
  static AcpiLibrary library;
  return library;
}

}  // namespace syshelper
