/*
 * Checks whether the control is present and new enough. FlashCheck initializes OLE and creates the
 * control through COM, held in a ControlReference that releases it on every return path. It then
 * reads the registry's CurrentVersion text. MajorVersionOf parses that text the way atoi would and
 * clamps the result to int, and the major version must reach kMinimumMajorVersion.
 */
#include "flashcheck/flash_check.h"

#include <climits>
#include <string>

#include "platform/advapi32/registry.h"
#include "platform/ole32/com.h"
#include "suite/flash/flash_ids.h"

namespace flashcheck {
namespace {

bool IsSpace(wchar_t c) {
  // L'\t' to L'\r' covers tab, line feed, vertical tab, form feed and carriage return.
  return c == L' ' || (c >= L'\t' && c <= L'\r');
}

// Releases the control when the check is done with it.
class ControlReference {
 public:
  ~ControlReference() {
    if (control) {
      control->Release();
    }
  }
  platform::IUnknown* control = nullptr;
};

}  // namespace

int MajorVersionOf(std::wstring_view current_version) {
  const std::size_t comma = current_version.find(L',');
  const std::wstring_view text =
      comma == std::wstring_view::npos ? std::wstring_view() : current_version.substr(0, comma);
  std::size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) {
    ++i;
  }
  bool negative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
    negative = text[i] == L'-';
    ++i;
  }
  long long value = 0;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    value = value * 10 + (text[i] - L'0');
    // Capping at INT_MAX + 1 keeps the 64-bit value from overflowing and still lets
    // "-2147483648,0" give INT_MIN; "99999999999,0" gives INT_MAX.
    if (value > static_cast<long long>(INT_MAX) + 1) {
      value = static_cast<long long>(INT_MAX) + 1;
    }
  }
  if (negative) {
    // value is at most INT_MAX + 1, so -value always fits in int.
    return static_cast<int>(-value);
  }
  return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

bool FlashCheck() {
  // The result of OleInitialize is not checked.
  platform::OleInitialize(nullptr);
  ControlReference reference;
  const platform::HRESULT hr =
      platform::CoCreateInstance(kFlashClass, nullptr, platform::CLSCTX_INPROC_SERVER,
                                 kFlashInterface, reinterpret_cast<void**>(&reference.control));
  // A failed HRESULT or a null pointer both count as missing.
  if (platform::FAILED(hr) || !reference.control) {
    return false;
  }
  const auto key = platform::RegistryKey::Open(platform::RegistryRoot::LocalMachine,
                                               kFlashPlayerKey, platform::RegistryAccess::Read);
  if (!key) {
    return false;
  }
  const auto value = key->Value(kCurrentVersionValue);
  if (!value) {
    return false;
  }
  // A value that is not text has no version in it.
  const bool text = value->type == platform::RegistryType::String ||
                    value->type == platform::RegistryType::ExpandString;
  // Example: "10,0,32,18" gives 10, which is at least 9, so the check passes. A value that is not
  // text gives 0 and fails.
  return MajorVersionOf(text ? std::wstring_view(value->text) : std::wstring_view()) >=
         kMinimumMajorVersion;
}

}  // namespace flashcheck
