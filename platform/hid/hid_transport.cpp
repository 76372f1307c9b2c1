/*
 * Reads the HidLink settings, the environment first and then the registry, and decides on every
 * call whether the casesim transport is chosen.
 */
#include "platform/hid/hid_transport.h"

#include <cstdlib>

#include "platform/advapi32/registry.h"
#include "platform/core/text.h"

namespace platform {

namespace detail {

std::wstring HidLinkSetting(const char* variable, const wchar_t* value_name) {
  const char* from_environment = std::getenv(variable);
  // An empty variable counts as unset and falls through to the registry. A missing registry value
  // gives an empty string.
  if (from_environment && *from_environment) {
    return Utf8ToWide(from_environment);
  }
  return ReadRegistryString(RegistryRoot::LocalMachine, L"SOFTWARE\\Skyramp\\HidLink", value_name)
      .value_or(L"");
}

}  // namespace detail

bool CaseSimTransportSelected() {
  // The comparison ignores case, so "CaseSim" selects the process too. An empty setting never
  // matches.
  return EqualsIgnoreCase(detail::HidLinkSetting("SKYRAMP_HID_TRANSPORT", L"Transport"),
                          L"casesim");
}

}  // namespace platform
