#pragma once
// The three performance levels every machine shows, as the desktop's power-profile service
// presents them and names them in the power menu: 0 "power-saver", 1 "balanced",
// 2 "performance". A machine has a level where it has a platform profile for it.
//
// Platform profiles (the kernel's names) map to levels when read:
//   low-power, quiet, cool               -> 0 power-saver
//   balanced                             -> 1 balanced
//   balanced-performance, performance    -> 2 performance
//   any other (custom, max-power, ...)   -> none
// and a level is written as the first of these the machine has:
//   0: low-power, quiet, cool   1: balanced   2: performance, balanced-performance
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vmacpi {

inline constexpr std::array<const char*, 3> kLevelNames{"power-saver", "balanced", "performance"};

// The level a platform profile belongs to; nullopt for a profile of none.
std::optional<unsigned> LevelOfProfile(std::string_view profile);

// The platform profile written for a level, among the machine's profiles; nullopt when the
// machine has none for it.
std::optional<std::string> ProfileOfLevel(unsigned level, const std::vector<std::string>& profiles);

}  // namespace vmacpi
