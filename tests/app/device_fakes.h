#pragma once
// Fakes for the device links: HidLink's exports and the hardware monitor's HM_GetData as
// plain C functions in a FakeModuleLoader, recording what they are asked, and the main form's
// side of the case client (LevelHost).
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/Function.h"
#include "app/Probesensor.h"
#include "platform/testing/fake_modules.h"

namespace skyramp::testing {

using Payload = std::array<std::uint8_t, 6>;

// HidLink: CmdWrite records each payload; CmdRead answers with the queued replies, one per
// call (none queued: the buffer stays as it was, as after a failed exchange); IsSupported
// answers `supported`. CmdRead can be held inside (a poll holding HidLink's lock).
class FakeHidLink {
 public:
  struct Exports {
    bool write = true;
    bool read = true;
    bool support = true;
  };

  FakeHidLink() { current_ = this; }
  ~FakeHidLink() { current_ = nullptr; }
  FakeHidLink(const FakeHidLink&) = delete;
  FakeHidLink& operator=(const FakeHidLink&) = delete;

  void Install(platform::testing::FakeModuleLoader& loader, Exports exports) {
    platform::testing::FakeModuleLoader::Exports table;
    if (exports.write) {
      table["CmdWrite"] = reinterpret_cast<void*>(&CmdWrite);
    }
    if (exports.read) {
      table["CmdRead"] = reinterpret_cast<void*>(&CmdRead);
    }
    if (exports.support) {
      table["IsSupported"] = reinterpret_cast<void*>(&IsSupported);
    }
    loader.Add(L"HidLink.dll", table);
  }
  void Install(platform::testing::FakeModuleLoader& loader) { Install(loader, Exports{}); }

  void SetSupported(std::int32_t supported) { supported_ = supported; }
  void SetWriteResult(std::uint8_t result) { write_result_ = result; }
  void QueueReply(const Payload& reply) {
    std::lock_guard lock(mutex_);
    replies_.push_back(reply);
  }

  std::vector<Payload> writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
  }
  void ClearWrites() {
    std::lock_guard lock(mutex_);
    writes_.clear();
  }
  // What CmdRead was handed, one request per call.
  std::vector<Payload> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  std::vector<std::int32_t> lengths() const {
    std::lock_guard lock(mutex_);
    return lengths_;
  }

  void CloseReadGate() {
    std::lock_guard lock(mutex_);
    gate_open_ = false;
  }
  void OpenReadGate() {
    std::lock_guard lock(mutex_);
    gate_open_ = true;
    changed_.notify_all();
  }
  // Waits until CmdRead has been called count times.
  bool WaitRequests(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10),
                             [&] { return requests_.size() >= count; });
  }
  // Waits until a CmdRead waits at the closed gate.
  bool WaitReadInside() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return inside_; });
  }

 private:
  static std::uint8_t CmdWrite(const std::uint8_t* data, std::int32_t length, std::uint8_t* reply) {
    FakeHidLink& self = *current_.load();
    std::lock_guard lock(self.mutex_);
    Payload payload{};
    for (std::int32_t i = 0; i < length && i < 6; ++i) {
      payload[i] = data[i];
    }
    self.writes_.push_back(payload);
    self.lengths_.push_back(length);
    *reply = 0;
    return self.write_result_;
  }
  static void CmdRead(std::uint8_t** buffer, std::int32_t length) {
    FakeHidLink& self = *current_.load();
    std::unique_lock lock(self.mutex_);
    Payload request{};
    for (std::int32_t i = 0; i < length && i < 6; ++i) {
      request[i] = (*buffer)[i];
    }
    self.requests_.push_back(request);
    self.inside_ = true;
    self.changed_.notify_all();
    self.changed_.wait(lock, [&] { return self.gate_open_; });
    self.inside_ = false;
    if (self.replies_.empty()) {
      return;
    }
    const Payload reply = self.replies_.front();
    self.replies_.pop_front();
    for (std::int32_t i = 0; i < length && i < 6; ++i) {
      (*buffer)[i] = reply[i];
    }
  }
  static std::int32_t IsSupported() { return current_.load()->supported_.load(); }

  static inline std::atomic<FakeHidLink*> current_{nullptr};
  std::atomic<std::int32_t> supported_{1};
  std::atomic<std::uint8_t> write_result_{1};
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Payload> writes_;
  std::vector<std::int32_t> lengths_;
  std::vector<Payload> requests_;
  std::deque<Payload> replies_;
  bool gate_open_ = true;
  bool inside_ = false;
};

// A status reply: byte 1 valid (0x01), the status byte and the failure byte.
inline Payload StatusReply(std::uint8_t status, std::uint8_t failure = 0,
                           std::uint8_t valid = 0x01) {
  return {0x01, valid, status, failure, 0x00, 0x00};
}

// The hardware monitor: HM_GetData over groups of readings set by the test. Every call is
// recorded ("count 3", "fill 3"). A fill writes each record's reading at bytes 4..7 and its
// group and index at bytes 0..3; it never writes more records than the count last answered.
class FakeSensor {
 public:
  FakeSensor() { current_ = this; }
  ~FakeSensor() { current_ = nullptr; }
  FakeSensor(const FakeSensor&) = delete;
  FakeSensor& operator=(const FakeSensor&) = delete;

  void Install(platform::testing::FakeModuleLoader& loader, std::wstring name,
               bool with_get_data = true) {
    platform::testing::FakeModuleLoader::Exports table;
    if (with_get_data) {
      table["HM_GetData"] = reinterpret_cast<void*>(&HM_GetData);
    }
    loader.Add(std::move(name), table);
  }

  void Set(std::int32_t group, std::vector<std::int32_t> readings) {
    std::lock_guard lock(mutex_);
    groups_[group] = std::move(readings);
  }
  // The first temperature (group 3, record 0), in tenths of a degree.
  void SetTemperature(std::int32_t tenths) {
    std::lock_guard lock(mutex_);
    auto& readings = groups_[kTemperatureGroup];
    if (readings.empty()) {
      readings.push_back(tenths);
    } else {
      readings.front() = tenths;
    }
  }
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  void ClearCalls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
  }
  // While the gate is closed, a fill of group 3 waits inside (a reading under way).
  void CloseGate() {
    std::lock_guard lock(mutex_);
    gate_open_ = false;
  }
  void OpenGate() {
    std::lock_guard lock(mutex_);
    gate_open_ = true;
    changed_.notify_all();
  }
  bool WaitInside() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return inside_; });
  }
  // Waits until HM_GetData has been called count times in all.
  bool WaitCalls(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return total_ >= count; });
  }

 private:
  static std::int32_t HM_GetData(std::int32_t group, void* records) {
    FakeSensor& self = *current_.load();
    std::unique_lock lock(self.mutex_);
    ++self.total_;
    self.changed_.notify_all();
    if (records && group == kTemperatureGroup) {
      self.inside_ = true;
      self.changed_.notify_all();
      self.changed_.wait(lock, [&] { return self.gate_open_; });
      self.inside_ = false;
    }
    const std::vector<std::int32_t>& readings = self.groups_[group];
    if (!records) {
      self.calls_.push_back("count " + std::to_string(group));
      self.answered_[group] = readings.size();
      return static_cast<std::int32_t>(readings.size());
    }
    self.calls_.push_back("fill " + std::to_string(group));
    auto* bytes = static_cast<std::uint8_t*>(records);
    const std::size_t count = std::min(readings.size(), self.answered_[group]);
    for (std::size_t i = 0; i < count; ++i) {
      std::uint8_t* record = bytes + i * kSensorRecordSize;
      const auto reading = static_cast<std::uint32_t>(readings[i]);
      record[0] = static_cast<std::uint8_t>(group);
      record[1] = static_cast<std::uint8_t>(i);
      for (int b = 0; b < 4; ++b) {
        record[4 + b] = static_cast<std::uint8_t>(reading >> (8 * b));
      }
    }
    return static_cast<std::int32_t>(count);
  }

  static inline std::atomic<FakeSensor*> current_{nullptr};
  mutable std::mutex mutex_;
  std::map<std::int32_t, std::vector<std::int32_t>> groups_;
  std::map<std::int32_t, std::size_t> answered_;
  std::vector<std::string> calls_;
  std::size_t total_ = 0;
  bool gate_open_ = true;
  bool inside_ = false;
  std::condition_variable changed_;
};

// The main form's side: StepLevel and RollbackLevel answer the levels the test sets and are
// recorded with the thread they ran on.
class FakeLevelHost final : public LevelHost {
 public:
  std::uint32_t StepLevel() override {
    std::lock_guard lock(mutex_);
    calls_.push_back("StepLevel");
    return step_result_;
  }
  std::uint32_t RollbackLevel() override {
    std::lock_guard lock(mutex_);
    calls_.push_back("RollbackLevel");
    return rollback_result_;
  }
  void SetStepResult(std::uint32_t level) {
    std::lock_guard lock(mutex_);
    step_result_ = level;
  }
  void SetRollbackResult(std::uint32_t level) {
    std::lock_guard lock(mutex_);
    rollback_result_ = level;
  }
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  std::uint32_t step_result_ = 1;
  std::uint32_t rollback_result_ = 0;
};

}  // namespace skyramp::testing
