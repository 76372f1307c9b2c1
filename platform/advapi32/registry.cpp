#include "platform/advapi32/registry.h"

namespace platform {
namespace {

std::wstring_view RootName(RegistryRoot root) {
  switch (root) {
    case RegistryRoot::LocalMachine:
      return L"HKEY_LOCAL_MACHINE";
    case RegistryRoot::CurrentUser:
      return L"HKEY_CURRENT_USER";
    case RegistryRoot::ClassesRoot:
      return L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes";
  }
  return L"HKEY_LOCAL_MACHINE";
}

}  // namespace

RegistryAccess AccessFromMask(DWORD mask) {
  constexpr DWORD kDelete = 0x00010000;
  constexpr DWORD kWriteDac = 0x00040000;
  constexpr DWORD kWriteOwner = 0x00080000;
  constexpr DWORD kChanges =
      KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | kDelete | kWriteDac | kWriteOwner;
  return (mask & kChanges) ? RegistryAccess::Full : RegistryAccess::Read;
}

std::wstring RegistryKeyPath(RegistryRoot root, std::wstring_view path) {
  const std::wstring relative = RegistryHive::NormalizePath(path);
  std::wstring full(RootName(root));
  if (!relative.empty()) {
    full += L'\\';
    full += relative;
  }
  return full;
}

std::optional<RegistryStore::KeyContents> RegistryStore::OpenKey(std::wstring_view full_path,
                                                                 RegistryAccess access,
                                                                 bool create) {
  if (access == RegistryAccess::Full && !Writable()) {
    return std::nullopt;
  }
  RegistryHive hive = Read();
  const RegistryHive::Key* key = hive.FindKey(full_path);
  if (!key) {
    if (!create || !Modify([&](RegistryHive& h) {
          h.EnsureKey(full_path);
          return true;
        })) {
      return std::nullopt;
    }
    hive = Read();
    key = hive.FindKey(full_path);
    if (!key) {
      return std::nullopt;
    }
  }
  return KeyContents{*key, hive.SubKeyNames(full_path)};
}

bool RegistryStore::WriteValue(std::wstring_view full_path, std::wstring_view name,
                               const RegistryValue& value) {
  return Modify([&](RegistryHive& hive) {
    hive.EnsureKey(full_path).Set(name, value);
    return true;
  });
}

bool RegistryStore::EraseValue(std::wstring_view full_path, std::wstring_view name) {
  bool existed = false;
  const bool written = Modify([&](RegistryHive& hive) {
    if (const RegistryHive::Key* key = hive.FindKey(full_path); key && key->Find(name)) {
      existed = true;
      return hive.EnsureKey(full_path).Erase(name);
    }
    return false;
  });
  return written && existed;
}

RegistryKey::RegistryKey(std::wstring path, RegistryAccess access,
                         RegistryStore::KeyContents contents)
    : path_(std::move(path)),
      access_(access),
      snapshot_(std::move(contents.values)),
      subkeys_(std::move(contents.subkeys)) {}

std::optional<RegistryKey> RegistryKey::Open(RegistryRoot root, std::wstring_view path,
                                             RegistryAccess access, bool create) {
  std::wstring full = RegistryKeyPath(root, path);
  auto contents = CurrentRegistryStore().OpenKey(full, access, create);
  if (!contents) {
    return std::nullopt;
  }
  return RegistryKey(std::move(full), access, std::move(*contents));
}

bool RegistryKey::HasValue(std::wstring_view name) const {
  return snapshot_.Find(name) != nullptr;
}

std::optional<RegistryValue> RegistryKey::Value(std::wstring_view name) const {
  const RegistryValue* value = snapshot_.Find(name);
  return value ? std::optional<RegistryValue>(*value) : std::nullopt;
}

std::vector<std::wstring> RegistryKey::ValueNames() const {
  std::vector<std::wstring> names;
  for (const auto& entry : snapshot_.values) {
    names.push_back(entry.first);
  }
  return names;
}

std::vector<std::wstring> RegistryKey::SubKeyNames() const {
  return subkeys_;
}

bool RegistryKey::SetValue(std::wstring_view name, const RegistryValue& value) {
  if (access_ != RegistryAccess::Full) {
    return false;
  }
  const bool written = CurrentRegistryStore().WriteValue(path_, name, value);
  if (written) {
    snapshot_.Set(name, value);
  }
  return written;
}

bool RegistryKey::DeleteValue(std::wstring_view name) {
  if (access_ != RegistryAccess::Full) {
    return false;
  }
  const bool erased = CurrentRegistryStore().EraseValue(path_, name);
  if (erased) {
    snapshot_.Erase(name);
  }
  return erased;
}

std::optional<DWORD> ReadRegistryDword(RegistryRoot root, std::wstring_view path,
                                       std::wstring_view name) {
  const auto key = RegistryKey::Open(root, path, RegistryAccess::Read);
  if (!key) {
    return std::nullopt;
  }
  const auto value = key->Value(name);
  if (!value || value->type != RegistryType::Dword) {
    return std::nullopt;
  }
  return value->dword;
}

std::optional<std::wstring> ReadRegistryString(RegistryRoot root, std::wstring_view path,
                                               std::wstring_view name) {
  const auto key = RegistryKey::Open(root, path, RegistryAccess::Read);
  if (!key) {
    return std::nullopt;
  }
  const auto value = key->Value(name);
  if (!value || value->type != RegistryType::String) {
    return std::nullopt;
  }
  return value->text;
}

}  // namespace platform
