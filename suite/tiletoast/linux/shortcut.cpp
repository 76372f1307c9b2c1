#include "suite/tiletoast/linux/shortcut.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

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

std::optional<std::string> ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
    if (wrote < 0) {
      return false;
    }
    done += static_cast<std::size_t>(wrote);
  }
  return true;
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
  const std::string entry = DesktopEntry(program);
  const std::filesystem::path file = folder / kDesktopEntryName;
  if (ReadFile(file) == entry) {
    return true;
  }
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  const std::filesystem::path temporary = folder / (std::string(kDesktopEntryName) + ".new");
  const int fd =
      open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    return false;
  }
  const bool written = WriteAll(fd, entry) && fsync(fd) == 0;
  if (close(fd) != 0 || !written || std::rename(temporary.c_str(), file.c_str()) != 0) {
    std::filesystem::remove(temporary, error);
    return false;
  }
  return true;
}

}  // namespace tiletoast
