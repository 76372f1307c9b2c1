#pragma once
// A notification server for tests: owns org.freedesktop.Notifications on the session bus of
// DBUS_SESSION_BUS_ADDRESS and records every Notify call. It answers with a new id, or with the
// id to replace, as servers do. It runs on a thread of its own.
#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tiletoast_test {

struct NotifyCall {
  std::string application;
  std::uint32_t replaces = 0;
  std::string icon;
  std::string summary;
  std::string body;
  std::vector<std::string> actions;
  std::map<std::string, std::string> hints;  // printed values ("'skyramp'", "true")
  std::int32_t timeout = 0;
  std::uint32_t answered = 0;  // the id the server gave
};

class NotificationServer {
 public:
  NotificationServer() = default;
  ~NotificationServer() { Stop(); }
  NotificationServer(const NotificationServer&) = delete;
  NotificationServer& operator=(const NotificationServer&) = delete;

  // False when the bus cannot be reached or the name is taken.
  bool Start();
  void Stop();

  // While held, a Notify call is recorded at once but answered only on release: a busy server.
  void HoldReplies(bool hold) {
    {
      std::lock_guard lock(mutex_);
      held_ = hold;
    }
    changed_.notify_all();
  }
  std::vector<NotifyCall> Calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // Waits until at least count calls arrived; false when limit passed first.
  bool WaitForCalls(std::size_t count, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return calls_.size() >= count; });
  }

 private:
  void Run();
  static void OnMethodCall(GDBusConnection*, const char*, const char*, const char*,
                           const char* method, GVariant* parameters,
                           GDBusMethodInvocation* invocation, gpointer self);
  void Notify(GVariant* parameters, GDBusMethodInvocation* invocation);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<NotifyCall> calls_;
  bool held_ = false;
  std::uint32_t next_id_ = 0;
  enum class State { kStarting, kServing, kFailed } state_ = State::kStarting;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
};

}  // namespace tiletoast_test
