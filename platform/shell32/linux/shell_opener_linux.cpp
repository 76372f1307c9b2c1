// Opening documents and web addresses on Linux: xdg-open, started directly (no shell) with the
// address or the file's native path as its one argument.
#include <string>

#include "platform/core/service_slot.h"
#include "platform/core/text.h"
#include "platform/kernel32/linux/spawn_linux.h"
#include "platform/kernel32/paths.h"
#include "platform/shell32/shell.h"

namespace platform {
namespace {

// "https://...", "mailto:..." : a scheme of two letters or more (one letter is a drive).
bool IsAddress(std::wstring_view file) {
  const auto colon = file.find(L':');
  if (colon == std::wstring_view::npos || colon < 2) {
    return false;
  }
  for (std::size_t i = 0; i < colon; ++i) {
    const wchar_t c = file[i];
    const bool letter = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
    const bool other = (c >= L'0' && c <= L'9') || c == L'+' || c == L'-' || c == L'.';
    if (!letter && !(i > 0 && other)) {
      return false;
    }
  }
  return true;
}

std::optional<std::filesystem::path> FindXdgOpen() {
  for (const char* folder : {"/usr/bin", "/usr/local/bin", "/bin"}) {
    std::filesystem::path candidate = std::filesystem::path(folder) / "xdg-open";
    std::error_code error;
    if (std::filesystem::is_regular_file(candidate, error)) {
      return candidate;
    }
  }
  return std::nullopt;
}

class XdgOpener final : public ShellOpener {
 public:
  int Execute(std::wstring_view verb, std::wstring_view file, std::wstring_view, int) override {
    if (!verb.empty() && !EqualsIgnoreCase(verb, L"open")) {
      return kShellNoAssociation;
    }
    std::string target;
    if (IsAddress(file)) {
      target = WideToUtf8(file);
    } else {
      const auto found = FindFileIgnoringCase(ToNativePath(file));
      if (!found) {
        return kShellFileNotFound;
      }
      // An absolute path never starts with '-', so xdg-open cannot take it for an option.
      std::error_code error;
      target = std::filesystem::absolute(*found, error).string();
    }
    const auto opener = FindXdgOpen();
    if (!opener) {
      return kShellNoAssociation;
    }
    // The handle is closed at once; xdg-open goes on by itself, as the shell's program would.
    return linux_detail::SpawnNative(*opener, {opener->string(), target}, true)
               ? kShellOk
               : kShellNoAssociation;
  }
};

}  // namespace

PLATFORM_DEFINE_SERVICE(ShellOpener, ShellOpener, XdgOpener)

}  // namespace platform
