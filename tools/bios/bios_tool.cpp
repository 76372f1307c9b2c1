/*
 * Implements the BIOS item command-line tool. Tool::Run checks the whole command line first and
 * opens the ACPI channel only once the arguments are valid, so a wrong command line never touches
 * the channel. After that it does one of three things: it walks groups with a GroupItemWalker to
 * list their items, it reads one value with get_item, or it writes one with set_item and then
 * reads it back. Current values always come from the channel's get_item, while position texts come
 * from the items the walker creates, and names come from the optional item_name function. Problems
 * go to err with an exit code from bios_tool.h.
 */
#include "tools/bios/bios_tool.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <optional>
#include <string_view>

#include "biositems/group_item_walker.h"
#include "platform/core/text.h"
#include "shared/cli/standard_options.h"

namespace tools {
namespace {

// Each item lists at most this many positions; any beyond them are summarised as a count followed
// by the last position.
constexpr std::uint32_t kShownPositions = 32;

constexpr std::string_view kUsage =
    "Usage: skyramp-bios COMMAND\n"
    "Lists the BIOS items of the board behind the ACPI channel (vmacpi.dll) and reads and\n"
    "writes their values.\n"
    "\n"
    "Commands:\n"
    "  list [GROUP...]   the groups (all of 0-255 when none is named) with their items: id,\n"
    "                    type, positions with their texts, current value\n"
    "  get ID            the item's current value and its text\n"
    "  set ID VALUE      gives the item a new value (one of its positions) and shows it\n"
    "  -h, --help        show this text and exit\n"
    "  -V, --version     show the version and exit\n"
    "\n"
    "ID is hexadecimal (0x0F080001 or 0F080001); VALUE and GROUP are decimal or 0x-hex.\n"
    "Exit status: 0 done, 1 the channel or the item refused, 2 wrong command line,\n"
    "3 the write needs more rights (root, or the README's recipe for the platform profile).\n";

// Eight upper-case hex digits after "0x", for example 0x0F080001; the 16-byte buffer holds those
// 10 characters plus the terminator.
std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
  return text;
}

std::string Utf8(const std::wstring& text) {
  return platform::WideToUtf8(text);
}

// A "0x"/"0X" prefix overrides the given base with 16, so "0x10" is 16 even with base 10. A bare
// "0x" is not stripped: from_chars stops at the 'x', and the end check rejects it. Empty text, a
// sign, trailing characters and values above 32 bits all give nullopt.
std::optional<std::uint32_t> ParseUnsigned(std::string_view text, int base) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// Only the boolean and string type codes have names of their own; every other type code is listed
// as "number".
std::string_view TypeName(std::uint32_t id) {
  switch (biositems::TypeCodeOf(id)) {
    case biositems::kBooleanTypeCode:
      return "boolean";
    case biositems::kStringTypeCode:
      return "string";
    default:
      return "number";
  }
}

class Tool {
 public:
  // The AcpiOperations are copied into acpi_, but the two streams are kept by reference and must
  // outlive the Tool.
  Tool(const biositems::AcpiOperations& acpi, VmAcpiItemNameFn item_name, std::ostream& out,
       std::ostream& err)
      : acpi_(acpi), item_name_(item_name), out_(out), err_(err) {}

  // The checks run in a fixed order: a missing command, then the shared -h/-V options, then any
  // other option-like word, then the commands. "list" validates every group (0 to 255) before the
  // channel is opened. "get" and "set" need exactly their argument count, and ID is parsed as hex,
  // so "0F080001" and "0x0F080001" give the same id.
  int Run(const std::vector<std::string>& args) {
    if (args.empty()) {
      return Usage("a command is missing");
    }
    if (const auto answered = cli::AnswerStandardOption("skyramp-bios", kUsage, args, out_)) {
      return *answered;
    }
    const std::string& command = args[0];
    if (cli::LooksLikeOption(command)) {
      return Usage("unknown option '" + command + "'");
    }
    if (command == "help") {
      out_ << kUsage;
      return kExitOk;
    }
    if (command == "list") {
      std::vector<std::uint32_t> groups;
      for (std::size_t i = 1; i < args.size(); ++i) {
        const auto group = ParseUnsigned(args[i], 10);
        if (!group || *group > 255) {
          return Usage("\"" + args[i] + "\" is not a group number from 0 to 255");
        }
        groups.push_back(*group);
      }
      return OpenChannel() ? List(groups) : kExitFailed;
    }
    if (command == "get" || command == "set") {
      // The count includes the command itself: "get ID" is 2 words and "set ID VALUE" is 3.
      const std::size_t wanted = command == "get" ? 2 : 3;
      if (args.size() != wanted) {
        return Usage("\"" + command + "\" takes " + (wanted == 2 ? "ID" : "ID VALUE"));
      }
      const auto id = ParseUnsigned(args[1], 16);
      if (!id) {
        return Usage("\"" + args[1] + "\" is not an item id (hexadecimal)");
      }
      std::optional<std::uint32_t> value;
      if (wanted == 3) {
        value = ParseUnsigned(args[2], 10);
        if (!value) {
          return Usage("\"" + args[2] + "\" is not a value (a number from 0)");
        }
      }
      if (!OpenChannel()) {
        return kExitFailed;
      }
      // value is present only for "set", because only the three-word form parses one.
      return value ? Set(*id, *value) : Get(*id);
    }
    return Usage("unknown command \"" + command + "\"");
  }

 private:
  // Prints the problem, a blank line and the whole usage text to err, and returns exit status 2.
  int Usage(const std::string& problem) {
    err_ << "skyramp-bios: " << problem << "\n\n" << kUsage;
    return kExitUsage;
  }

  // init must return exactly 1. Any other result is printed with its number and makes the caller
  // return exit status 1.
  bool OpenChannel() {
    const std::uint32_t result = acpi_.init();
    if (result != 1) {
      err_ << "skyramp-bios: the ACPI channel is not ready (AcpiInit returned " << result << ")\n";
      return false;
    }
    return true;
  }

  // groups is taken by value so the list-all case can fill it with 0 to 255. Unreadable groups are
  // skipped silently in that case. A named group that cannot be read is reported and sets status
  // 1, but the loop still goes on to the remaining groups.
  int List(std::vector<std::uint32_t> groups) {
    const bool all = groups.empty();
    if (all) {
      for (std::uint32_t group = 0; group <= 255; ++group) {
        groups.push_back(group);
      }
    }
    int status = kExitOk;
    bool any = false;
    biositems::GroupItemWalker walker(acpi_);
    for (const std::uint32_t group : groups) {
      if (!walker.Open(group)) {
        if (!all) {
          err_ << "skyramp-bios: group " << group << " cannot be read\n";
          status = kExitFailed;
        }
        continue;
      }
      any = true;
      out_ << "Group " << group << "\n";
      if (walker.AtEnd()) {
        out_ << "  (no items)\n";
      }
      for (; !walker.AtEnd(); walker.Next()) {
        ListItem(*walker.CreateItem());
      }
      // Each opened group is closed before the walker opens the next one.
      walker.Close();
    }
    // "no groups" is printed only when none of the 256 groups could be opened.
    if (all && !any) {
      out_ << "The board has no groups.\n";
    }
    return status;
  }

  // Each item gets a header line (id, type name left-aligned in 7 columns, optional name, current
  // value), then its positions. Bit 0 of get_item's result tells whether the value could be read.
  void ListItem(const biositems::BiosItemW& item) {
    const std::uint32_t id = item.GetId();
    out_ << "  " << Hex(id) << "  " << std::left << std::setw(7) << TypeName(id) << std::right
         << "  ";
    if (const std::string name = ItemName(id); !name.empty()) {
      out_ << name << ": ";
    }
    out_ << "value ";
    if (std::uint32_t value = 0; acpi_.get_item(id, &value) & 1) {
      out_ << value << ValueText(item, value);
    } else {
      out_ << "(cannot be read)";
    }
    if (item.IsFlagBit30Set()) {
      out_ << "  [flag bit 30: not for Skyramp]";
    }
    out_ << "\n";
    const std::uint32_t count = item.GetIndexCount();
    const std::uint32_t shown = count < kShownPositions ? count : kShownPositions;
    // The column width is the number of digits in the highest position. For example, count 100
    // gives "99", which is width 2, and count 0 is treated as "0", which is width 1.
    const int width = static_cast<int>(std::to_string(count == 0 ? 0 : count - 1).size());
    for (std::uint32_t position = 0; position < shown; ++position) {
      out_ << "      " << std::setw(width) << position << "  " << Utf8(item.IndexToString(position))
           << "\n";
    }
    // With 40 positions, 0 to 31 are shown, then "... 7 more, up to", then position 39. The 7 are
    // the skipped positions 32 to 38.
    if (count > shown) {
      out_ << "      ... " << count - shown - 1 << " more, up to\n"
           << "      " << count - 1 << "  " << Utf8(item.IndexToString(count - 1)) << "\n";
    }
  }

  // The item's name from the channel, empty when it has none.
  std::string ItemName(std::uint32_t id) const {
    // capacity goes in as the buffer size and comes back as the length used. The call must return
    // 1 with a capacity from 1 to 512, and strnlen cuts the name at its first NUL inside that
    // length.
    if (!item_name_) {
      return {};
    }
    char name[512];
    std::uint32_t capacity = sizeof name;
    if (item_name_(id, name, &capacity) != 1 || capacity == 0 || capacity > sizeof name) {
      return {};
    }
    return std::string(name, strnlen(name, capacity));
  }

  // The polkit action that the power-profile service behind the item asks for: the service's
  // bus name (the channel names the item "ActiveProfile (<bus name>)") with
  // ".switch-profile". Newer services ask under org.freedesktop.UPower.PowerProfiles, older
  // ones under net.hadess.PowerProfiles; without a service behind the item, both.
  std::string SwitchProfileAction(std::uint32_t id) const {
    // The first bus name found in parentheses in the item's name decides the action. When neither
    // is found, the text names both actions.
    const std::string name = ItemName(id);
    for (const char* bus_name :
         {"org.freedesktop.UPower.PowerProfiles", "net.hadess.PowerProfiles"}) {
      if (name.find(std::string("(") + bus_name + ")") != std::string::npos) {
        return std::string(bus_name) + ".switch-profile";
      }
    }
    return "org.freedesktop.UPower.PowerProfiles.switch-profile, or\n"
           "net.hadess.PowerProfiles.switch-profile for older services";
  }

  // " (text)" for a value that is one of the item's positions.
  static std::string ValueText(const biositems::BiosItemW& item, std::uint32_t value) {
    // A boolean with value 0 or 1 is shown as off/on without looking at its positions. Any other
    // value gets a text only when it is a valid position index.
    if (biositems::TypeCodeOf(item.GetId()) == biositems::kBooleanTypeCode && value <= 1) {
      return value ? " (on)" : " (off)";
    }
    if (value >= item.GetIndexCount()) {
      return {};
    }
    return " (" + Utf8(item.IndexToString(value)) + ")";
  }

  // The item of the id as the group walk finds it: the first entry without flag bit 30, or
  // else the first entry.
  std::unique_ptr<biositems::BiosItemW> FindItem(std::uint32_t id) {
    // The group is the id's top byte: 0x0F080001 is looked up in group 15. An entry without flag
    // bit 30 is returned at once, and the first flagged match is kept as the fallback.
    biositems::GroupItemWalker walker(acpi_);
    std::unique_ptr<biositems::BiosItemW> found;
    if (!walker.Open(id >> 24)) {
      return found;
    }
    for (; !walker.AtEnd(); walker.Next()) {
      if (walker.CurrentId() != id) {
        continue;
      }
      auto item = walker.CreateItem();
      if (!item->IsFlagBit30Set()) {
        return item;
      }
      if (!found) {
        found = std::move(item);
      }
    }
    return found;
  }

  // The value is read first and decides success. FindItem only supplies the text, so an id the
  // walk does not find still prints its number.
  int Get(std::uint32_t id) {
    std::uint32_t value = 0;
    if ((acpi_.get_item(id, &value) & 1) == 0) {
      err_ << "skyramp-bios: item " << Hex(id)
           << " cannot be read (an unknown id, or a current value that is\n"
              "none of its positions)\n";
      return kExitFailed;
    }
    const auto item = FindItem(id);
    out_ << Hex(id) << " = " << value << (item ? ValueText(*item, value) : std::string()) << "\n";
    return kExitOk;
  }

  // ACPI_SET_DENIED is checked before bit 0 because it has its own exit status, 3. On success the
  // value is read back through Get, so the printed value is what the channel now reports.
  int Set(std::uint32_t id, std::uint32_t value) {
    const std::uint32_t result = acpi_.set_item(id, value, ACPI_SET_KEEP);
    if (result == ACPI_SET_DENIED) {
      err_ << "skyramp-bios: writing item " << Hex(id)
           << " needs more rights (permission denied); nothing was changed.\n"
              "With the power-profile service, polkit decides who may switch profiles\n"
              "("
           << SwitchProfileAction(id)
           << "; a user of the active desktop session\n"
              "may). With sysfs, run skyramp-bios as root, or let your user switch the platform\n"
              "profile as the README describes in \"Switching profiles without root\".\n";
      return kExitDenied;
    }
    if ((result & 1) == 0) {
      err_ << "skyramp-bios: item " << Hex(id) << " did not take the value " << value
           << " (unknown id, not one of its positions, an item that cannot be written, or the\n"
              "firmware refused it); nothing was changed\n";
      return kExitFailed;
    }
    return Get(id);
  }

  biositems::AcpiOperations acpi_;
  VmAcpiItemNameFn item_name_;
  std::ostream& out_;
  std::ostream& err_;
};

}  // namespace

int RunBiosTool(const std::vector<std::string>& args, const biositems::AcpiOperations& acpi,
                std::ostream& out, std::ostream& err, VmAcpiItemNameFn item_name) {
  // A new Tool is made for each call, so no state carries over between runs.
  return Tool(acpi, item_name, out, err).Run(args);
}

}  // namespace tools
