/*
 * Maps registry roots and relative paths onto full key paths, and serves keys and typed values out
 * of the current RegistryStore. RegistryStore::OpenKey reads a fresh hive, can create the key, and
 * copies the key's values and subkey names into the returned contents. RegistryKey keeps that copy
 * as its snapshot, so reads never see later changes by others. Writes go through the store first
 * and change the snapshot only when the store succeeded. ReadRegistryDword and ReadRegistryString
 * open a read-only key for each call and treat a missing key, a missing value or a value of
 * another type alike as nullopt.
 */
#include "platform/advapi32/registry.h"

#include <mutex>
#include <set>
#include <string>

#include "platform/core/no_destructor.h"
#include "platform/core/text.h"
#include "platform/kernel32/debug_output.h"

namespace platform {
namespace {

std::wstring_view RootName(RegistryRoot root) {
  switch (root) {
    case RegistryRoot::LocalMachine:
      return L"HKEY_LOCAL_MACHINE";
    case RegistryRoot::CurrentUser:
      return L"HKEY_CURRENT_USER";
    case RegistryRoot::ClassesRoot:
      // Classes-root keys live under the local-machine tree, so both roots reach the same keys.
      return L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes";
  }
  // This is reached only for a value outside the enum's listed members.
  return L"HKEY_LOCAL_MACHINE";
}

}  // namespace

RegistryAccess AccessFromMask(DWORD mask) {
  constexpr DWORD kDelete = 0x00010000;
  constexpr DWORD kWriteDac = 0x00040000;
  constexpr DWORD kWriteOwner = 0x00080000;
  constexpr DWORD kChanges =
      KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | kDelete | kWriteDac | kWriteOwner;
  // Any one change right gives full access. A mask of 0 gives read access, while a mask holding
  // only kDelete gives full access.
  return (mask & kChanges) ? RegistryAccess::Full : RegistryAccess::Read;
}

std::wstring RegistryKeyPath(RegistryRoot root, std::wstring_view path) {
  const std::wstring relative = RegistryHive::NormalizePath(path);
  std::wstring full(RootName(root));
  // When the relative path normalises to empty, the result is the root name alone, with no
  // trailing backslash.
  if (!relative.empty()) {
    full += L'\\';
    full += relative;
  }
  return full;
}

std::optional<RegistryStore::KeyContents> RegistryStore::OpenKey(std::wstring_view full_path,
                                                                 RegistryAccess access,
                                                                 bool create) {
  // Full access is refused on a store that cannot be written, even when the key already exists.
  if (access == RegistryAccess::Full && !Writable()) {
    return std::nullopt;
  }
  RegistryHive hive = Read();
  const RegistryHive::Key* key = hive.FindKey(full_path);
  if (!key) {
    // A missing key without create, or a failed write, gives nullopt.
    if (!create || !Modify([&](RegistryHive& h) {
          h.EnsureKey(full_path);
          return true;
        })) {
      return std::nullopt;
    }
    // Modify works on its own copy of the hive, so the hive is read again. key pointed into the
    // old hive and must be looked up anew.
    hive = Read();
    key = hive.FindKey(full_path);
    if (!key) {
      return std::nullopt;
    }
  }
  // The key and subkey names are copied here, so nothing points into hive after the return.
  return KeyContents{*key, hive.SubKeyNames(full_path)};
}

bool RegistryStore::WriteValue(std::wstring_view full_path, std::wstring_view name,
                               const RegistryValue& value) {
  return Modify([&](RegistryHive& hive) {
    // EnsureKey recreates a key that was deleted since the key was opened.
    hive.EnsureKey(full_path).Set(name, value);
    return true;
  });
}

bool RegistryStore::EraseValue(std::wstring_view full_path, std::wstring_view name) {
  bool existed = false;
  const bool written = Modify([&](RegistryHive& hive) {
    if (const RegistryHive::Key* key = hive.FindKey(full_path); key && key->Find(name)) {
      existed = true;
      // Returning false from the change means nothing is written when the value is absent.
      return hive.EnsureKey(full_path).Erase(name);
    }
    return false;
  });
  // Erasing a value that does not exist reports false, even though nothing failed.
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
  // The snapshot is the contents read at this moment.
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
  // A key opened for reading refuses writes, even on a writable store.
  if (access_ != RegistryAccess::Full) {
    return false;
  }
  const bool written = CurrentRegistryStore().WriteValue(path_, name, value);
  if (written) {
    // The snapshot changes only after the store took the write, so it never shows a value the
    // store lacks.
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
    // The same order holds for deletes: the snapshot loses the value only after the store did.
    snapshot_.Erase(name);
  }
  return erased;
}

namespace {

std::string TypeName(RegistryType type) {
  switch (type) {
    case RegistryType::String:
      return "a text (REG_SZ)";
    case RegistryType::ExpandString:
      return "a text with variables (REG_EXPAND_SZ)";
    case RegistryType::Binary:
      return "bytes (REG_BINARY)";
    case RegistryType::Dword:
      return "a number (REG_DWORD)";
    case RegistryType::MultiString:
      return "a list of texts (REG_MULTI_SZ)";
    case RegistryType::Qword:
      return "a 64-bit number (REG_QWORD)";
    default:
      // Types outside the listed ones are named by their number.
      return "of type " + std::to_string(static_cast<unsigned>(type));
  }
}

// The value when it has the wanted type. A value of another type is taken as missing, so that
// the setting's default applies; the debugger output says so once for each value and type.
std::optional<RegistryValue> ValueOfType(RegistryRoot root, std::wstring_view path,
                                         std::wstring_view name, RegistryType wanted) {
  const auto key = RegistryKey::Open(root, path, RegistryAccess::Read);
  if (!key) {
    return std::nullopt;
  }
  auto value = key->Value(name);
  // A missing value, or one of the wanted type, is passed through unchanged.
  if (!value || value->type == wanted) {
    return value;
  }
  const std::string line = WideToUtf8(key->path()) + "\\" + WideToUtf8(name) + " is " +
                           TypeName(value->type) + ", not " + TypeName(wanted) +
                           "; it is taken as missing";
  // Each distinct line is said once per process. For example, a REG_SZ value read as a number
  // gives "is a text (REG_SZ), not a number (REG_DWORD)" once.
  static std::mutex mutex;
  static NoDestructor<std::set<std::string>> said;
  bool first = false;
  {
    std::lock_guard lock(mutex);
    first = said.get().insert(line).second;
  }
  // The output happens outside the lock, so a slow debugger output does not hold up other readers.
  if (first) {
    OutputDebugStringW(Utf8ToWide("registry: " + line).c_str());
  }
  return std::nullopt;
}

}  // namespace

std::optional<DWORD> ReadRegistryDword(RegistryRoot root, std::wstring_view path,
                                       std::wstring_view name) {
  // A missing key, a missing value and a wrong type all give nullopt, so callers cannot tell them
  // apart.
  const auto value = ValueOfType(root, path, name, RegistryType::Dword);
  return value ? std::optional<DWORD>(value->dword) : std::nullopt;
}

std::optional<std::wstring> ReadRegistryString(RegistryRoot root, std::wstring_view path,
                                               std::wstring_view name) {
  const auto value = ValueOfType(root, path, name, RegistryType::String);
  return value ? std::optional<std::wstring>(value->text) : std::nullopt;
}

}  // namespace platform
