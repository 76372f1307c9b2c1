/*
 * Wraps the platform registry in an object that holds one open key at a time. FullPath resolves
 * key paths against the root or the open key before they are opened through platform::RegistryKey.
 * Value reads fall back to the root key when no key is open. A failed read or write raises
 * ERegistryException with the value's name quoted.
 */
#include "vcl/registry.h"

#include "vcl/exceptions.h"

namespace vcl {
namespace {

[[noreturn]] void Fail(const wchar_t* format_start, const std::wstring& name) {
  // Produces messages such as: Invalid data type for 'Count'.
  throw ERegistryException(std::wstring(format_start) + L" '" + name + L"'");
}

// REG_EXPAND_SZ data as stored: UTF-16LE up to the first NUL.
std::wstring Utf16LeText(const std::vector<platform::BYTE>& bytes) {
  std::wstring text;
  // Reads little-endian byte pairs; a trailing odd byte is ignored, and the text stops at the
  // first zero unit. The bytes 41 00 42 00 00 00 give "AB".
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const wchar_t c = static_cast<wchar_t>(bytes[i] | (bytes[i + 1] << 8));
    if (c == 0) {
      break;
    }
    text.push_back(c);
  }
  return text;
}

}  // namespace

void TRegistry::SetRootKey(HKEY root) {
  // A new root makes the open key's path meaningless, so the key is closed first.
  CloseKey();
  root_ = root;
}

std::wstring TRegistry::FullPath(const std::wstring& key) const {
  // A leading backslash makes the path absolute: it is stripped and the open key is ignored. With
  // key "Sub" and open path "Software\App" the result is "Software\App\Sub"; an empty key names
  // the open key itself.
  if (!key.empty() && key.front() == L'\\') {
    return key.substr(1);
  }
  if (key_ && !current_path_.empty()) {
    return key.empty() ? current_path_ : current_path_ + L'\\' + key;
  }
  // With no key open, a relative path is taken from the root.
  return key;
}

bool TRegistry::Open(const std::wstring& key, platform::RegistryAccess access, bool can_create) {
  const std::wstring path = FullPath(key);
  auto opened = platform::RegistryKey::Open(root_, path, access, can_create);
  // On failure the previous key and path stay as they were.
  if (!opened) {
    return false;
  }
  key_ = std::move(opened);
  // Stores the path as normalised by the hive, so CurrentPath may differ in form from the string
  // passed in.
  current_path_ = platform::RegistryHive::NormalizePath(path);
  return true;
}

bool TRegistry::OpenKey(const std::wstring& key, bool can_create) {
  // The access is mapped from the DWORD mask given at construction or by SetAccess.
  return Open(key, platform::AccessFromMask(access_), can_create);
}

bool TRegistry::OpenKeyReadOnly(const std::wstring& key) {
  return Open(key, platform::RegistryAccess::Read, false);
}

void TRegistry::CloseKey() {
  key_.reset();
  current_path_.clear();
}

bool TRegistry::KeyExists(const std::wstring& key) const {
  // Opens a separate read-only key and drops it at once; the open key is not touched.
  return platform::RegistryKey::Open(root_, FullPath(key), platform::RegistryAccess::Read)
      .has_value();
}

std::optional<platform::RegistryValue> TRegistry::Value(const std::wstring& name) const {
  if (key_) {
    return key_->Value(name);
  }
  // With no key open, values come from the root key, opened for reading with an empty path.
  const auto root = platform::RegistryKey::Open(root_, L"", platform::RegistryAccess::Read);
  return root ? root->Value(name) : std::nullopt;
}

bool TRegistry::ValueExists(const std::wstring& name) const {
  return Value(name).has_value();
}

int TRegistry::ReadInteger(const std::wstring& name) const {
  const auto value = Value(name);
  if (!value) {
    Fail(L"Failed to get data for", name);
  }
  // Only DWORD data is accepted; a string that holds digits still fails.
  if (value->type != platform::RegistryType::Dword) {
    Fail(L"Invalid data type for", name);
  }
  // The DWORD is cast to int, so stored values above 0x7FFFFFFF read back as negative.
  return static_cast<int>(value->dword);
}

std::wstring TRegistry::ReadString(const std::wstring& name) const {
  const auto value = Value(name);
  if (!value) {
    // A missing value reads as an empty string, whereas ReadInteger raises.
    return L"";
  }
  switch (value->type) {
    case platform::RegistryType::String:
      return value->text;
    case platform::RegistryType::ExpandString:
      // Expand strings are rebuilt from the raw bytes and returned without expanding their
      // variables.
      return Utf16LeText(value->bytes);
    default:
      Fail(L"Invalid data type for", name);
  }
}

void TRegistry::Write(const std::wstring& name, const platform::RegistryValue& value) {
  // Writing needs an open key; the write raises when none is open or when SetValue fails.
  if (!key_ || !key_->SetValue(name, value)) {
    Fail(L"Failed to set data for", name);
  }
}

void TRegistry::WriteInteger(const std::wstring& name, int value) {
  // A negative int is stored as its modular DWORD, so -1 becomes 0xFFFFFFFF, and ReadInteger
  // returns -1 again.
  Write(name, platform::RegistryValue::Dword(static_cast<platform::DWORD>(value)));
}

void TRegistry::WriteString(const std::wstring& name, const std::wstring& value) {
  Write(name, platform::RegistryValue::String(value));
}

}  // namespace vcl
