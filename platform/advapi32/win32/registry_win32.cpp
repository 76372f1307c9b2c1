// The registry on Windows is the system's: every key is opened with RegOpenKeyExW (or made with
// RegCreateKeyExW) in the registry view of a 32-bit program, read whole into the key's snapshot,
// and written with RegSetValueExW. Full access is what the system grants (KEY_ALL_ACCESS), so
// a user without administrator rights reads HKEY_LOCAL_MACHINE but cannot change it.
//
// With the environment variable SKYRAMP_SYSTEM set to "prefix", the registry is the hive file
// of the prefix instead, as on Linux (windows_api.h): tests give every test, and the programs it
// starts, a registry of its own that way (platform/testing/temp_prefix.h).
#include <string>
#include <vector>

#include "platform/advapi32/registry.h"
#include "platform/core/service_slot.h"
#include "platform/core/text.h"

// The Windows SDK last: its macros would rewrite the platform's names.
#include "platform/core/win32/windows_api.h"

namespace platform {
namespace {

class UniqueKey {
 public:
  UniqueKey() = default;
  ~UniqueKey() {
    if (key_) {
      ::RegCloseKey(key_);
    }
  }
  UniqueKey(const UniqueKey&) = delete;
  UniqueKey& operator=(const UniqueKey&) = delete;
  ::HKEY* out() { return &key_; }
  ::HKEY get() const { return key_; }

 private:
  ::HKEY key_ = nullptr;
};

// "HKEY_LOCAL_MACHINE\SOFTWARE\..." split into the root key and the rest.
bool SplitPath(std::wstring_view full_path, ::HKEY& root, std::wstring& rest) {
  const std::pair<std::wstring_view, ::HKEY> roots[] = {
      {L"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
      {L"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
      {L"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
  };
  for (const auto& [name, key] : roots) {
    if (full_path.size() >= name.size() &&
        EqualsIgnoreCase(full_path.substr(0, name.size()), name) &&
        (full_path.size() == name.size() || full_path[name.size()] == L'\\')) {
      root = key;
      rest = std::wstring(full_path.substr(std::min(full_path.size(), name.size() + 1)));
      return true;
    }
  }
  return false;
}

constexpr REGSAM kView = KEY_WOW64_32KEY;

RegistryValue ValueFromData(DWORD type, const std::vector<BYTE>& data) {
  RegistryValue value;
  value.type = static_cast<RegistryType>(type);
  if (type == REG_DWORD && data.size() >= 4) {
    value.dword = static_cast<platform::DWORD>(data[0] | (data[1] << 8) | (data[2] << 16) |
                                               (static_cast<platform::DWORD>(data[3]) << 24));
  } else if (type == REG_SZ) {
    std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), data.size() / sizeof(wchar_t));
    const auto end = text.find(L'\0');
    value.text = end == std::wstring::npos ? text : text.substr(0, end);
  } else {
    value.bytes = data;
  }
  return value;
}

RegistryHive::Key ReadValues(::HKEY key) {
  RegistryHive::Key contents;
  for (DWORD index = 0;; ++index) {
    wchar_t name[16384];
    ::DWORD name_length = 16384;
    ::DWORD type = 0;
    ::DWORD size = 0;
    if (::RegEnumValueW(key, index, name, &name_length, nullptr, &type, nullptr, &size) !=
        ERROR_SUCCESS) {
      break;
    }
    std::vector<BYTE> data(size);
    name_length = 16384;
    if (::RegEnumValueW(key, index, name, &name_length, nullptr, &type, data.data(), &size) !=
        ERROR_SUCCESS) {
      continue;
    }
    data.resize(size);
    contents.Set(std::wstring_view(name, name_length), ValueFromData(type, data));
  }
  return contents;
}

std::vector<std::wstring> ReadSubKeys(::HKEY key) {
  std::vector<std::wstring> names;
  for (DWORD index = 0;; ++index) {
    wchar_t name[256];
    ::DWORD length = 256;
    if (::RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      break;
    }
    names.emplace_back(name, length);
  }
  return names;
}

using win32::UsesPrefixSystem;

class WindowsRegistry final : public RegistryStore {
 public:
  // The whole system registry is never read at once; only keys are.
  RegistryHive Read() override { return UsesPrefixSystem() ? hive_->Read() : RegistryHive(); }
  bool Writable() override { return UsesPrefixSystem() ? hive_->Writable() : true; }
  bool Modify(const std::function<bool(RegistryHive&)>& change) override {
    return UsesPrefixSystem() && hive_->Modify(change);
  }

  std::optional<KeyContents> OpenKey(std::wstring_view full_path, RegistryAccess access,
                                     bool create) override {
    if (UsesPrefixSystem()) {
      return hive_->OpenKey(full_path, access, create);
    }
    ::HKEY root{};
    std::wstring rest;
    if (!SplitPath(full_path, root, rest)) {
      return std::nullopt;
    }
    const REGSAM sam = (access == RegistryAccess::Full ? KEY_ALL_ACCESS : KEY_READ) | kView;
    UniqueKey key;
    LSTATUS status = ::RegOpenKeyExW(root, rest.c_str(), 0, sam, key.out());
    if (status == ERROR_FILE_NOT_FOUND && create) {
      status =
          ::RegCreateKeyExW(root, rest.c_str(), 0, nullptr, 0, sam, nullptr, key.out(), nullptr);
    }
    if (status != ERROR_SUCCESS) {
      return std::nullopt;
    }
    return KeyContents{ReadValues(key.get()), ReadSubKeys(key.get())};
  }

  bool WriteValue(std::wstring_view full_path, std::wstring_view name,
                  const RegistryValue& value) override {
    if (UsesPrefixSystem()) {
      return hive_->WriteValue(full_path, name, value);
    }
    UniqueKey key;
    if (!OpenForWriting(full_path, key)) {
      return false;
    }
    const std::wstring value_name(name);
    std::vector<BYTE> data;
    switch (value.type) {
      case RegistryType::Dword:
        for (int shift = 0; shift < 32; shift += 8) {
          data.push_back(static_cast<BYTE>(value.dword >> shift));
        }
        break;
      case RegistryType::String: {
        const auto* bytes = reinterpret_cast<const BYTE*>(value.text.c_str());
        data.assign(bytes, bytes + (value.text.size() + 1) * sizeof(wchar_t));
        break;
      }
      default:
        data = value.bytes;
        break;
    }
    return ::RegSetValueExW(key.get(), value_name.c_str(), 0, static_cast<DWORD>(value.type),
                            data.data(), static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
  }

  bool EraseValue(std::wstring_view full_path, std::wstring_view name) override {
    if (UsesPrefixSystem()) {
      return hive_->EraseValue(full_path, name);
    }
    UniqueKey key;
    if (!OpenForWriting(full_path, key)) {
      return false;
    }
    const std::wstring value_name(name);
    return ::RegDeleteValueW(key.get(), value_name.c_str()) == ERROR_SUCCESS;
  }

 private:
  static bool OpenForWriting(std::wstring_view full_path, UniqueKey& key) {
    ::HKEY root{};
    std::wstring rest;
    return SplitPath(full_path, root, rest) &&
           ::RegCreateKeyExW(root, rest.c_str(), 0, nullptr, 0, KEY_SET_VALUE | kView, nullptr,
                             key.out(), nullptr) == ERROR_SUCCESS;
  }

  const std::unique_ptr<RegistryStore> hive_ = MakeHiveFileStore();
};

}  // namespace

PLATFORM_DEFINE_SERVICE(RegistryStore, RegistryStore, WindowsRegistry)

}  // namespace platform
