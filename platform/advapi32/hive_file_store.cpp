// The registry hive as a file in the prefix: the registry of the Linux build, and the
// registry of tests on both systems (platform/testing/temp_prefix.h).
//
// A hive file that cannot be read whole (larger than the registry reads, unreadable, or no
// registry file at all) reads as empty, and says so on the debugger output once; it is never
// replaced: every write fails, says why, and leaves the file as it is.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/advapi32/registry.h"
#include "platform/core/no_destructor.h"
#include "platform/core/text.h"
#include "platform/kernel32/debug_output.h"
#include "platform/kernel32/prefix.h"
#include "platform/kernel32/small_files.h"

namespace platform {
namespace {

// A hive larger than this is not a settings file; it is not read.
constexpr std::uintmax_t kMaxHiveBytes = 16u << 20;

void Say(const std::string& line) {
  OutputDebugStringW(Utf8ToWide("registry: " + line).c_str());
}

// Says the lines unless they are what was last said on the subject: the hive is read afresh
// at every key opening, and a file that stays as it is is reported once. No lines end the
// subject, so that it is reported again when it comes back.
void SayOnce(const std::string& subject, const std::vector<std::string>& lines) {
  static std::mutex mutex;
  static NoDestructor<std::map<std::string, std::vector<std::string>>> said;
  {
    std::lock_guard lock(mutex);
    std::vector<std::string>& last = said.get()[subject];
    if (last == lines) {
      return;
    }
    last = lines;
  }
  for (const std::string& line : lines) {
    Say(line);
  }
}

std::string NotAHive(const std::filesystem::path& file) {
  return file.string() +
         " is not a registry file (its first line is not \"Windows Registry Editor Version "
         "5.00\")";
}

// The hive in the text; nullopt, with the reason, when the text is no registry file.
std::optional<RegistryHive> ParseHive(const std::filesystem::path& file, std::string_view text,
                                      std::string& problem) {
  auto parsed = RegistryHive::Parse(text);
  if (parsed.header_missing) {
    problem = NotAHive(file);
    return std::nullopt;
  }
  std::vector<std::string> lines;
  for (const std::string& error : parsed.errors) {
    lines.push_back(file.string() + ": " + error);
  }
  SayOnce(file.string() + " lines", lines);
  return std::move(parsed.hive);
}

class HiveFileStore final : public RegistryStore {
 public:
  RegistryHive Read() override {
    const std::filesystem::path file = HiveFile();
    SmallFileRead read = ReadSmallFile(file, kMaxHiveBytes);
    std::string problem;
    if (read.bytes) {
      if (std::optional<RegistryHive> hive = ParseHive(file, *read.bytes, problem)) {
        SayOnce(file.string(), {});
        return std::move(*hive);
      }
    } else if (!read.missing) {
      problem = file.string() + " " + read.problem;
    }
    if (!problem.empty()) {
      SayOnce(file.string(), {problem + "; its keys and values are ignored"});
    }
    return {};
  }

  bool Writable() override { return CanReplaceFile(HiveFile()); }

  bool Modify(const std::function<bool(RegistryHive&)>& change) override {
    if (!Writable()) {
      return false;
    }
    const std::filesystem::path file = HiveFile();
    // Writers of the same prefix take turns; readers never wait (they see the old or the new
    // file, never a half-written one).
    std::string problem;
    const bool written = ModifyFileLocked(
        file, kMaxHiveBytes,
        [&](std::string& text) {
          std::optional<RegistryHive> hive = ParseHive(file, text, problem);
          if (!hive) {
            problem += "; it is left as it is";
            return false;
          }
          if (!change(*hive)) {
            return false;
          }
          text = hive->Serialize();
          return true;
        },
        &problem);
    if (!written && !problem.empty()) {
      Say("nothing was written: " + problem);
    }
    return written;
  }
};

}  // namespace

std::unique_ptr<RegistryStore> MakeHiveFileStore() {
  return std::make_unique<HiveFileStore>();
}

}  // namespace platform
