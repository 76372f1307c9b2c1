#pragma once
// The toasts of TileToast: desktop notifications of the freedesktop.org standard, sent over
// the session bus with GLib's GDBus (org.freedesktop.Notifications.Notify).
//
// One notification stands for the level: every toast replaces the one before it (the Notify
// call carries the previous notification's id), so quick level changes never pile up. The
// caller, the program's user interface thread, never waits on the bus: Show hands the toast to
// a thread of the notifier, which sends it with a time limit; a toast asked for while another
// is on its way takes the place of any that has not been sent yet, so only the newest waits.
//
// What a toast says: the summary is the level's name (plain text, as the standard reads a
// summary), the body "Performance level N" with N the number every tool shows for the level
// (without a name the summary is that line and the body is empty); the application name
// "Skyramp", the desktop entry
// "skyramp" (installed by CreateShortcut) and, where it exists, the level's picture from the
// program's Resource folder as its image. The notification is transient (kept out of the
// server's history) and stays for the server's default time.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

struct _GDBusConnection;

namespace tiletoast {

struct Toast {
  std::string summary;  // UTF-8
  std::string body;     // UTF-8 markup
  std::string image;    // a file:// address, or empty
};

// The toast for a level and its name (wide text). picture_folder is the folder of the level
// pictures, whose file names the level slots give (shared/level_slots.h); a level without a
// slot, or a picture that does not exist, has no image.
Toast MakeToast(std::int32_t level, const std::wstring& name,
                const std::filesystem::path& picture_folder);

class Notifier {
 public:
  // Notify calls wait at most this long for the server's answer.
  static constexpr std::chrono::milliseconds kCallLimit{2000};

  Notifier();
  // Ends the sending thread; a toast not sent yet is dropped.
  ~Notifier();
  Notifier(const Notifier&) = delete;
  Notifier& operator=(const Notifier&) = delete;

  // Queues the toast and returns at once.
  void Show(Toast toast);
  // Waits until every toast asked for so far has been sent or has failed; false when limit
  // passed first.
  bool Flush(std::chrono::milliseconds limit);
  // The id the server gave the last notification (0 before one was shown, and again after the
  // bus went away).
  std::uint32_t CurrentId();

 private:
  void Run();
  void Send(const Toast& toast);
  bool Connect();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<Toast> pending_;
  bool sending_ = false;
  bool stopping_ = false;
  std::uint32_t id_ = 0;
  _GDBusConnection* connection_ = nullptr;  // the sending thread's own
  std::thread thread_;
};

}  // namespace tiletoast
