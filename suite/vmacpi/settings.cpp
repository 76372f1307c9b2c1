#include "suite/vmacpi/settings.h"

#include "platform/small_files.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "suite/vmacpi/board_file.h"
#include "suite/vmacpi/simulated_backend.h"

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
  return settings;
}

std::unique_ptr<Backend> OpenBackend(const Settings& settings, std::vector<std::string>& problems) {
  if (!platform::EqualsIgnoreCase(settings.backend, L"simulated")) {
    problems.push_back("unknown backend \"" + platform::WideToUtf8(settings.backend) +
                       "\" (known: simulated)");
    return nullptr;
  }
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

}  // namespace vmacpi
