#pragma once
// The in-process HID transport: a bus of simulated devices that tests install as the HID
// service (ScopedService<platform::HidService>) and the casesim process serves on its socket.
// Device paths are "casesim:0", "casesim:1", ... in the order the devices were added. It keeps
// one log of every operation on every device, in the order they happened, with the thread
// that made it.
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "suite/casesim/case_controller.h"

namespace casesim {

struct HidEvent {
  enum class Kind { Enumerate, Open, OpenFailed, Close, Attributes, SetFeature, GetFeature, Flush };
  Kind kind;
  int device;            // index; -1 for Enumerate
  FeatureReport report;  // SetFeature: as sent; GetFeature: as answered
  bool done;             // the operation succeeded
  std::thread::id thread;
};

class SimulatedHid final : public platform::HidService {
 public:
  SimulatedHid() = default;
  SimulatedHid(const SimulatedHid&) = delete;
  SimulatedHid& operator=(const SimulatedHid&) = delete;

  // Adds a device; add them all before the bus is used. The reference lives as long as the bus.
  CaseController& Add(ControllerIdentity identity = {});
  CaseController& controller(std::size_t index);
  std::size_t size() const;
  static std::wstring PathOf(std::size_t index);

  // Lists the devices that are plugged in.
  std::vector<std::wstring> EnumerateInterfaces() override;
  // Fails for unknown paths and unplugged devices.
  std::unique_ptr<platform::HidDevice> Open(std::wstring_view path) override;

  std::vector<HidEvent> Events() const;
  void ClearEvents();
  // Let other threads run inside every device operation, so that a missing lock in a caller
  // shows up as interleaved exchanges.
  void set_yield_inside_operations(bool yield);
  // Keep no log (benchmarks).
  void set_logging(bool logging);

  void Record(HidEvent::Kind kind, int device, const FeatureReport& report, bool done);

 private:
  mutable std::mutex mutex_;
  std::deque<CaseController> controllers_;  // stable addresses
  std::vector<HidEvent> events_;
  bool yield_ = false;
  bool logging_ = true;
};

}  // namespace casesim
