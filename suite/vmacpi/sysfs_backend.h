#pragma once
// The machine's own firmware settings, read from sysfs (or from a test tree in its layout).
//
// Group 15 holds the level item 0x0F080001 when the machine has a platform profile: a string
// item with up to three levels named "power-saver", "balanced" and "performance", those the
// machine has a profile for (profile_levels.h), whose value is the level of the current
// profile; writing a level writes the profile chosen for it. The platform profile is
// <root>/firmware/acpi/platform_profile (with platform_profile_choices), which drives every
// profile driver of the machine; on a kernel whose profile drivers show only as objects of
// <root>/class/platform-profile/<object>/ (profile, choices, name), the first of those.
// Further items of group 15 hold each platform profile's full list of choices, so that the
// tools can set any of them: 0x0F080002 the firmware/acpi one, then one per object of
// class/platform-profile in name order; their texts are the choices in the order of increasing
// performance (sysfs_text.h), their value the position of the current profile.
// Without a platform profile there is no group 15.
//
// Groups 16 and up hold the firmware attributes (<root>/class/firmware-attributes/<device>/
// attributes/<name>/), one group per device in the order of the device names:
//   enumeration  a string item (type code 8): the texts are possible_values, the value the
//                position of current_value; writing a position writes that text
//   integer      a number item (type code 0): base min_value, step scalar_increment (1 when
//                missing), count from the range; writing a position writes its number. HP's
//                driver names the range lower_bound and upper_bound.
//   no type file (drivers before the type file was required, such as Lenovo's on kernels
//                before 6.3): an enumeration when there is a possible_values file, whose
//                values may be separated by "," there, else a string
//   string, ordered-list and every other type, and attributes whose values do not fit a BIOS
//                item: a string item with one text, current_value as it was when the channel
//                opened ("(empty)" for an empty one); its value is 0 and it cannot be written
// The item number (bits 0-15 of the id) comes from a hash of the attribute's name, so an id
// stays the same across starts, kernels and firmware updates that add or remove other
// attributes; two names with the same hash take the next free numbers in name order.
//
// Every write is one write call followed by a read back: a value that does not read back as
// written (the kernel or the firmware refused it) is a failure, and a write the system refuses
// for want of rights (EACCES, EPERM) is reported as such.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "suite/vmacpi/backend.h"
#include "suite/vmacpi/sysfs_files.h"
#include "suite/vmacpi/sysfs_text.h"

namespace vmacpi {

inline constexpr std::uint32_t kLevelItemId = 0x0F080001;
// The first item of the platform profiles' full lists.
inline constexpr std::uint32_t kProfileListItemId = 0x0F080002;
// Platform profiles beyond this many are left out.
inline constexpr std::size_t kMaxProfileItems = 16;
inline constexpr std::uint32_t kFirstAttributeGroup = 16;
// The group list of 4096 bytes holds 819 entries; a device with more attributes keeps these.
inline constexpr std::size_t kMaxItemsPerGroup = 800;
// Names and fixed texts longer than this are cut.
inline constexpr std::size_t kMaxShownTextBytes = 200;

class SysfsBackend final : public Backend {
 public:
  // Reads the tree under root; notes receives what was left out and why.
  SysfsBackend(std::filesystem::path root, std::unique_ptr<SysfsFiles> files,
               std::vector<std::string>& notes);

  const Board& board() const override { return board_; }
  std::optional<std::uint32_t> GetValue(const BoardItem& item) override;
  WriteResult SetValue(const BoardItem& item, std::uint32_t value) override;
  std::vector<ValueWatch> Watches(const BoardItem& item) const override;

  // The platform profile behind the level item; empty without one.
  std::filesystem::path ProfileFile() const { return profile_file_; }

 private:
  enum class Kind { Level, Profile, Enumeration, Integer, Fixed };
  struct Source {
    Kind kind = Kind::Fixed;
    std::filesystem::path file;      // the file that holds the value
    std::vector<std::string> texts;  // Level, Profile, Enumeration: the value of each position
    std::vector<unsigned> levels;    // Level: the level of each position
    sysfs::IntegerRange range;       // Integer
  };
  // A platform profile: its file, its choices and the name the tools show.
  struct PlatformProfile {
    std::filesystem::path file;
    std::vector<std::string> choices;
    std::string name;
  };

  std::vector<PlatformProfile> FindPlatformProfiles(std::vector<std::string>& notes);
  void AddLevelItems(std::vector<std::string>& notes);
  std::optional<BoardItem> LevelItem(const PlatformProfile& profile,
                                     std::vector<std::string>& notes);
  void AddAttributeGroups(std::vector<std::string>& notes);
  void AddAttribute(BoardGroup& group, const std::string& device, const std::string& name,
                    std::vector<std::string>& notes);
  std::optional<std::string> ReadValue(const std::filesystem::path& file);
  WriteResult WriteAndReadBack(const Source& source, const std::string& text);

  std::filesystem::path root_;
  std::filesystem::path profile_file_;
  std::unique_ptr<SysfsFiles> files_;
  Board board_;
  std::map<std::uint32_t, Source> sources_;
};

// The item number for an attribute name: bits of its FNV-1a hash, never 0.
std::uint16_t AttributeItemNumber(std::string_view name);

}  // namespace vmacpi
