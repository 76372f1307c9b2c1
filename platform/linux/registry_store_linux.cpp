// The registry hive as a file in the prefix.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include "platform/debug_output.h"
#include "platform/linux/unique_fd.h"
#include "platform/prefix.h"
#include "platform/registry.h"
#include "platform/service_slot.h"
#include "platform/text.h"

namespace platform {
namespace {

// A hive larger than this is not a settings file; it is not read.
constexpr std::uintmax_t kMaxHiveBytes = 16u << 20;

std::string ReadWholeFile(const std::filesystem::path& file) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  if (error || size > kMaxHiveBytes) {
    return {};
  }
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

RegistryHive ParseHiveFile(const std::filesystem::path& file) {
  auto parsed = RegistryHive::Parse(ReadWholeFile(file));
  for (const std::string& error : parsed.errors) {
    OutputDebugStringW(Utf8ToWide("registry: " + file.string() + ": " + error).c_str());
  }
  return std::move(parsed.hive);
}

bool WriteAtomically(const std::filesystem::path& file, const std::string& text) {
  const std::filesystem::path temporary = file.string() + ".tmp";
  UniqueFd fd(open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!fd) {
    return false;
  }
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd.get(), text.data() + done, text.size() - done);
    if (n <= 0) {
      unlink(temporary.c_str());
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  if (fsync(fd.get()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  fd.reset();
  if (std::rename(temporary.c_str(), file.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  return true;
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
    UniqueFd lock(open((file.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!lock || flock(lock.get(), LOCK_EX) != 0) {
      return false;
    }
    RegistryHive hive = ParseHiveFile(file);
    if (!change(hive)) {
      return false;
    }
    return WriteAtomically(file, hive.Serialize());
  }
};

}  // namespace

PLATFORM_DEFINE_SERVICE(RegistryStore, RegistryStore, HiveFileStore)

}  // namespace platform
