/*
 * Maps the kernel's platform profile names to the three levels and back through one table whose
 * rows are padded with empty names: reading looks a name up in every row, and writing picks the
 * first name of a level's row that appears in the machine's profile list.
 */
#include "suite/vmacpi/profile_levels.h"

#include <algorithm>

namespace vmacpi {
namespace {

// For each level, its platform profiles in the order they are preferred when writing.
constexpr std::array<std::array<std::string_view, 3>, 3> kProfilesOfLevel{{
    {"low-power", "quiet", "cool"},
    {"balanced", "", ""},
    {"performance", "balanced-performance", ""},
}};

}  // namespace

std::optional<unsigned> LevelOfProfile(std::string_view profile) {
  // An empty name would match the empty padding of the "balanced" row and read as level 1.
  if (profile.empty()) {
    return std::nullopt;
  }
  for (unsigned level = 0; level < kProfilesOfLevel.size(); ++level) {
    const auto& names = kProfilesOfLevel[level];
    if (std::find(names.begin(), names.end(), profile) != names.end()) {
      return level;
    }
  }
  return std::nullopt;
}

std::optional<std::string> ProfileOfLevel(unsigned level,
                                          const std::vector<std::string>& profiles) {
  if (level >= kProfilesOfLevel.size()) {
    return std::nullopt;
  }
  for (const std::string_view name : kProfilesOfLevel[level]) {
    // Padding is skipped so an empty entry in the machine's list never matches; with profiles
    // {"cool", "quiet"}, level 0 gives "quiet", the row's order deciding rather than the
    // machine's.
    if (!name.empty() && std::find(profiles.begin(), profiles.end(), name) != profiles.end()) {
      return std::string(name);
    }
  }
  return std::nullopt;
}

}  // namespace vmacpi
