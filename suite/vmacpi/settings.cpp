#include "suite/vmacpi/settings.h"

#include "platform/advapi32/registry.h"
#include "platform/core/text.h"
#include "platform/kernel32/paths.h"
#include "platform/kernel32/small_files.h"
#include "suite/vmacpi/board_file.h"
#include "suite/vmacpi/simulated_backend.h"
#include "suite/vmacpi/sysfs_backend.h"

namespace vmacpi {

Settings ReadSettings() {
  Settings settings;
  using platform::RegistryRoot;
  if (auto backend =
          platform::ReadRegistryString(RegistryRoot::LocalMachine, kSettingsKey, L"Backend");
      backend && !backend->empty()) {
    settings.backend = *backend;
  }
  if (auto board =
          platform::ReadRegistryString(RegistryRoot::LocalMachine, kSettingsKey, L"Board")) {
    settings.board_file = *board;
  }
  if (auto root =
          platform::ReadRegistryString(RegistryRoot::LocalMachine, kSettingsKey, L"SysfsRoot")) {
    settings.sysfs_root = *root;
  }
  return settings;
}

namespace {

std::unique_ptr<Backend> OpenSysfsBackend(const Settings& settings,
                                          std::vector<std::string>& problems) {
  const std::filesystem::path root =
      settings.sysfs_root.empty() ? "/sys" : platform::ToNativePath(settings.sysfs_root);
  auto files = MakeSysfsFiles();
  if (!root.is_absolute() || !files->IsFolder(root)) {
    problems.push_back("sysfs root " + root.string() + " is not a folder (SysfsRoot setting)");
    return nullptr;
  }
  return std::make_unique<SysfsBackend>(root, std::move(files), problems);
}

std::unique_ptr<Backend> OpenSimulatedBackend(const Settings& settings,
                                              std::vector<std::string>& problems) {
  if (settings.board_file.empty()) {
    BoardFileResult parsed = ParseBoardFile(DefaultBoardText());
    problems = std::move(parsed.errors);
    if (!problems.empty()) {
      return nullptr;
    }
    return std::make_unique<SimulatedBackend>(std::move(parsed.board), ValuesFileName(nullptr));
  }
  const std::filesystem::path file = platform::ToNativePath(settings.board_file);
  const auto text = platform::ReadFileLimited(file, kMaxBoardFileBytes);
  if (!text) {
    problems.push_back(file.string() + ": cannot be read (missing, unreadable or larger than " +
                       std::to_string(kMaxBoardFileBytes) + " bytes)");
    return nullptr;
  }
  BoardFileResult parsed = ParseBoardFile(*text);
  for (const std::string& error : parsed.errors) {
    problems.push_back(file.string() + ": " + error);
  }
  if (!parsed.errors.empty()) {
    return nullptr;
  }
  return std::make_unique<SimulatedBackend>(std::move(parsed.board), ValuesFileName(&file));
}

using BackendFactory = std::unique_ptr<Backend> (*)(const Settings&, std::vector<std::string>&);

// The backends by the name of the "Backend" setting (compared ignoring case).
struct NamedBackend {
  const wchar_t* name;
  BackendFactory open;
};
constexpr NamedBackend kBackends[] = {
    {L"simulated", OpenSimulatedBackend},
    {L"sysfs", OpenSysfsBackend},
};

}  // namespace

std::unique_ptr<Backend> OpenBackend(const Settings& settings, std::vector<std::string>& problems) {
  for (const NamedBackend& backend : kBackends) {
    if (platform::EqualsIgnoreCase(settings.backend, backend.name)) {
      return backend.open(settings, problems);
    }
  }
  std::string known;
  for (const NamedBackend& backend : kBackends) {
    known += (known.empty() ? "" : ", ") + platform::WideToUtf8(backend.name);
  }
  problems.push_back("unknown backend \"" + platform::WideToUtf8(settings.backend) +
                     "\" (known: " + known + ")");
  return nullptr;
}

}  // namespace vmacpi
