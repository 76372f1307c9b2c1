// The registry hive as a file in the prefix: the registry of the Linux build, and the
// registry of tests on both systems (platform/testing/temp_prefix.h).
#include <memory>
#include <string>
#include <system_error>

#include "platform/advapi32/registry.h"
#include "platform/core/text.h"
#include "platform/kernel32/debug_output.h"
#include "platform/kernel32/prefix.h"
#include "platform/kernel32/small_files.h"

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

  bool Writable() override { return CanReplaceFile(HiveFile()); }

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

std::unique_ptr<RegistryStore> MakeHiveFileStore() {
  return std::make_unique<HiveFileStore>();
}

}  // namespace platform
