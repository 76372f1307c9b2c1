#pragma once
// TRegistry: reads and writes values of one open key at a time, over the platform registry.
//
// As in the VCL, the root key starts as HKEY_CURRENT_USER (set RootKey for another root) and
// the access as KEY_ALL_ACCESS, which succeeds only where the hive is writable. Key paths that
// start with a backslash are taken from the root; others from the open key, if one is open.
// Values are those of the moment the key was opened. The access flags KEY_WOW64_32KEY and
// KEY_WOW64_64KEY are accepted; the hive holds the 32-bit view only.
//
// Reading a value of another type raises ERegistryException "Invalid data type for '<name>'";
// reading a missing integer "Failed to get data for '<name>'"; a missing string reads as empty.
#include <optional>
#include <string>

#include "platform/advapi32/registry.h"
#include "vcl/component.h"

namespace vcl {

using HKEY = platform::RegistryRoot;
inline constexpr HKEY HKEY_LOCAL_MACHINE = platform::RegistryRoot::LocalMachine;
inline constexpr HKEY HKEY_CURRENT_USER = platform::RegistryRoot::CurrentUser;
inline constexpr HKEY HKEY_CLASSES_ROOT = platform::RegistryRoot::ClassesRoot;

using platform::KEY_ALL_ACCESS;
using platform::KEY_READ;
using platform::KEY_WOW64_32KEY;
using platform::KEY_WOW64_64KEY;
using platform::KEY_WRITE;

class TRegistry : public TObject {
 public:
  TRegistry() : TRegistry(KEY_ALL_ACCESS) {}
  explicit TRegistry(platform::DWORD access) : access_(access) {}

  HKEY RootKey() const { return root_; }
  // Closes the open key.
  void SetRootKey(HKEY root);
  platform::DWORD Access() const { return access_; }
  void SetAccess(platform::DWORD access) { access_ = access; }
  // The open key's path below the root, without leading backslash; empty when none is open.
  const std::wstring& CurrentPath() const { return current_path_; }

  // Opens a key with Access (creating it when allowed and missing); false when it cannot be
  // opened. The previously open key is closed only when the new one opens.
  bool OpenKey(const std::wstring& key, bool can_create);
  // Opens a key for reading, whatever Access says.
  bool OpenKeyReadOnly(const std::wstring& key);
  void CloseKey();
  bool KeyExists(const std::wstring& key) const;

  // The value functions work on the open key, or on the root key when none is open.
  bool ValueExists(const std::wstring& name) const;
  int ReadInteger(const std::wstring& name) const;
  std::wstring ReadString(const std::wstring& name) const;
  void WriteInteger(const std::wstring& name, int value);
  void WriteString(const std::wstring& name, const std::wstring& value);

 private:
  std::wstring FullPath(const std::wstring& key) const;
  bool Open(const std::wstring& key, platform::RegistryAccess access, bool can_create);
  std::optional<platform::RegistryValue> Value(const std::wstring& name) const;
  void Write(const std::wstring& name, const platform::RegistryValue& value);

  HKEY root_ = HKEY_CURRENT_USER;
  platform::DWORD access_;
  std::wstring current_path_;
  std::optional<platform::RegistryKey> key_;
};

}  // namespace vcl
