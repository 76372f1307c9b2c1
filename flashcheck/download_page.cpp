/*
 * Reads the download-page setting and keeps it only when IsWebAddress accepts it. When the value
 * is absent or rejected, the default page is returned, and a rejection also writes a debugger
 * line.
 */
#include "flashcheck/download_page.h"

#include "platform/advapi32/registry.h"
#include "platform/core/text.h"
#include "platform/kernel32/debug_output.h"

namespace flashcheck {
namespace {

bool IsWebAddress(std::wstring_view text) {
  for (const std::wstring_view scheme :
       {std::wstring_view(L"http://"), std::wstring_view(L"https://")}) {
    if (text.size() > scheme.size() &&
        platform::EqualsIgnoreCase(text.substr(0, scheme.size()), scheme)) {
      for (const wchar_t c : text) {
        if (c <= L' ' || c == 0x7F) {
          return false;
        }
      }
      return true;
    }
  }
  return false;
}

}  // namespace

std::wstring DownloadPage() {
  const auto setting = platform::ReadRegistryString(platform::RegistryRoot::LocalMachine,
                                                    kSettingsKey, kDownloadPageValue);
  if (!setting) {
    return kDefaultDownloadPage;
  }
  if (!IsWebAddress(*setting)) {
    platform::OutputDebugStringW((L"VmFlashInstall: DownloadPage is not a web address, using " +
                                  std::wstring(kDefaultDownloadPage))
                                     .c_str());
    return kDefaultDownloadPage;
  }
  return *setting;
}

}  // namespace flashcheck
