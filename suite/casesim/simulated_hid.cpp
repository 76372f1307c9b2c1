/*
 * Simulates a HID bus of CaseController objects, each reachable by the path "casesim:N", with a
 * mutex-guarded event log. EnumerateInterfaces lists the paths of plugged controllers. Open parses
 * a path and hands back a SimulatedDevice, which forwards attributes, feature reports and flushes
 * to its controller and records each call and its result on the bus. Record can also yield the
 * thread after logging, which can be switched on to vary how threads interleave inside operations.
 */
#include "suite/casesim/simulated_hid.h"

#include <charconv>

#include "platform/core/text.h"

namespace casesim {
namespace {

constexpr std::wstring_view kPathPrefix = L"casesim:";

// The index of a path "casesim:N", or -1.
int IndexOf(std::wstring_view path, std::size_t count) {
  if (!path.starts_with(kPathPrefix)) {
    return -1;
  }
  // Only the text after the prefix is parsed as the index.
  const std::string digits = platform::WideToUtf8(path.substr(kPathPrefix.size()));
  std::size_t index = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
  // The whole rest must be an unsigned decimal below count. With two controllers, "casesim:1"
  // gives 1 and "casesim:01" also gives 1, while "casesim:2", "casesim:1x" and "casesim:" give -1.
  if (error != std::errc() || end != digits.data() + digits.size() || digits.empty() ||
      index >= count) {
    return -1;
  }
  return static_cast<int>(index);
}

class SimulatedDevice final : public platform::HidDevice {
 public:
  SimulatedDevice(SimulatedHid& bus, CaseController& controller, int index)
      : bus_(bus), controller_(controller), index_(index) {}
  // Destroying the device is how it is closed, and that is recorded as a Close event with done
  // true.
  ~SimulatedDevice() override { bus_.Record(HidEvent::Kind::Close, index_, {}, true); }
  SimulatedDevice(const SimulatedDevice&) = delete;
  SimulatedDevice& operator=(const SimulatedDevice&) = delete;

  std::optional<platform::HidAttributes> Attributes() override {
    const bool plugged = controller_.Plugged();
    bus_.Record(HidEvent::Kind::Attributes, index_, {}, plugged);
    // An unplugged controller yields no attributes, but the call is still recorded, with done
    // false.
    return plugged ? std::optional(controller_.Attributes()) : std::nullopt;
  }
  bool SetFeature(const FeatureReport& report) override {
    const bool done = controller_.SetFeature(report);
    bus_.Record(HidEvent::Kind::SetFeature, index_, report, done);
    return done;
  }
  bool GetFeature(FeatureReport& report) override {
    const bool done = controller_.GetFeature(report);
    // A failed read is logged with an empty report rather than whatever the buffer held.
    bus_.Record(HidEvent::Kind::GetFeature, index_, done ? report : FeatureReport{}, done);
    return done;
  }
  bool FlushQueue() override {
    const bool done = controller_.Flush();
    bus_.Record(HidEvent::Kind::Flush, index_, {}, done);
    return done;
  }

 private:
  SimulatedHid& bus_;
  CaseController& controller_;
  int index_;
};

}  // namespace

CaseController& SimulatedHid::Add(ControllerIdentity identity) {
  std::lock_guard lock(mutex_);
  // Locked so that a controller can be added while other threads use the bus.
  return controllers_.emplace_back(identity);
}

CaseController& SimulatedHid::controller(std::size_t index) {
  std::lock_guard lock(mutex_);
  // at throws std::out_of_range for an index past the end.
  return controllers_.at(index);
}

std::size_t SimulatedHid::size() const {
  std::lock_guard lock(mutex_);
  return controllers_.size();
}

std::wstring SimulatedHid::PathOf(std::size_t index) {
  return std::wstring(kPathPrefix) + std::to_wstring(index);
}

std::vector<std::wstring> SimulatedHid::EnumerateInterfaces() {
  std::vector<std::wstring> paths;
  // The count is taken once; each controller lookup then locks on its own.
  const std::size_t count = size();
  for (std::size_t i = 0; i < count; ++i) {
    if (controller(i).Plugged()) {
      paths.push_back(PathOf(i));
    }
  }
  // Enumeration names no device, so it is recorded with device -1.
  Record(HidEvent::Kind::Enumerate, -1, {}, true);
  return paths;
}

std::unique_ptr<platform::HidDevice> SimulatedHid::Open(std::wstring_view path) {
  const int index = IndexOf(path, size());
  if (index < 0 || !controller(static_cast<std::size_t>(index)).Plugged()) {
    // A bad or out-of-range path is recorded with device -1; a known but unplugged one is recorded
    // with its index.
    Record(HidEvent::Kind::OpenFailed, index, {}, false);
    return nullptr;
  }
  Record(HidEvent::Kind::Open, index, {}, true);
  return std::make_unique<SimulatedDevice>(*this, controller(static_cast<std::size_t>(index)),
                                           index);
}

// The logging flag and the yield flag are read under the lock, and the yield happens after the
// lock is released, so other threads can take the lock during the yield.
void SimulatedHid::Record(HidEvent::Kind kind, int device, const FeatureReport& report, bool done) {
  bool yield;
  {
    std::lock_guard lock(mutex_);
    if (logging_) {
      events_.push_back({kind, device, report, done, std::this_thread::get_id()});
    }
    yield = yield_;
  }
  if (yield) {
    std::this_thread::yield();
  }
}

std::vector<HidEvent> SimulatedHid::Events() const {
  std::lock_guard lock(mutex_);
  // The log is returned as a copy taken under the lock, so callers can read it while operations go
  // on.
  return events_;
}

void SimulatedHid::ClearEvents() {
  std::lock_guard lock(mutex_);
  events_.clear();
}

void SimulatedHid::set_yield_inside_operations(bool yield) {
  std::lock_guard lock(mutex_);
  yield_ = yield;
}

void SimulatedHid::set_logging(bool logging) {
  std::lock_guard lock(mutex_);
  logging_ = logging;
}

}  // namespace casesim
