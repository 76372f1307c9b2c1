#pragma once
// The machine's own firmware settings, read from sysfs (or from a test tree in its layout).
//
// Group 15 holds the level item 0x0F080001 when the machine has a platform profile
// (<root>/firmware/acpi/platform_profile and platform_profile_choices): a string item whose
// texts are the profile choices in the order of increasing performance (sysfs_text.h) and
// whose value is the position of the current profile. Writing a position writes that
// profile's name. Without a platform profile there is no group 15.
//
// Groups 16 and up hold the firmware attributes (<root>/class/firmware-attributes/<device>/
// attributes/<name>/), one group per device in the order of the device names:
//   enumeration  a string item (type code 8): the texts are possible_values, the value the
//                position of current_value; writing a position writes that text
//   integer      a number item (type code 0): base min_value, step scalar_increment (1 when
//                missing), count from the range; writing a position writes its number
//   string, ordered-list and every other type, and attributes whose values do not fit a BIOS
//                item: a string item with one text, current_value as it was when the channel
//                opened; its value is 0 and it cannot be written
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

  std::filesystem::path ProfileFile() const;

 private:
  enum class Kind { Profile, Enumeration, Integer, Fixed };
  struct Source {
    Kind kind = Kind::Fixed;
    std::filesystem::path file;      // the file that holds the value
    std::vector<std::string> texts;  // Profile, Enumeration: the value of each position
    sysfs::IntegerRange range;       // Integer
  };

  void AddLevelItem(std::vector<std::string>& notes);
  void AddAttributeGroups(std::vector<std::string>& notes);
  void AddAttribute(BoardGroup& group, const std::string& device, const std::string& name,
                    std::vector<std::string>& notes);
  std::optional<std::string> ReadValue(const std::filesystem::path& file);
  WriteResult WriteAndReadBack(const Source& source, const std::string& text);

  std::filesystem::path root_;
  std::unique_ptr<SysfsFiles> files_;
  Board board_;
  std::map<std::uint32_t, Source> sources_;
};

// The item number for an attribute name: bits of its FNV-1a hash, never 0.
std::uint16_t AttributeItemNumber(std::string_view name);

}  // namespace vmacpi
