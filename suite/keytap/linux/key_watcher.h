#pragma once
// Watches the key presses of the whole X display without taking them from anyone: XInput2 raw
// key events of the master devices, selected on the root window over a connection of its own,
// read by a thread of its own. Each completed combination is reported with its hot key code
// (key_codes.h) on that thread. When the display goes away, the thread ends by itself (the
// process lives on; see the platform's handling of a lost X connection) and reports nothing more.
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace keytap {

class KeyWatcher {
 public:
  using Report = std::function<void(std::uint32_t code)>;
  // Told on the thread when the display went away and the thread ends.
  using Lost = std::function<void()>;

  KeyWatcher() = default;
  ~KeyWatcher() { Stop(); }
  KeyWatcher(const KeyWatcher&) = delete;
  KeyWatcher& operator=(const KeyWatcher&) = delete;

  // Opens the display ($DISPLAY), selects the raw key events and starts the thread. False, with
  // the reason in error(), when the display or XInput 2 is missing or it already runs.
  bool Start(Report report, Lost lost = nullptr);
  // Ends the thread and closes the connection; nothing is reported afterwards.
  void Stop();

  bool running() const { return thread_.joinable(); }
  const std::string& error() const { return error_; }

 private:
  void Run();

  void* display_ = nullptr;  // Display*
  int input_opcode_ = 0;
  int stop_fd_ = -1;
  Report report_;
  Lost lost_;
  std::thread thread_;
  std::string error_;
};

}  // namespace keytap
