#pragma once
// A module loader with modules made of a table of exports. A module added under a bare name
// ("HidLink.dll") answers any request whose file name matches it (after the ".dll" rule and
// without case); one added with a folder answers only that full name. Every request is
// recorded. Requests for unknown names fail, or, with fall_through, go to the real loader.
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/service.h"
#include "platform/core/text.h"
#include "platform/kernel32/modules.h"

namespace platform::testing {

class FakeModuleLoader final : public ModuleLoader {
 public:
  using Exports = std::map<std::string, void*>;

  explicit FakeModuleLoader(bool fall_through = false)
      : real_(CurrentModuleLoader()), fall_through_(fall_through), scope_(*this) {}

  void Add(std::wstring name, Exports exports) {
    std::lock_guard lock(mutex_);
    modules_.push_back({ModuleFileName(name), std::move(exports), 0});
  }

  HMODULE Load(std::wstring_view name) override {
    std::unique_lock lock(mutex_);
    requests_.emplace_back(name);
    const std::wstring file = ModuleFileName(name);
    for (Module& module : modules_) {
      if (Matches(module.name, file)) {
        ++module.open_count;
        return reinterpret_cast<HMODULE>(&module);
      }
    }
    lock.unlock();
    return fall_through_ ? real_.Load(name) : nullptr;
  }

  void* Find(HMODULE handle, const char* export_name) override {
    std::lock_guard lock(mutex_);
    if (Module* module = Fake(handle)) {
      const auto it = module->exports.find(export_name);
      return it == module->exports.end() ? nullptr : it->second;
    }
    return real_.Find(handle, export_name);
  }

  bool Free(HMODULE handle) override {
    std::lock_guard lock(mutex_);
    if (Module* module = Fake(handle)) {
      if (module->open_count == 0) {
        return false;
      }
      --module->open_count;
      ++frees_;
      return true;
    }
    return real_.Free(handle);
  }

  // An added module counts as loaded while a Load holds it; an added system module
  // ("user32.dll") always does, so a test decides which exports it has. Other names go to the
  // real loader when they are system modules or with fall_through.
  HMODULE Loaded(std::wstring_view name) override {
    std::unique_lock lock(mutex_);
    const bool system = IsSystemModuleName(name);
    const std::wstring file = ModuleFileName(name);
    for (Module& module : modules_) {
      if (Matches(module.name, file) && (system || module.open_count > 0)) {
        return reinterpret_cast<HMODULE>(&module);
      }
    }
    lock.unlock();
    return system || fall_through_ ? real_.Loaded(name) : nullptr;
  }

  std::vector<std::wstring> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  int frees() const {
    std::lock_guard lock(mutex_);
    return frees_;
  }
  // How many loads of the module added under this name are not freed yet.
  int open_count(std::wstring_view name) const {
    std::lock_guard lock(mutex_);
    for (const Module& module : modules_) {
      if (EqualsIgnoreCase(module.name, ModuleFileName(name))) {
        return module.open_count;
      }
    }
    return 0;
  }

 private:
  struct Module {
    std::wstring name;
    Exports exports;
    int open_count;
  };

  static std::wstring_view FilePart(std::wstring_view path) {
    const auto cut = path.find_last_of(L"\\/");
    return cut == std::wstring_view::npos ? path : path.substr(cut + 1);
  }
  static bool Matches(const std::wstring& added, const std::wstring& requested) {
    const bool added_has_folder = added.find_first_of(L"\\/") != std::wstring::npos;
    return added_has_folder ? EqualsIgnoreCase(added, requested)
                            : EqualsIgnoreCase(added, FilePart(requested));
  }
  Module* Fake(HMODULE handle) {
    for (Module& module : modules_) {
      if (reinterpret_cast<HMODULE>(&module) == handle) {
        return &module;
      }
    }
    return nullptr;
  }

  ModuleLoader& real_;
  bool fall_through_;
  mutable std::mutex mutex_;
  std::list<Module> modules_;  // stable addresses: they are the handles
  std::vector<std::wstring> requests_;
  int frees_ = 0;
  ScopedService<ModuleLoader> scope_;
};

}  // namespace platform::testing
