#pragma once
// What the tests of the program share: fakes of the ACPI channel, the service client and
// HidLink that write into one event log, a companion window that records what it receives,
// and a fixture with the headless window system, a fake clock and an application of its own.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/Main.h"
#include "app/Messages.h"
#include "platform/advapi32/registry.h"
#include "platform/core/service.h"
#include "platform/kernel32/paths.h"
#include "platform/testing/fake_clock.h"
#include "platform/testing/fake_modules.h"
#include "platform/testing/fixed_process_info.h"
#include "platform/testing/headless_window_system.h"
#include "platform/testing/recording_debug_output.h"
#include "platform/testing/recording_message_box.h"
#include "platform/testing/temp_prefix.h"
#include "platform/user32/layered_window.h"
#include "platform/user32/system_events.h"
#include "platform/user32/window.h"
#include "suite/vmacpi/argument_list.h"
#include "tests/support/argument_lists.h"
#include "vcl/application.h"

namespace skyramp::testing {

// What the fakes and the companion window did, in order ("get", "set 2", "register",
// "companion 99 99", ...). Shared by the threads of a test.
class EventLog {
 public:
  static void Add(std::string event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
  }
  static std::vector<std::string> Take() {
    std::lock_guard lock(mutex_);
    return std::exchange(events_, {});
  }
  static void Clear() { Take(); }

 private:
  static inline std::mutex mutex_;
  static inline std::vector<std::string> events_;
};

inline constexpr std::uint32_t kLevelItemId = 0x0F080001;

// The ACPI channel with group 15 as the test describes it and item values kept in memory.
// Every read and write of an item goes into the event log ("get", "set <value>").
class FakeAcpi {
 public:
  static void Reset() {
    std::lock_guard lock(mutex_);
    group_readable_ = true;
    group_.clear();
    values_.clear();
  }
  // A string item with these position names.
  static std::string StringItem(std::uint32_t id, std::initializer_list<const char*> names) {
    vmacpi::ArgumentListWriter list;
    for (const std::uint32_t integer : {id, 0u, 0u, 0u}) {
      list.AddInteger(integer);
    }
    list.AddInteger(static_cast<std::uint32_t>(names.size()));
    for (const char* name : names) {
      list.AddText(name);
    }
    return list.Finish();
  }
  // A boolean item (no positions) with this value.
  static std::string BooleanItem(std::uint32_t id, std::uint32_t value) {
    vmacpi::ArgumentListWriter list;
    for (const std::uint32_t integer : {id, 0u, 0u, value}) {
      list.AddInteger(integer);
    }
    return list.Finish();
  }
  static void SetGroup(std::vector<std::string> descriptions) {
    std::lock_guard lock(mutex_);
    group_ = std::move(descriptions);
  }
  // The usual board: the level item with three positions.
  static void SetLevelItem(std::uint32_t value = 0) {
    SetGroup({StringItem(kLevelItemId, {"Low", "Mid", "High"})});
    SetValue(kLevelItemId, value);
  }
  static void SetGroupReadable(bool readable) {
    std::lock_guard lock(mutex_);
    group_readable_ = readable;
  }
  static void SetValue(std::uint32_t id, std::uint32_t value) {
    std::lock_guard lock(mutex_);
    values_[id] = value;
  }
  static std::uint32_t Value(std::uint32_t id = kLevelItemId) {
    std::lock_guard lock(mutex_);
    return values_[id];
  }

  static biositems::AcpiOperations Operations() {
    biositems::AcpiOperations acpi = testing_support::ArgumentOperations();
    acpi.init = &Init;
    acpi.get_item = &GetItem;
    acpi.set_item = &SetItem;
    acpi.get_group = &GetGroup;
    acpi.call_method = &CallMethod;
    return acpi;
  }

 private:
  static std::uint32_t Init() {
    EventLog::Add("init");
    return 1;
  }
  static std::uint32_t GetItem(std::uint32_t id, std::uint32_t* value) {
    std::lock_guard lock(mutex_);
    EventLog::Add(id == kLevelItemId ? "get" : "get other");
    *value = values_[id];
    return 1;
  }
  static std::uint32_t SetItem(std::uint32_t id, std::uint32_t value, std::uint32_t mode) {
    std::lock_guard lock(mutex_);
    EventLog::Add((id == kLevelItemId ? "set " : "set other ") + std::to_string(value) +
                  (mode == ACPI_SET_KEEP ? "" : " mode " + std::to_string(mode)));
    values_[id] = value;
    return 1;
  }
  static std::uint32_t GetGroup(std::uint32_t group, void* buffer, std::uint32_t* capacity) {
    std::lock_guard lock(mutex_);
    if (group != kLevelGroup || !group_readable_) {
      return 0;
    }
    return vmacpi::CopyList(testing_support::GroupListOfIndices(group_.size()), buffer, capacity);
  }
  static std::uint32_t CallMethod(const void* entry, void* buffer, std::uint32_t* capacity) {
    std::lock_guard lock(mutex_);
    const std::uint32_t index = biositems::ReadArgInteger(entry);
    return index < group_.size() && vmacpi::CopyList(group_[index], buffer, capacity) ? 1 : 0;
  }

  static inline std::mutex mutex_;
  static inline bool group_readable_ = true;
  static inline std::vector<std::string> group_;
  static inline std::map<std::uint32_t, std::uint32_t> values_;
};

// The service client: registrations fail the given number of times, then succeed.
class FakeService {
 public:
  static void Reset(int failures = 0) {
    failures_ = failures;
    windows_.clear();
    on_register = nullptr;
  }
  // Runs at every registration, with the window.
  static inline std::function<void(std::uint32_t window)> on_register;
  static ServiceOperations Operations() { return {&Register, &Unregister}; }
  // The windows of the calls, each with the identifier checked.
  static const std::vector<std::uint32_t>& windows() { return windows_; }

 private:
  static std::int32_t Register(std::uint32_t window, const wchar_t* id) {
    windows_.push_back(window);
    EventLog::Add(std::wstring_view(id) == kInstanceId ? "register" : "register with wrong id");
    if (on_register) {
      on_register(window);
    }
    if (failures_ > 0) {
      --failures_;
      return 0;
    }
    return 1;
  }
  static std::int32_t Unregister(std::uint32_t window, const wchar_t* id) {
    windows_.push_back(window);
    EventLog::Add(std::wstring_view(id) == kInstanceId ? "unregister" : "unregister with wrong id");
    return 0;
  }

  static inline int failures_ = 0;
  static inline std::vector<std::uint32_t> windows_;
};

// HidLink's exports: IsSupported answers what the test sets; CmdWrite records the case
// commands; CmdRead never has a status to report.
class FakeHidLink {
 public:
  using Payload = std::array<std::uint8_t, 6>;
  static inline std::atomic<std::int32_t> supported{0};

  static platform::testing::FakeModuleLoader::Exports Exports() {
    return {{"CmdWrite", reinterpret_cast<void*>(&CmdWrite)},
            {"CmdRead", reinterpret_cast<void*>(&CmdRead)},
            {"IsSupported", reinterpret_cast<void*>(&IsSupported)}};
  }
  static std::vector<Payload> TakeWrites() {
    std::lock_guard lock(mutex_);
    return std::exchange(writes_, {});
  }
  // The two commands of the case client.
  static Payload CaseState(std::uint8_t state) { return {0x01, state, 0, 0, 0, 0}; }
  static Payload Lights(std::uint8_t control, std::uint8_t blue, std::uint8_t red,
                        std::uint8_t duty) {
    return {0x02, control, blue, red, duty, duty};
  }

 private:
  static std::uint8_t CmdWrite(const std::uint8_t* data, std::int32_t length, std::uint8_t* reply) {
    std::lock_guard lock(mutex_);
    Payload payload{};
    std::copy_n(data, std::min<std::int32_t>(length, 6), payload.begin());
    writes_.push_back(payload);
    *reply = 0;
    return 1;
  }
  static void CmdRead(std::uint8_t**, std::int32_t) {}
  static std::int32_t IsSupported() { return supported; }

  static inline std::mutex mutex_;
  static inline std::vector<Payload> writes_;
};

// A window of the companion's class and caption on the thread that makes it. It logs each
// UM_COMPANION ("companion 99 99") and, when answer is set, answers it by sending
// UM_COMPANION (99, answer) to the main form.
class CompanionWindow final : public platform::WindowHandler {
 public:
  explicit CompanionWindow(std::int32_t answer = -1) : answer_(answer) {
    window_ = platform::CreateWindowExW(0, kCompanionClass, kCompanionCaption, platform::WS_POPUP,
                                        0, 0, 1, 1, platform::HWND{}, this);
  }
  ~CompanionWindow() override { platform::DestroyWindow(window_); }
  CompanionWindow(const CompanionWindow&) = delete;
  CompanionWindow& operator=(const CompanionWindow&) = delete;

  platform::HWND window() const { return window_; }
  int received() const { return received_; }

  platform::LRESULT WindowProc(platform::HWND window, platform::UINT message,
                               platform::WPARAM wparam, platform::LPARAM lparam) override {
    if (message != UM_COMPANION) {
      return platform::DefWindowProcW(window, message, wparam, lparam);
    }
    EventLog::Add("companion " + std::to_string(wparam) + " " + std::to_string(lparam));
    ++received_;
    if (answer_ >= 0) {
      platform::SendMessageW(platform::FindWindowW(kMainFormClass, kMainFormCaption), UM_COMPANION,
                             COMPANION_SET_LEVEL, answer_);
    }
    return 0;
  }

 private:
  std::int32_t answer_;
  std::atomic<int> received_{0};
  platform::HWND window_{};
};

// The overlay as the window system sees it: the layered-window update that the form's maker
// binds in "user32.dll", recording every frame and passing it on to the headless window
// system (so LayeredWindowContent shows the last one). A display begins with the frame that
// showing the form paints while the window is still hidden; the picture of a frame is known
// when it is pushed at alpha 255 and equals one of the main form's level pictures.
class OverlayRecorder {
 public:
  struct Frame {
    int alpha = -1;
    bool visible = false;
    int picture = -1;          // the index of the level picture it shows, -1 for none or unknown
    platform::DWORD tick = 0;  // the fake clock's time when it was pushed (read without a step)
  };

  static void Reset() {
    std::lock_guard lock(mutex_);
    frames_.clear();
  }
  static platform::testing::FakeModuleLoader::Exports Exports() {
    return {{"UpdateLayeredWindow", reinterpret_cast<void*>(&Update)}};
  }
  static std::vector<Frame> Frames() {
    std::lock_guard lock(mutex_);
    return frames_;
  }
  static std::vector<int> Alphas() {
    std::vector<int> alphas;
    for (const Frame& frame : Frames()) {
      alphas.push_back(frame.alpha);
    }
    return alphas;
  }
  // The level picture of each display, oldest first: the picture of the first opaque frame
  // after the display began (-1 when the display ended before one).
  static std::vector<std::int32_t> LevelsShown() {
    std::vector<std::int32_t> levels;
    bool waiting = false;
    for (const Frame& frame : Frames()) {
      if (!frame.visible) {
        if (waiting) {
          levels.push_back(-1);
        }
        waiting = true;
      } else if (waiting && frame.alpha == 255) {
        levels.push_back(frame.picture);
        waiting = false;
      }
    }
    if (waiting) {
      levels.push_back(-1);
    }
    return levels;
  }

 private:
  static platform::BOOL PLATFORM_WINAPI
  Update(platform::HWND window, platform::HDC screen_dc, platform::POINT* destination,
         platform::SIZE* size, platform::HDC source_dc, platform::POINT* source_point,
         platform::COLORREF key, platform::BLENDFUNCTION* blend, platform::DWORD flags) {
    const platform::BOOL result = platform::UpdateLayeredWindow(
        window, screen_dc, destination, size, source_dc, source_point, key, blend, flags);
    Frame frame;
    frame.alpha = blend ? blend->SourceConstantAlpha : -1;
    frame.visible = platform::IsWindowVisible(window);
    if (const auto* fake = dynamic_cast<platform::testing::FakeClock*>(&platform::CurrentClock())) {
      frame.tick = fake->Now();
    }
    if (frame.alpha == 255 && MainForm) {
      frame.picture = PictureOf(platform::LayeredWindowContent(window), *MainForm);
    }
    std::lock_guard lock(mutex_);
    frames_.push_back(frame);
    return result;
  }
  static int PictureOf(const std::optional<platform::LayeredContent>& content,
                       const TMainForm& form) {
    if (!content) {
      return -1;
    }
    for (int i = 0; i < form.LevelPictureCount(); ++i) {
      const vcl::TBitmap& picture = form.LevelPicture(i);
      if (picture.Width() != content->width || picture.Height() != content->height) {
        continue;
      }
      const std::size_t row_bytes = static_cast<std::size_t>(content->width) * 4;
      bool same = true;
      for (int y = 0; same && y < content->height; ++y) {
        same = std::memcmp(picture.ScanLine(y), content->pixels.data() + y * row_bytes,
                           row_bytes) == 0;
      }
      if (same) {
        return i;
      }
    }
    return -1;
  }

  static inline std::mutex mutex_;
  static inline std::vector<Frame> frames_;
};

// Writes a hot key code (or another value) under the program's registry key.
inline void SetRegistryValue(const std::wstring& name, const platform::RegistryValue& value) {
  auto key = platform::RegistryKey::Open(platform::RegistryRoot::LocalMachine,
                                         L"SOFTWARE\\VEMO\\Orvane\\Skyramp",
                                         platform::RegistryAccess::Full, true);
  ASSERT_TRUE(key && key->SetValue(name, value));
}

// The system version that GetVersion reports ("6.2" turns on toast mode).
inline void SetSystemVersion(const std::wstring& version) {
  auto key = platform::RegistryKey::Open(platform::RegistryRoot::LocalMachine,
                                         L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                                         platform::RegistryAccess::Full, true);
  ASSERT_TRUE(key && key->SetValue(L"CurrentVersion", platform::RegistryValue::String(version)));
}

// The ticks each reading of the fake clock moves it on, so that a display's polling loops
// (the fade-in, the hold, the fade-out: 3.6 s) pass in a few hundred readings.
inline constexpr platform::DWORD kDisplayTickStep = 20;

// No sleep, waking or end of session ever comes (the machine's own login manager must not
// reach the forms of the tests).
class QuietSystemEvents final : public platform::SystemEventSource {
 public:
  void Start(std::function<void(platform::SystemEvent)>) override {}
};

// One test's world: a fresh prefix and headless window system (screen 1920x1080 unless given),
// a fake clock that moves on by kDisplayTickStep at every reading (a test of timers sets the
// step to 0), recorded boxes and debug output, fake modules (no HidLink unless the test adds
// it; "user32.dll" with the overlay recorder), the program file in the source folder (whose
// Resource\ holds the level pictures), the fakes afresh, no system notifications, and an
// application of its own that, like the program's, keeps the main form hidden.
struct AppFixture {
  explicit AppFixture(platform::SIZE screen = {1920, 1080}) : windows(screen) {
    application.MainFormOnTaskBar = true;
    application.ShowMainForm = false;
    clock.SetAutoStep(kDisplayTickStep);
    modules.Add(L"user32.dll", OverlayRecorder::Exports());
    EventLog::Clear();
    OverlayRecorder::Reset();
    FakeAcpi::Reset();
    FakeAcpi::SetLevelItem();
    FakeService::Reset();
    FakeHidLink::supported = 0;
    FakeHidLink::TakeWrites();
  }

  void AddHidLink(bool case_attached) {
    FakeHidLink::supported = case_attached ? 1 : 0;
    modules.Add(hidlink::kModuleName, FakeHidLink::Exports());
  }
  TMainForm& CreateForm() {
    return application.CreateForm<TMainForm>(
        MainFormLinks{FakeAcpi::Operations(), FakeService::Operations()});
  }
  // Handles every message waiting now (sent and posted), as the message loop would.
  void Pump() { application.ProcessMessages(); }
  void Send(TMainForm& form, platform::UINT message, platform::WPARAM wparam,
            platform::LPARAM lparam) {
    platform::SendMessageW(form.Handle(), message, wparam, lparam);
  }

  platform::testing::TempPrefix prefix;
  platform::testing::FakeClock clock{100000};
  platform::testing::HeadlessWindows windows;
  platform::testing::RecordingMessageBox boxes;
  platform::testing::RecordingDebugOutput debug;
  platform::testing::FakeModuleLoader modules;
  platform::testing::FixedExecutablePath program{
      platform::ToWindowsPath(SKYRAMP_SOURCE_DIR "/skyramp")};
  QuietSystemEvents system_events;
  platform::ScopedService<platform::SystemEventSource> system_events_scope{system_events};
  vcl::TApplication application;
};

}  // namespace skyramp::testing
