#pragma once
// The settings registry. On Linux the whole registry is one hive file in the prefix
// (<prefix>/system.reg, REGEDIT 5 text). Opening a key reads the file afresh, so a changed
// value takes effect at the next open. Full access is granted only where the hive can be
// written, as for a user without administrator rights on Windows; reading is always allowed.
// Writes replace the file atomically (write, fsync, rename) under a lock file.
//
// The program is a 32-bit program and sees the 32-bit registry view; the hive holds that one
// view, so HKEY_LOCAL_MACHINE\SOFTWARE is what a 32-bit Windows program reads there.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/advapi32/registry_hive.h"
#include "platform/core/api.h"

namespace platform {

enum class RegistryRoot { LocalMachine, CurrentUser, ClassesRoot };
enum class RegistryAccess { Read, Full };

// Access masks of the Windows registry functions.
inline constexpr DWORD KEY_QUERY_VALUE = 0x0001;
inline constexpr DWORD KEY_SET_VALUE = 0x0002;
inline constexpr DWORD KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr DWORD KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr DWORD KEY_NOTIFY = 0x0010;
inline constexpr DWORD KEY_CREATE_LINK = 0x0020;
inline constexpr DWORD KEY_WOW64_64KEY = 0x0100;
inline constexpr DWORD KEY_WOW64_32KEY = 0x0200;
inline constexpr DWORD KEY_READ = 0x00020019;
inline constexpr DWORD KEY_WRITE = 0x00020006;
inline constexpr DWORD KEY_ALL_ACCESS = 0x000F003F;

// What an access mask asks for: full access when it asks to change anything (values, subkeys,
// links, the key's security or the key itself), read access otherwise. The view flags
// (KEY_WOW64_32KEY, KEY_WOW64_64KEY) change nothing: the hive holds one view, the 32-bit one.
PLATFORM_API RegistryAccess AccessFromMask(DWORD mask);

// Where the hive is kept. The Linux store is the hive file of the prefix; the Windows store is
// the system's registry. Tests may install a store that refuses writes (a user without
// administrator rights) or keeps the hive in memory (the hive file of a temporary prefix).
class PLATFORM_API RegistryStore {
 public:
  virtual ~RegistryStore() = default;
  // The whole hive as it is now; empty when there is no hive file or it cannot be read.
  virtual RegistryHive Read() = 0;
  virtual bool Writable() = 0;
  // Reads the hive, applies change and writes the result as one step. change returns false to
  // write nothing. False when the hive is not writable or could not be written.
  virtual bool Modify(const std::function<bool(RegistryHive&)>& change) = 0;

  // The operations on one key that RegistryKey uses, by the key's full hive path. The defaults
  // work on the whole hive through Read, Writable and Modify; the Windows registry answers them
  // with the registry functions.
  struct KeyContents {
    RegistryHive::Key values;
    std::vector<std::wstring> subkeys;
  };
  virtual std::optional<KeyContents> OpenKey(std::wstring_view full_path, RegistryAccess access,
                                             bool create);
  virtual bool WriteValue(std::wstring_view full_path, std::wstring_view name,
                          const RegistryValue& value);
  // True when the value existed and is gone.
  virtual bool EraseValue(std::wstring_view full_path, std::wstring_view name);
};

PLATFORM_API RegistryStore& CurrentRegistryStore();
// The hive file of the prefix (HiveFile(), looked up on every call).
PLATFORM_API std::unique_ptr<RegistryStore> MakeHiveFileStore();
PLATFORM_API RegistryStore* ReplaceService(RegistryStore* next);

// The full hive path of a key: "HKEY_LOCAL_MACHINE\" + the key's path (HKEY_CLASSES_ROOT is
// HKEY_LOCAL_MACHINE\SOFTWARE\Classes).
PLATFORM_API std::wstring RegistryKeyPath(RegistryRoot root, std::wstring_view path);

// An open key: a snapshot of its values taken when it was opened.
class PLATFORM_API RegistryKey {
 public:
  // Opens the key; with create, makes it when missing (which needs a writable hive). Full
  // access fails when the hive is not writable. Nullopt when the key cannot be opened.
  static std::optional<RegistryKey> Open(RegistryRoot root, std::wstring_view path,
                                         RegistryAccess access, bool create = false);

  bool HasValue(std::wstring_view name) const;
  std::optional<RegistryValue> Value(std::wstring_view name) const;
  std::vector<std::wstring> ValueNames() const;
  std::vector<std::wstring> SubKeyNames() const;
  // Writes through at once; false without full access or when the hive could not be written.
  bool SetValue(std::wstring_view name, const RegistryValue& value);
  bool DeleteValue(std::wstring_view name);

  const std::wstring& path() const { return path_; }
  RegistryAccess access() const { return access_; }

 private:
  RegistryKey(std::wstring path, RegistryAccess access, RegistryStore::KeyContents contents);
  std::wstring path_;
  RegistryAccess access_;
  RegistryHive::Key snapshot_;
  std::vector<std::wstring> subkeys_;
};

// Shorthands for reading one value (read access); nullopt when the key or value is missing or
// has another type.
PLATFORM_API std::optional<DWORD> ReadRegistryDword(RegistryRoot root, std::wstring_view path,
                                                    std::wstring_view name);
PLATFORM_API std::optional<std::wstring> ReadRegistryString(RegistryRoot root,
                                                            std::wstring_view path,
                                                            std::wstring_view name);

}  // namespace platform
