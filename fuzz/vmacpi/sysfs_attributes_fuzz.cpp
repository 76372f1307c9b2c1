// Arbitrary bytes as the attribute files of a sysfs tree (split at 0xFF bytes into the files
// below, in order: the platform profiles, firmware attributes with and without a type file),
// and as a write record. The sysfs backend never fails hard: every item it
// makes fits the channel's buffers, and every value it reads is one of the item's positions.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string_view>

#include "biositems/acpi_channel.h"
#include "platform/kernel32/code_page.h"
#include "suite/vmacpi/description.h"
#include "suite/vmacpi/sysfs_backend.h"
#include "suite/vmacpi/sysfs_text.h"
#include "suite/vmacpi/write_record.h"

namespace {

constexpr const char* kFiles[] = {
    "firmware/acpi/platform_profile_choices",
    "firmware/acpi/platform_profile",
    "class/firmware-attributes/dev/attributes/a/type",
    "class/firmware-attributes/dev/attributes/a/current_value",
    "class/firmware-attributes/dev/attributes/a/possible_values",
    "class/firmware-attributes/dev/attributes/a/min_value",
    "class/firmware-attributes/dev/attributes/a/max_value",
    "class/firmware-attributes/dev/attributes/a/scalar_increment",
    "class/firmware-attributes/dev/attributes/a/display_name",
    "class/firmware-attributes/dev/attributes/b/type",
    "class/firmware-attributes/dev/attributes/b/current_value",
    "class/firmware-attributes/dev/attributes/b/possible_values",
    // Newer kernels' profile objects, HP's bounds, an attribute without a type file.
    "class/platform-profile/pp0/name",
    "class/platform-profile/pp0/profile",
    "class/platform-profile/pp0/choices",
    "class/firmware-attributes/dev/attributes/a/lower_bound",
    "class/firmware-attributes/dev/attributes/a/upper_bound",
    "class/firmware-attributes/dev/attributes/c/current_value",
    "class/firmware-attributes/dev/attributes/c/possible_values",
};

// A tree kept in memory; writes are taken as the kernel would take them.
class MemoryFiles final : public vmacpi::SysfsFiles {
 public:
  std::map<std::filesystem::path, std::string> files;

  std::optional<std::string> Read(const std::filesystem::path& file) override {
    const auto it = files.find(file);
    if (it == files.end() || it->second.size() > vmacpi::kMaxAttributeFileBytes) {
      return std::nullopt;
    }
    return it->second;
  }
  vmacpi::WriteResult Write(const std::filesystem::path& file, std::string_view bytes) override {
    const auto it = files.find(file);
    if (it == files.end()) {
      return vmacpi::WriteResult::Failed;
    }
    it->second = bytes;
    return vmacpi::WriteResult::Done;
  }
  std::vector<std::string> Folders(const std::filesystem::path& folder) override {
    if (folder.filename() == "firmware-attributes") {
      return {"dev"};
    }
    if (folder.filename() == "attributes") {
      return {"a", "b", "c"};
    }
    if (folder.filename() == "platform-profile") {
      return {"pp0"};
    }
    return {};
  }
  bool IsFolder(const std::filesystem::path&) override { return true; }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static std::unique_ptr<platform::CodePage> code_page = platform::MakeCodePage(1252);
  platform::ReplaceService(code_page.get());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (const auto record = vmacpi::ParseWriteRecord(input)) {
    if (vmacpi::ParseWriteRecord(vmacpi::FormatWriteRecord(*record)) != record) {
      std::abort();
    }
  }
  vmacpi::sysfs::IntegerValue(input);
  vmacpi::sysfs::SingleValue(input);

  auto files = std::make_unique<MemoryFiles>();
  const std::filesystem::path root = "/sys";
  for (const char* file : kFiles) {
    const auto end = input.find('\xFF');
    files->files[root / file] = std::string(input.substr(0, end));
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
  }
  std::vector<std::string> notes;
  vmacpi::SysfsBackend backend(root, std::move(files), notes);
  for (const vmacpi::BoardGroup& group : backend.board().groups) {
    if (vmacpi::GroupList(group).size() > ACPI_LIST_CAPACITY) {
      std::abort();
    }
    for (std::uint32_t index = 0; index < group.items.size(); ++index) {
      const vmacpi::BoardItem& item = group.items[index];
      if (vmacpi::ItemDescription(item, index).size() > ACPI_LIST_CAPACITY) {
        std::abort();
      }
      const auto value = backend.GetValue(item);
      if (value && *value >= item.Positions()) {
        std::abort();
      }
      const std::uint32_t last = item.Positions() - 1;
      if (item.Positions() > 0 && backend.SetValue(item, last) == vmacpi::WriteResult::Done &&
          backend.GetValue(item) != last) {
        std::abort();
      }
    }
  }
  return 0;
}
