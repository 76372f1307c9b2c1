/*
 * Builds a board of BIOS-style items from a sysfs tree and reads and writes their values through
 * it. The constructor runs once: it names the board from the DMI files, then adds group 15 from
 * the platform profiles, then one group per firmware-attributes device. While building, each
 * item's id is mapped in sources_ to a Source that records which file holds its value and how a
 * position maps to file contents. GetValue, SetValue and Watches later find an item only through
 * that map, so an item missing from it reads as nullopt and fails to write. Every file access goes
 * through files_, so a test tree can replace the real one.
 */
#include "suite/vmacpi/sysfs_backend.h"

#include <set>

#include "biositems/acpi_channel.h"
#include "suite/vmacpi/profile_levels.h"

namespace vmacpi {
namespace {

constexpr std::uint32_t kStringTypeCode = 8;
constexpr std::uint32_t kIntegerTypeCode = 0;

// A string item's description in the channel's record format: five integer records of
// 5 bytes (id, index, flags, record, text count), each text its length plus 2, the terminator.
constexpr std::size_t kStringDescriptionBytes = 5 * 5 + 1;

// How many of the texts, from the first, fit a string item's description.
std::size_t TextsThatFit(const std::vector<std::string>& texts) {
  // The description always takes the fixed 26 bytes, and each text adds its length plus 2. The
  // index of the first text that overflows is returned, so texts 0 to i-1 fit. For example,
  // "quiet" brings the total to 33 and "balanced" to 43, so with a capacity between 33 and 42 the
  // result is 1.
  std::size_t used = kStringDescriptionBytes;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    used += texts[i].size() + 2;
    if (used > ACPI_LIST_CAPACITY) {
      return i;
    }
  }
  return texts.size();
}

std::uint32_t ItemId(std::uint32_t group, std::uint32_t type_code, std::uint32_t number) {
  // The group goes in bits 24-31, the type code in bits 16-23 and the number in bits 0-15. For
  // example, group 15, type 8 and number 1 give 0x0F080001, which is kLevelItemId.
  return group << 24 | type_code << 16 | number;
}

}  // namespace

std::uint16_t AttributeItemNumber(std::string_view name) {
  std::uint32_t hash = 0x811C9DC5u;
  for (const char c : name) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 0x01000193u;
  }
  // Folds the 32-bit hash into 16 bits by XORing its high half into its low half. A result of 0
  // becomes 1, so the number is never 0.
  const auto number = static_cast<std::uint16_t>((hash >> 16) ^ (hash & 0xFFFFu));
  return number == 0 ? 1 : number;
}

SysfsBackend::SysfsBackend(std::filesystem::path root, std::unique_ptr<SysfsFiles> files,
                           std::vector<std::string>& notes)
    : root_(std::move(root)), files_(std::move(files)) {
  const auto vendor = ReadValue(root_ / "class/dmi/id/board_vendor");
  const auto name = ReadValue(root_ / "class/dmi/id/board_name");
  // Gives "vendor name" when both are readable and only the name when the vendor is missing. When
  // board_name is unreadable, the fixed text is used even if a vendor exists.
  board_.name = vendor && name ? *vendor + " " + *name : name.value_or("Linux firmware (sysfs)");
  board_.name = sysfs::CutUtf8(board_.name, kMaxShownTextBytes);
  // Level items come first, so group 15 precedes the attribute groups 16 and up in board_.groups.
  AddLevelItems(notes);
  AddAttributeGroups(notes);
}

std::optional<std::string> SysfsBackend::ReadValue(const std::filesystem::path& file) {
  const auto bytes = files_->Read(file);
  // Yields nullopt both for an unreadable file and for contents that are blank or hold a control
  // character.
  return bytes ? sysfs::SingleValue(*bytes) : std::nullopt;
}

std::vector<SysfsBackend::PlatformProfile> SysfsBackend::FindPlatformProfiles(
    std::vector<std::string>& notes) {
  std::vector<PlatformProfile> found;
  // Adds a profile only when its choices parse to at least one name and its value file is
  // readable. Choices that would overflow an item are dropped from the end of the
  // performance-sorted list, and a note says so.
  const auto add = [&](const std::filesystem::path& file, const std::filesystem::path& choices_file,
                       std::string name) {
    const auto choices_bytes = files_->Read(choices_file);
    std::vector<std::string> choices =
        choices_bytes ? sysfs::ProfileChoices(*choices_bytes) : std::vector<std::string>();
    if (choices.empty() || !files_->Read(file)) {
      return false;
    }
    const std::size_t fit = TextsThatFit(choices);
    if (fit < choices.size()) {
      notes.push_back("sysfs: " + std::to_string(choices.size() - fit) + " platform profiles of " +
                      name + " left out: an item holds " + std::to_string(fit));
      choices.resize(fit);
    }
    found.push_back({file, std::move(choices), sysfs::CutUtf8(name, kMaxShownTextBytes)});
    return true;
  };
  const std::filesystem::path legacy = root_ / "firmware/acpi";
  // The legacy profile is tried first, so when it exists it is found.front(), the one behind the
  // level item.
  const bool has_legacy =
      add(legacy / "platform_profile", legacy / "platform_profile_choices", "platform_profile");
  const std::filesystem::path objects = root_ / "class/platform-profile";
  for (const std::string& object : files_->Folders(objects)) {
    // The cap counts the legacy profile too. Objects whose files are missing add nothing and so do
    // not use up the cap.
    if (found.size() == kMaxProfileItems) {
      notes.push_back("sysfs: platform profiles from " + object + " on left out");
      break;
    }
    const auto driver = ReadValue(objects / object / "name");
    add(objects / object / "profile", objects / object / "choices",
        object + (driver ? " (" + *driver + ")" : ""));
  }
  if (found.empty()) {
    notes.push_back("sysfs: no platform profile (" + (legacy / "platform_profile").string() +
                    " with platform_profile_choices, or " + objects.string() +
                    "/*/profile with choices, missing, unreadable or empty): no level item");
  } else if (!has_legacy) {
    // Without the legacy file, the level item uses the first object in name order, which switches
    // only that driver.
    notes.push_back("sysfs: no " + (legacy / "platform_profile").string() +
                    ": the level item switches " + found.front().name + " alone");
  }
  return found;
}

std::optional<BoardItem> SysfsBackend::LevelItem(const PlatformProfile& profile,
                                                 std::vector<std::string>& notes) {
  Source source{Kind::Level, profile.file, {}, {}, {}};
  BoardItem item;
  for (unsigned level = 0; level < kLevelNames.size(); ++level) {
    // Only levels that the choices can serve get a position, so positions are packed. If there is
    // no power-saver profile, for example, position 0 is "balanced"; levels records the level
    // behind each position, and texts the profile name to write.
    if (const auto written = ProfileOfLevel(level, profile.choices)) {
      item.texts.push_back(kLevelNames[level]);
      source.texts.push_back(*written);
      source.levels.push_back(level);
    }
  }
  if (item.texts.empty()) {
    notes.push_back("sysfs: none of the platform profiles of " + profile.name +
                    " is a power-saver, balanced or performance profile: no level item");
    return std::nullopt;
  }
  item.id = kLevelItemId;
  item.name = "performance level (" + profile.name + ")";
  item.type = ItemType::String;
  // GetValue and SetValue look items up by id in sources_, so an item without an entry here cannot
  // be read or written.
  sources_[item.id] = std::move(source);
  return item;
}

void SysfsBackend::AddLevelItems(std::vector<std::string>& notes) {
  const std::vector<PlatformProfile> profiles = FindPlatformProfiles(notes);
  if (profiles.empty()) {
    return;
  }
  // The group number is the top byte of kLevelItemId, which is 15.
  BoardGroup group{kLevelItemId >> 24, {}};
  if (auto level = LevelItem(profiles.front(), notes)) {
    // profile_file_ is set only when a level item was made, so ProfileFile() stays empty when no
    // choice maps to a level.
    profile_file_ = profiles.front().file;
    group.items.push_back(std::move(*level));
  }
  // Ids are consecutive, and with at most 16 profiles they run from 0x0F080002 to 0x0F080011,
  // still group 15 and type code 8.
  std::uint32_t id = kProfileListItemId;
  for (const PlatformProfile& profile : profiles) {
    BoardItem item;
    item.id = id++;
    item.name = profile.name;
    item.type = ItemType::String;
    // The item's texts and the Source's texts are the same list, so a position is an index into
    // the choices.
    item.texts = profile.choices;
    sources_[item.id] = Source{Kind::Profile, profile.file, profile.choices, {}, {}};
    group.items.push_back(std::move(item));
  }
  board_.groups.push_back(std::move(group));
}

void SysfsBackend::AddAttributeGroups(std::vector<std::string>& notes) {
  const std::filesystem::path devices = root_ / "class/firmware-attributes";
  std::uint32_t group_number = kFirstAttributeGroup;
  for (const std::string& device : files_->Folders(devices)) {
    // The group number fills the id's top byte, so groups stop at 255.
    if (group_number > 255) {
      notes.push_back("sysfs: firmware attributes of " + device +
                      " and the devices after it left out: no group numbers left");
      return;
    }
    BoardGroup group{group_number++, {}};
    for (const std::string& name : files_->Folders(devices / device / "attributes")) {
      // Attributes that AddAttribute skips, such as folders without a current value, add no item
      // and do not count toward the cap.
      if (group.items.size() == kMaxItemsPerGroup) {
        notes.push_back("sysfs: " + device + ": attributes after " + group.items.back().name +
                        " left out: a group holds " + std::to_string(kMaxItemsPerGroup));
        break;
      }
      AddAttribute(group, device, name, notes);
    }
    board_.groups.push_back(std::move(group));
  }
}

void SysfsBackend::AddAttribute(BoardGroup& group, const std::string& device,
                                const std::string& name, std::vector<std::string>& notes) {
  const std::filesystem::path folder =
      root_ / "class/firmware-attributes" / device / "attributes" / name;
  BoardItem item;
  // The Source starts as Kind::Fixed, and an attribute stays a fixed, read-only text unless the
  // enumeration or integer branch below succeeds.
  Source source;
  source.file = folder / "current_value";
  item.type = ItemType::String;
  const auto possible_values = files_->Read(folder / "possible_values");
  std::optional<std::string> type = ReadValue(folder / "type");
  bool commas = false;
  if (!type) {
    // Drivers from before the type file was required (Lenovo's before 6.3) name no type: an
    // attribute with possible values is an enumeration, whose values the firmware separates
    // by ",". A folder without a current value is no attribute.
    if (!files_->Read(source.file)) {
      return;
    }
    type = possible_values ? "enumeration" : "string";
    // Splitting on "," applies only to attributes without a type file, and only when the list has
    // no ";". So "Disable,Enable" splits on commas, while "Disable;Enable" keeps ";".
    commas = possible_values && possible_values->find(';') == std::string::npos;
  }
  if (*type == "enumeration") {
    std::vector<std::string> values;
    if (possible_values) {
      values = sysfs::PossibleValues(*possible_values, commas ? ',' : ';');
    }
    // The whole list must fit, because a truncated list could not show a current value that was
    // cut off. A list that does not fit gets a note and stays Fixed; an empty list stays Fixed
    // without a note.
    if (!values.empty() && TextsThatFit(values) == values.size()) {
      source.kind = Kind::Enumeration;
      item.texts = values;
      source.texts = std::move(values);
    } else if (!values.empty()) {
      notes.push_back("sysfs: " + device + "/" + name +
                      ": its possible values do not fit an item; it cannot be written");
    }
  } else if (*type == "integer") {
    const auto number = [&](const char* file) -> std::optional<std::int64_t> {
      const auto bytes = files_->Read(folder / file);
      return bytes ? sysfs::IntegerValue(*bytes) : std::nullopt;
    };
    // HP's driver names the bounds lower_bound and upper_bound.
    const auto min = number("min_value") ? number("min_value") : number("lower_bound");
    const auto max = number("max_value") ? number("max_value") : number("upper_bound");
    if (!min || !max) {
      notes.push_back("sysfs: " + device + "/" + name +
                      ": no readable min_value and max_value (or lower_bound and upper_bound); "
                      "it cannot be written");
    } else if (const auto range = sysfs::MakeIntegerRange(min, max, number("scalar_increment"))) {
      source.kind = Kind::Integer;
      source.range = *range;
      item.type = ItemType::Number;
      // For example, min 0, max 100 and step 5 give base 0, step 5 and count 21, so position 20 is
      // 100.
      item.base = range->min;
      item.step = range->step;
      item.count = range->count;
    } else {
      notes.push_back("sysfs: " + device + "/" + name +
                      ": its range does not fit a number item; it cannot be written");
    }
  }
  // A Fixed item's text is the current value as read now, at construction. Later reads report 0
  // and do not reread it.
  if (source.kind == Kind::Fixed) {
    const auto bytes = files_->Read(source.file);
    const auto current = bytes ? sysfs::SingleValue(*bytes) : std::nullopt;
    item.texts = {current                           ? sysfs::CutUtf8(*current, kMaxShownTextBytes)
                  : bytes && sysfs::IsBlank(*bytes) ? "(empty)"
                                                    : "(cannot be read)"};
  }

  // Only numbers already taken in this group count, because the group number makes ids in other
  // groups distinct. Folders arrive sorted, so a hash collision is resolved in name order.
  std::set<std::uint32_t> used;
  for (const BoardItem& other : group.items) {
    used.insert(other.id & 0xFFFFu);
  }
  std::uint32_t number = AttributeItemNumber(name);
  while (used.count(number)) {
    // Steps to the next number in 1 to 0xFFFF, wrapping 0xFFFF to 1, so 0 is never used; for
    // example, 5 becomes 6.
    number = number % 0xFFFFu + 1;
  }
  // Number items get type code 0 and every other item type code 8.
  item.id = ItemId(group.number, item.type == ItemType::Number ? kIntegerTypeCode : kStringTypeCode,
                   number);
  const auto display = ReadValue(folder / "display_name");
  // The display name is added only when it is readable and differs from the folder name. The whole
  // name is then cut to kMaxShownTextBytes.
  item.name = sysfs::CutUtf8(
      device + "/" + name + (display && *display != name ? " (" + *display + ")" : ""),
      kMaxShownTextBytes);
  sources_[item.id] = std::move(source);
  group.items.push_back(std::move(item));
}

// Returns a position rather than the file's contents. Fixed items are always 0, and a value that
// matches no position gives nullopt.
std::optional<std::uint32_t> SysfsBackend::GetValue(const BoardItem& item) {
  const auto it = sources_.find(item.id);
  if (it == sources_.end()) {
    return std::nullopt;
  }
  const Source& source = it->second;
  switch (source.kind) {
    case Kind::Fixed:
      return 0;
    case Kind::Integer: {
      const auto bytes = files_->Read(source.file);
      const auto value = bytes ? sysfs::IntegerValue(*bytes) : std::nullopt;
      // The value is nullopt when the file's number is outside the range or falls between steps.
      return value ? sysfs::PositionInRange(source.range, *value) : std::nullopt;
    }
    case Kind::Level: {
      const auto current = ReadValue(source.file);
      const auto level = current ? LevelOfProfile(*current) : std::nullopt;
      // The level check in the condition ends the loop at once when the current profile has no
      // level.
      for (std::size_t i = 0; level && i < source.levels.size(); ++i) {
        if (source.levels[i] == *level) {
          return static_cast<std::uint32_t>(i);
        }
      }
      return std::nullopt;
    }
    case Kind::Profile:
    case Kind::Enumeration:
      break;
  }
  const auto current = ReadValue(source.file);
  if (!current) {
    return std::nullopt;
  }
  for (std::size_t i = 0; i < source.texts.size(); ++i) {
    if (source.texts[i] == *current) {
      return static_cast<std::uint32_t>(i);
    }
  }
  return std::nullopt;
}

WriteResult SysfsBackend::SetValue(const BoardItem& item, std::uint32_t value) {
  const auto it = sources_.find(item.id);
  if (it == sources_.end()) {
    return WriteResult::Failed;
  }
  const Source& source = it->second;
  switch (source.kind) {
    case Kind::Fixed:
      return WriteResult::Failed;
    case Kind::Integer:
      // Positions at or past count are rejected, so ValueInRange only ever computes values up to
      // max.
      if (value >= source.range.count) {
        return WriteResult::Failed;
      }
      return WriteAndReadBack(source, std::to_string(sysfs::ValueInRange(source.range, value)));
    case Kind::Level:
    case Kind::Profile:
    case Kind::Enumeration:
      break;
  }
  if (value >= source.texts.size()) {
    return WriteResult::Failed;
  }
  return WriteAndReadBack(source, source.texts[value]);
}

WriteResult SysfsBackend::WriteAndReadBack(const Source& source, const std::string& text) {
  // A newline is appended because the kernel ends values with one. A result other than Done, such
  // as a refusal for want of rights, is passed on unchanged.
  const WriteResult written = files_->Write(source.file, text + "\n");
  if (written != WriteResult::Done) {
    return written;
  }
  const auto bytes = files_->Read(source.file);
  if (!bytes) {
    return WriteResult::Failed;
  }
  if (source.kind == Kind::Integer) {
    const auto back = sysfs::IntegerValue(*bytes);
    // Integers are compared as numbers, so a driver that reads back "05" for a written "5" still
    // counts as Done.
    return back && std::to_string(*back) == text ? WriteResult::Done : WriteResult::Failed;
  }
  return sysfs::SingleValue(*bytes) == text ? WriteResult::Done : WriteResult::Failed;
}

std::vector<ValueWatch> SysfsBackend::Watches(const BoardItem& item) const {
  const auto it = sources_.find(item.id);
  if (it == sources_.end() || it->second.kind == Kind::Fixed) {
    return {};
  }
  // The kernel signals changes of the platform profile (also those of the firmware's own hot
  // key) to pollers; firmware attributes change only through writes.
  const Kind kind = it->second.kind;
  // The flag is set only for Level and Profile items, as the comment above explains.
  return {ValueWatch{it->second.file, kind == Kind::Level || kind == Kind::Profile}};
}

}  // namespace vmacpi
