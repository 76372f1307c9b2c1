// The registry hive as a file in the prefix.
#include <unistd.h>

#include <string>
#include <system_error>

#include "platform/debug_output.h"
#include "platform/small_files.h"
#include "platform/prefix.h"
#include "platform/registry.h"
#include "platform/service_slot.h"
#include "platform/text.h"

namespace platform {
namespace {

// A hive larger than this is not a settings file; it is not read.
constexpr std::uintmax_t kMaxHiveBytes = 16u << 20;

RegistryHive ParseHive(const std::filesystem::path& file, std::string_view text) {
  auto parsed = RegistryHive::Parse(text);
  for (const std::string& error : parsed.errors) {
    OutputDebugStringW(Utf8ToWide("registry: " + file.string() + ": " + error).c_str());
  }
  return std::move(parsed.hive);
}

RegistryHive ParseHiveFile(const std::filesystem::path& file) {
  return ParseHive(file, ReadFileLimited(file, kMaxHiveBytes).value_or(std::string()));
}

class HiveFileStore final : public RegistryStore {
 public:
  RegistryHive Read() override { return ParseHiveFile(HiveFile()); }

  bool Writable() override {
    const std::filesystem::path file = HiveFile();
    std::error_code error;
    if (std::filesystem::exists(file, error)) {
      return access(file.c_str(), W_OK) == 0 && access(file.parent_path().c_str(), W_OK) == 0;
    }
    return access(file.parent_path().c_str(), W_OK) == 0;
  }

  bool Modify(const std::function<bool(RegistryHive&)>& change) override {
    if (!Writable()) {
      return false;
    }
    const std::filesystem::path file = HiveFile();
    // Writers of the same prefix take turns; readers never wait (they see the old or the new
    // file, never a half-written one).
    return ModifyFileLocked(file, kMaxHiveBytes, [&](std::string& text) {
      RegistryHive hive = ParseHive(file, text);
      if (!change(hive)) {
        return false;
      }
      text = hive.Serialize();
      return true;
    });
  }
};

}  // namespace

PLATFORM_DEFINE_SERVICE(RegistryStore, RegistryStore, HiveFileStore)

}  // namespace platform
