/*
 * Builds toasts and sends them from the notifier's own thread. Show and Run share a single pending
 * slot under mutex_, so a toast not yet taken is overwritten by the next one. Run takes the toast,
 * marks sending_, sends it without the lock and then wakes any Flush waiting. Send opens a private
 * session-bus connection through Connect when it needs one, passes the last id_ as the
 * notification to replace and stores the id the server returns. Only the sending thread touches
 * connection_, and it closes it when stopping.
 */
#include "suite/tiletoast/linux/notifier.h"

#include <gio/gio.h>

#include <memory>
#include <system_error>

#include "platform/core/text.h"
#include "platform/kernel32/debug_output.h"
#include "shared/level_slots.h"

namespace tiletoast {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
constexpr const char* kApplicationName = "Skyramp";
constexpr const char* kDesktopEntry = "skyramp";  // skyramp.desktop, see shortcut.h
// An expire timeout of -1 leaves the display time to the server.
constexpr std::int32_t kServerDefaultTimeout = -1;

// Text that GLib allocated, released when it goes.
struct GFree {
  void operator()(char* text) const { g_free(text); }
};
using TextPtr = std::unique_ptr<char, GFree>;

// Failures go only to debug output; Show's caller never learns of them.
void Report(const char* what, const GError* error) {
  const std::string line =
      std::string("TileToast: ") + what + ": " + (error ? error->message : "unknown error");
  platform::OutputDebugStringA(line.c_str());
}

}  // namespace

// For level 3 and name L"Turbo", the summary is "Turbo" and the body "Performance level 3". For an
// empty name, the summary is "Performance level 3" and the body is empty.
Toast MakeToast(std::int32_t level, const std::wstring& name,
                const std::filesystem::path& picture_folder) {
  // The name is what a user knows the level by; the number is the one every tool shows.
  Toast toast;
  const std::string number = "Performance level " + std::to_string(level);
  toast.summary = platform::WideToUtf8(name);
  toast.body = number;
  if (toast.summary.empty()) {
    toast.summary = number;
    toast.body.clear();
  }
  if (const skyramp::LevelSlot* slot = skyramp::FindLevelSlot(level)) {
    const std::filesystem::path picture = picture_folder / slot->picture_file;
    std::error_code error;
    // The error_code overload keeps a missing or unreadable picture from throwing; the toast
    // simply has no image.
    if (std::filesystem::is_regular_file(picture, error)) {
      // g_filename_to_uri returns null for a relative path, and image then stays empty.
      if (const TextPtr uri(g_filename_to_uri(picture.c_str(), nullptr, nullptr)); uri) {
        toast.image = uri.get();
      }
    }
  }
  return toast;
}

// thread_ is the last member, so Run starts only after the mutex, flags and slot are initialised.
Notifier::Notifier() : thread_([this] { Run(); }) {}

// stopping_ is set under the lock, so Run cannot miss it between testing its predicate and
// waiting. join waits for a Send already under way, which takes at most kCallLimit per call.
Notifier::~Notifier() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void Notifier::Show(Toast toast) {
  {
    std::lock_guard lock(mutex_);
    pending_ = std::move(toast);
  }
  changed_.notify_all();
}

// The predicate is tested under the lock, and Run notifies after every send, so true means nothing
// is queued and nothing is on its way.
bool Notifier::Flush(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [this] { return !pending_ && !sending_; });
}

std::uint32_t Notifier::CurrentId() {
  std::lock_guard lock(mutex_);
  return id_;
}

void Notifier::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // When stopping and a pending toast coincide, stopping wins and the toast is dropped.
    changed_.wait(lock, [this] { return stopping_ || pending_; });
    if (stopping_) {
      break;
    }
    const Toast toast = std::move(*pending_);
    pending_.reset();
    sending_ = true;
    // Send runs without the lock, so Show and Flush never wait on the bus.
    lock.unlock();
    Send(toast);
    lock.lock();
    sending_ = false;
    changed_.notify_all();
  }
  // The lock is released first, because only this thread uses connection_.
  lock.unlock();
  if (connection_) {
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
    connection_ = nullptr;
  }
}

// A connection of the notifier's own to the session bus (not GLib's shared one, which would end
// the process when the bus goes away).
bool Notifier::Connect() {
  // A connection the bus has closed is dropped here and a new one is made.
  if (connection_ && !g_dbus_connection_is_closed(connection_)) {
    return true;
  }
  if (connection_) {
    g_object_unref(connection_);
    connection_ = nullptr;
    std::lock_guard lock(mutex_);
    id_ = 0;  // a new bus, perhaps a new server: nothing to replace
  }
  GError* error = nullptr;
  // The session bus address is resolved here and a connection is made to it directly, not through
  // g_bus_get.
  const TextPtr address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  if (!address) {
    Report("no session bus", error);
    g_clear_error(&error);
    return false;
  }
  // These flags authenticate as a client and register with the bus, which is needed before calling
  // a named service.
  connection_ = g_dbus_connection_new_for_address_sync(
      address.get(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (!connection_) {
    Report("cannot reach the session bus", error);
    g_clear_error(&error);
    return false;
  }
  return true;
}

void Notifier::Send(const Toast& toast) {
  if (!Connect()) {
    return;
  }
  // A replaces id of 0 asks the server for a new notification.
  std::uint32_t replaces = 0;
  {
    std::lock_guard lock(mutex_);
    replaces = id_;
  }
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(kDesktopEntry));
  g_variant_builder_add(&hints, "{sv}", "transient", g_variant_new_boolean(TRUE));
  if (!toast.image.empty()) {
    g_variant_builder_add(&hints, "{sv}", "image-path", g_variant_new_string(toast.image.c_str()));
  }
  // Notify takes the application name, replaces id, icon (empty), summary, body, actions (empty),
  // hints and timeout. The floating variant is consumed by the call.
  GVariant* arguments =
      g_variant_new("(susssasa{sv}i)", kApplicationName, replaces, "", toast.summary.c_str(),
                    toast.body.c_str(), &actions, &hints, kServerDefaultTimeout);
  GError* error = nullptr;
  // This blocks for at most kCallLimit (2000 ms).
  GVariant* reply = g_dbus_connection_call_sync(
      connection_, kService, kPath, kInterface, "Notify", arguments, G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, static_cast<gint>(kCallLimit.count()), nullptr, &error);
  // On failure id_ is kept, so the next toast still tries to replace the last one shown.
  if (!reply) {
    Report("the notification was not shown", error);
    g_clear_error(&error);
    return;
  }
  std::uint32_t id = 0;
  g_variant_get(reply, "(u)", &id);
  g_variant_unref(reply);
  std::lock_guard lock(mutex_);
  id_ = id;
}

}  // namespace tiletoast
