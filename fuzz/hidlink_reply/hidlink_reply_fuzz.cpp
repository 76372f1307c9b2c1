// HidLink against a device whose every answer comes from the fuzz input: which interfaces
// exist, their attributes, whether each set-feature and get-feature succeeds, and the 8 bytes
// of each reply. Whatever the device does, HidLink never reads or writes outside the caller's
// buffers (AddressSanitizer watches exact-size heap buffers), leaves the result byte alone when
// CmdWrite fails, and leaves the query buffer untouched unless a get-feature answered.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "hidlink/hid_link.h"
#include "platform/core/service.h"
#include "platform/testing/fake_clock.h"
#include "platform/testing/recording_message_box.h"

namespace {

using platform::BYTE;
using platform::FeatureReport;

class Script {
 public:
  explicit Script(std::span<const BYTE> bytes) : bytes_(bytes) {}
  BYTE Next() { return at_ < bytes_.size() ? bytes_[at_++] : 0; }
  bool Flag() { return (Next() & 1) != 0; }
  bool Empty() const { return at_ >= bytes_.size(); }

 private:
  std::span<const BYTE> bytes_;
  std::size_t at_ = 0;
};

class ScriptedDevice final : public platform::HidDevice {
 public:
  ScriptedDevice(Script& script, int& answers) : script_(script), answers_(answers) {}
  std::optional<platform::HidAttributes> Attributes() override {
    const BYTE mode = script_.Next();
    if ((mode & 3) == 0) {
      return std::nullopt;
    }
    if ((mode & 3) == 1) {
      return platform::HidAttributes{0x1770, 0xFF00, 0};
    }
    return platform::HidAttributes{
        static_cast<platform::WORD>(script_.Next() | script_.Next() << 8),
        static_cast<platform::WORD>(script_.Next() | script_.Next() << 8), 0};
  }
  bool SetFeature(const FeatureReport&) override { return script_.Flag(); }
  bool GetFeature(FeatureReport& report) override {
    const BYTE mode = script_.Next();
    if ((mode & 1) == 0) {
      return false;
    }
    for (BYTE& b : report) {
      b = script_.Next();
    }
    if ((mode & 2) != 0) {  // a faithful identification, so discovery can succeed
      const BYTE identification[5] = {'U', 'F', '1', '.', '0'};
      std::copy_n(identification, 5, report.begin() + 2);
    }
    ++answers_;
    return true;
  }
  bool FlushQueue() override { return script_.Flag(); }

 private:
  Script& script_;
  int& answers_;
};

class ScriptedHid final : public platform::HidService {
 public:
  explicit ScriptedHid(Script& script) : script_(script) {}
  std::vector<std::wstring> EnumerateInterfaces() override {
    std::vector<std::wstring> paths;
    for (int i = script_.Next() % 4; i > 0; --i) {
      paths.push_back(L"scripted:" + std::to_wstring(i));
    }
    return paths;
  }
  std::unique_ptr<platform::HidDevice> Open(std::wstring_view) override {
    if ((script_.Next() & 7) == 0) {
      return nullptr;
    }
    return std::make_unique<ScriptedDevice>(script_, answers);
  }
  int answers = 0;

 private:
  Script& script_;
};

void Check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Script script({data, size});
  ScriptedHid hid(script);
  const platform::ScopedService<platform::HidService> scope(hid);
  platform::testing::FakeClock clock;
  platform::testing::RecordingMessageBox boxes;
  hidlink::HidLink link;

  for (int call = 0; call < 4 && !script.Empty(); ++call) {
    const BYTE action = script.Next();
    const auto length = static_cast<std::int32_t>(static_cast<std::int8_t>(script.Next()));
    const std::size_t size_for_buffer = hidlink::HidLink::ValidLength(length) ? length : 6;
    // Exact-size buffers: one byte too far is a heap overflow.
    std::vector<BYTE> buffer(size_for_buffer);
    for (BYTE& b : buffer) {
      b = script.Next();
    }
    const std::vector<BYTE> before = buffer;
    // A length of 0 still passes a valid pointer (one byte that must stay as it is).
    BYTE spare = 0x3C;
    BYTE* const payload = buffer.empty() ? &spare : buffer.data();
    const int answers_before = hid.answers;
    switch (action % 3) {
      case 0: {
        auto reply = std::make_unique<BYTE>(0xA5);
        const BYTE result = link.CmdWrite((action & 0x40) ? nullptr : payload, length,
                                          (action & 0x80) ? nullptr : reply.get());
        Check(result == 0 || result == 1);
        Check(result == 1 || *reply == 0xA5);
        Check(buffer == before && spare == 0x3C);
        break;
      }
      case 1: {
        BYTE* pointer = (action & 0x40) ? nullptr : payload;
        link.CmdRead((action & 0x80) ? nullptr : &pointer, length);
        Check(hid.answers > answers_before || buffer == before);
        Check(spare == 0x3C);
        break;
      }
      default:
        Check(link.IsSupported() <= 1);
        break;
    }
  }
  return 0;
}
