/*
 * Reads the channel's registry settings and turns the "Backend" setting into an open backend by
 * looking its name up in a table that a compile-time check keeps in step with kBackendNames. Each
 * factory returns null on failure and appends its reasons to problems. The "auto" factory also
 * appends a note naming the backend it chose, even when it succeeds. On Windows the ppd factory
 * only reports that it is unavailable.
 */
#include "suite/vmacpi/settings.h"

#include "platform/advapi32/registry.h"
#include "platform/core/text.h"
#include "platform/kernel32/paths.h"
#include "platform/kernel32/small_files.h"
#include "suite/vmacpi/board_file.h"
#include "suite/vmacpi/simulated_backend.h"
#include "suite/vmacpi/sysfs_backend.h"
#if !defined(_WIN32)
#include "suite/vmacpi/linux/ppd_backend.h"
#endif

namespace vmacpi {

// A missing value keeps the default of Settings; an empty "Backend" also keeps "auto", while an
// empty "Board" or "SysfsRoot" is stored as empty, which already means the default.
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
  // A relative SysfsRoot is refused as well as a missing one, so the backend never resolves
  // attributes against the process's working folder.
  if (!root.is_absolute() || !files->IsFolder(root)) {
    problems.push_back("sysfs root " + root.string() + " is not a folder (SysfsRoot setting)");
    return nullptr;
  }
  return std::make_unique<SysfsBackend>(root, std::move(files), problems);
}

std::unique_ptr<Backend> OpenSimulatedBackend(const Settings& settings,
                                              std::vector<std::string>& problems) {
  if (settings.board_file.empty()) {
    // Errors in the embedded board carry no file name, since there is no file to point at.
    BoardFileResult parsed = ParseBoardFile(DefaultBoardText());
    if (!parsed.errors.empty()) {
      problems.insert(problems.end(), parsed.errors.begin(), parsed.errors.end());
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
  // Every parse error is reported, each prefixed with the board file's path, before the backend is
  // refused.
  for (const std::string& error : parsed.errors) {
    problems.push_back(file.string() + ": " + error);
  }
  if (!parsed.errors.empty()) {
    return nullptr;
  }
  return std::make_unique<SimulatedBackend>(std::move(parsed.board), ValuesFileName(&file));
}

std::unique_ptr<Backend> OpenPpdBackend(const Settings&, std::vector<std::string>& problems) {
#if defined(_WIN32)
  problems.push_back("the power-profile service backend (ppd) is a Linux one");
  return nullptr;
#else
  return PpdBackend::Open(problems);
#endif
}

// The simulated board when a board file is named, else the power-profile service when it
// runs, else sysfs, whose board has no level item when the machine has no platform profile.
// The Windows build has only the simulated board.
std::unique_ptr<Backend> OpenAutoBackend(const Settings& settings,
                                         std::vector<std::string>& problems) {
#if !defined(_WIN32)
  if (settings.board_file.empty()) {
    // The service's own problems are kept aside and reported only when its name is owned but
    // opening fails; on success they are dropped, and when no name is owned nothing is said about
    // the service.
    std::vector<std::string> ppd_problems;
    if (PpdServiceOwned()) {
      if (auto backend = PpdBackend::Open(ppd_problems)) {
        problems.push_back(std::string("auto: the power-profile service ") +
                           backend->name().bus_name);
        return backend;
      }
      problems.insert(problems.end(), ppd_problems.begin(), ppd_problems.end());
    }
    auto backend = OpenSysfsBackend(settings, problems);
    // A sysfs backend without the level item is still returned, only with a different note; when
    // sysfs itself cannot be opened its own problem is already in the list and null goes back.
    if (backend && backend->board().FindItem(kLevelItemId)) {
      problems.push_back("auto: sysfs");
    } else if (backend) {
      problems.push_back("auto: no power-profile service and no platform profile");
    }
    return backend;
  }
#endif
  return OpenSimulatedBackend(settings, problems);
}

using BackendFactory = std::unique_ptr<Backend> (*)(const Settings&, std::vector<std::string>&);

// The backends by the name of the "Backend" setting, in the order of kBackendNames.
struct NamedBackend {
  std::string_view name;
  BackendFactory open;
};
// The order must match kBackendNames entry for entry; the static_assert below stops the build
// otherwise.
constexpr NamedBackend kBackends[] = {
    {"auto", OpenAutoBackend},
    {"ppd", OpenPpdBackend},
    {"sysfs", OpenSysfsBackend},
    {"simulated", OpenSimulatedBackend},
};

// Runs at compile time: false on a different count or on any name at the same position that
// differs.
constexpr bool NamedAsTheSettingsList() {
  if (std::size(kBackends) != kBackendNames.size()) {
    return false;
  }
  for (std::size_t i = 0; i < kBackendNames.size(); ++i) {
    if (kBackends[i].name != kBackendNames[i]) {
      return false;
    }
  }
  return true;
}
static_assert(NamedAsTheSettingsList(), "every name of kBackendNames has its backend here");

}  // namespace

std::unique_ptr<Backend> OpenBackend(const Settings& settings, std::vector<std::string>& problems) {
  // The setting is compared ignoring case against each table name in turn, so "Sysfs" opens the
  // sysfs backend and the first match wins.
  const std::string wanted = platform::WideToUtf8(settings.backend);
  for (const NamedBackend& backend : kBackends) {
    if (platform::EqualsIgnoreCase(wanted, backend.name)) {
      return backend.open(settings, problems);
    }
  }
  // Lists the known names separated by commas, giving "auto, ppd, sysfs, simulated" in the
  // message.
  std::string known;
  for (const NamedBackend& backend : kBackends) {
    known += known.empty() ? "" : ", ";
    known += backend.name;
  }
  problems.push_back("unknown backend \"" + wanted + "\" (known: " + known + ")");
  return nullptr;
}

}  // namespace vmacpi
