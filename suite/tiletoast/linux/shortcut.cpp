#include "suite/tiletoast/linux/shortcut.h"

#include <cstdlib>
#include <system_error>

#include "platform/kernel32/small_files.h"

namespace tiletoast {
namespace {

// The program path as one argument of the Exec key: in double quotes, with '"', '`', '$' and
// '\' escaped by a backslash, '%' doubled, and then the backslashes of that text escaped again,
// as the desktop entry format reads string values.
std::string ExecArgument(const std::string& path) {
  std::string quoted = "\"";
  for (const char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') {
      quoted += '\\';
    }
    if (c == '%') {
      quoted += '%';
    }
    quoted += c;
  }
  quoted += '"';
  std::string value;
  for (const char c : quoted) {
    if (c == '\\') {
      value += '\\';
    }
    value += c;
  }
  return value;
}

}  // namespace

std::optional<std::filesystem::path> ApplicationsFolder() {
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') {
    return std::filesystem::path(data) / "applications";
  }
  if (const char* home = std::getenv("HOME"); home && *home == '/') {
    return std::filesystem::path(home) / ".local" / "share" / "applications";
  }
  return std::nullopt;
}

std::string DesktopEntry(const std::filesystem::path& program) {
  // Line breaks cannot stand in a value; a path with one is not named.
  std::string path = program.string();
  const bool plain = path.find_first_of("\r\n") == std::string::npos;
  std::string entry =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Skyramp\n"
      "Comment=Switches the board's performance level with one touch\n";
  if (plain) {
    entry += "Exec=" + ExecArgument(path) + "\n";
  }
  entry += "NoDisplay=true\n";
  return entry;
}

bool InstallDesktopEntry(const std::filesystem::path& folder,
                         const std::filesystem::path& program) {
  // An entry larger than this is no entry of ours.
  constexpr std::uintmax_t kMaxEntryBytes = 64 * 1024;
  const std::string entry = DesktopEntry(program);
  const std::filesystem::path file = folder / kDesktopEntryName;
  const platform::SmallFileRead existing = platform::ReadSmallFile(file, kMaxEntryBytes);
  if (existing.bytes == entry) {
    return true;
  }
  // What cannot be read whole (too large, unreadable, no file) is left as it is.
  if (!existing.bytes && !existing.missing) {
    return false;
  }
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  // Replaced as a whole, keeping the mode of the entry it replaces, never through a link.
  return platform::WriteFileAtomically(file, entry);
}

}  // namespace tiletoast
