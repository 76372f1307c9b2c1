/*
 * Reads the registry value CurrentVersion and packs its "major.minor" text into a DWORD, major in
 * the low byte and minor in the next one. Any value that is missing or does not parse gives 6.1
 * instead.
 */
#include "platform/kernel32/version.h"

#include "platform/advapi32/registry.h"

namespace platform {
namespace {

// 6 | (1 << 8) is 0x106, which is 262.
constexpr DWORD kDefaultVersion = 6 | (1 << 8);  // 6.1: the overlay, not toasts

// "major.minor" with numbers up to 255; anything else is not a version.
bool ParseVersion(std::wstring_view text, DWORD& version) {
  DWORD parts[2] = {0, 0};
  int part = 0;
  bool digit = false;
  for (const wchar_t c : text) {
    // A dot counts only once and only after a digit, so ".1", "6..1" and "6.1.2" are refused.
    if (c == L'.' && part == 0 && digit) {
      part = 1;
      digit = false;
    } else if (c >= L'0' && c <= L'9') {
      parts[part] = parts[part] * 10 + static_cast<DWORD>(c - L'0');
      // The check runs after each digit, so "256.0" fails as soon as its third digit is read.
      if (parts[part] > 255) {
        return false;
      }
      digit = true;
    } else {
      return false;
    }
  }
  // Text with no dot, or with nothing after it ("6", "6.", or an empty string), is no version.
  if (part != 1 || !digit) {
    return false;
  }
  // For "6.1" this gives 6 | (1 << 8) = 262, the same value as kDefaultVersion.
  version = parts[0] | (parts[1] << 8);
  return true;
}

}  // namespace

DWORD RegistryVersion() {
  DWORD version = kDefaultVersion;
  const auto text =
      ReadRegistryString(RegistryRoot::LocalMachine,
                         L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", L"CurrentVersion");
  // ParseVersion writes version only when it succeeds, so a value it refuses never leaks a partial
  // number.
  if (text && ParseVersion(*text, version)) {
    return version;
  }
  return kDefaultVersion;
}

}  // namespace platform
