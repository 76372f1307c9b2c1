#pragma once
// The end-to-end tests' fixture: Skyramp as a real process on a private X server, in a fresh
// prefix and runtime folder, with skyramp-ctl and skyramp-bios beside it, keys typed through
// XTEST and the overlay read back from the screen.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/testing/temp_prefix.h"
#include "platform/testing/x11_driver.h"
#include "tests/app/shown_picture.h"
#include "tests/support/child_process.h"
#include "tests/support/scoped_environment.h"

// After the test framework: Xlib defines macros (None, Bool) that clash with it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace skyramp::testing {

class ProgramEndToEnd : public ::testing::Test {
 protected:
  using Clock = std::chrono::steady_clock;

  static constexpr int kScreenWidth = 1280;
  static constexpr int kScreenHeight = 1024;
  static constexpr std::string_view kCompanionLine = "UM_COMPANION wParam=99 lParam=99";
  static constexpr const char* kHookReady = "debug: KeyTap32: watching key presses";
  static constexpr std::chrono::seconds kEventLimit = test_support::kEventLimit;

  void SetUp() override {
    std::filesystem::create_directories(runtime());
    std::filesystem::permissions(runtime(), std::filesystem::perms::owner_all);
    Set("XDG_RUNTIME_DIR", runtime().c_str());
    Set("SKYRAMP_RUNTIME_DIR", nullptr);  // the runtime folder follows XDG_RUNTIME_DIR
    Set("XDG_DATA_HOME", (prefix_.path() / "data").c_str());
    Set("SKYRAMP_MESSAGEBOX", "stderr");
    Set("SKYRAMP_WINDOW_SYSTEM", "x11");
    ASSERT_TRUE(server_.Start()) << server_.error();
    display_ = XOpenDisplay(server_.display().c_str());
    ASSERT_NE(display_, nullptr);
  }
  void TearDown() override {
    if (skyramp_.pid() > 0) {
      Run({CTL_PATH, "close"});
      skyramp_.Wait(kEventLimit);
    }
    if (display_) {
      XCloseDisplay(display_);
    }
  }

  // Sets an environment variable (null: unsets it) for the test and every process it starts.
  void Set(const char* name, const char* value) {
    environment_.push_back(std::make_unique<test_support::ScopedEnvironment>(name, value));
  }
  // The folder of $XDG_RUNTIME_DIR; the program's runtime folder is its "skyramp".
  std::filesystem::path runtime() const { return prefix_.path() / "runtime"; }

  // Starts skyramp (its debugger output read with its standard output) and waits until its
  // keyboard hook watches the display; then finds its window and watches it being mapped and
  // unmapped (the X server queues those events, so no display passes unseen).
  void StartSkyramp() {
    ASSERT_TRUE(skyramp_.Start({SKYRAMP_PATH}, true));
    ASSERT_TRUE(skyramp_.ReadUntil(kHookReady, kEventLimit))
        << "skyramp did not start its keyboard hook:\n"
        << skyramp_.transcript();
    overlay_ = FindOverlay();
    ASSERT_NE(overlay_, 0u);
    XSelectInput(display_, overlay_, StructureNotifyMask);
    XSync(display_, False);
  }
  // Starts skyramp-ctl as the companion window (answering with a level, if given).
  static void StartCompanion(test_support::ChildProcess& companion,
                             std::optional<int> answer = std::nullopt) {
    std::vector<std::string> argv = {CTL_PATH, "--companion"};
    if (answer) {
      argv.push_back("--answer");
      argv.push_back(std::to_string(*answer));
    }
    ASSERT_TRUE(companion.Start(argv));
    ASSERT_EQ(companion.ReadLine(kEventLimit), "companion window ready");
  }
  // Runs a tool to its end: its exit code.
  static std::optional<int> Run(const std::vector<std::string>& argv) {
    test_support::ChildProcess tool;
    if (!tool.Start(argv)) {
      return std::nullopt;
    }
    return tool.Wait(kEventLimit);
  }
  // The level item's value as skyramp-bios reads it from the board.
  static std::string BoardLevel() {
    test_support::ChildProcess bios;
    if (!bios.Start({BIOS_PATH, "get", "0x0F080001"})) {
      return "skyramp-bios did not start";
    }
    const std::optional<std::string> line = bios.ReadLine(kEventLimit);
    bios.Wait(kEventLimit);
    return line.value_or("no answer");
  }
  // Presses the keys in order and releases them in reverse.
  void Type(std::initializer_list<KeySym> combination) {
    for (const KeySym key : combination) {
      XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, key), True, CurrentTime);
    }
    for (auto key = std::rbegin(combination); key != std::rend(combination); ++key) {
      XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, *key), False, CurrentTime);
    }
    XSync(display_, False);
  }

  // The program's window: the top-level window of class TMainForm.
  Window FindOverlay() {
    Window root_return = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    Window found = 0;
    XQueryTree(display_, DefaultRootWindow(display_), &root_return, &parent, &children, &count);
    for (unsigned i = 0; i < count && !found; ++i) {
      XClassHint hint{};
      if (XGetClassHint(display_, children[i], &hint)) {
        if (hint.res_class && std::string(hint.res_class) == "TMainForm") {
          found = children[i];
        }
        XFree(hint.res_name);
        XFree(hint.res_class);
      }
    }
    if (children) {
      XFree(children);
    }
    return found;
  }
  bool Mapped() {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display_, overlay_, &attributes) &&
           attributes.map_state == IsViewable;
  }
  // Waits for the next display to begin (mapped) or to end (not mapped): the first map or
  // unmap event of the overlay not waited for before. The moment it was seen, or null.
  std::optional<Clock::time_point> WaitForMapped(bool mapped, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    int& seen = mapped ? maps_seen_ : unmaps_seen_;
    int& taken = mapped ? maps_taken_ : unmaps_taken_;
    while (Clock::now() < end) {
      TakeEvents();
      if (seen > taken) {
        ++taken;
        return Clock::now();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
  }
  // True once the display that WaitForMapped(true) saw begin has ended (its unmap event came).
  bool DisplayEnded() {
    TakeEvents();
    return unmaps_seen_ >= maps_taken_;
  }
  // Waits, during the display that began, until the screen shows the picture. A failure when
  // the display ends first or limit passes (the picture is held for 3 s by the program's own
  // clock; the limit only bounds a display that never comes right).
  ::testing::AssertionResult WaitForPicture(const std::vector<std::uint8_t>& picture,
                                            std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    int different = DifferentPixels(picture);
    while (different != 0) {
      if (DisplayEnded()) {
        return ::testing::AssertionFailure() << "the display ended without showing the picture ("
                                             << different << " pixels differed last)";
      }
      if (Clock::now() >= end) {
        return ::testing::AssertionFailure()
               << "the screen did not show the picture within " << limit.count() << " ms ("
               << different << " pixels differ)";
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      different = DifferentPixels(picture);
    }
    return ::testing::AssertionSuccess();
  }
  // Counts the overlay's map and unmap events that have come.
  void TakeEvents() {
    while (XPending(display_) > 0) {
      XEvent event{};
      XNextEvent(display_, &event);
      if (event.type == MapNotify && event.xmap.window == overlay_) {
        ++maps_seen_;
      } else if (event.type == UnmapNotify && event.xunmap.window == overlay_) {
        ++unmaps_seen_;
      }
    }
  }
  // The screen's centre square, where the overlay shows its picture.
  std::optional<platform::testing::RgbaImage> CentreOfTheScreen() {
    constexpr int side = kPictureSide;
    return platform::testing::ReadPixels(display_, DefaultRootWindow(display_),
                                         (kScreenWidth - side) / 2, (kScreenHeight - side) / 2,
                                         side, side);
  }
  // How many pixels of the screen's centre square differ from the picture (a ShownPicture,
  // compared as the screen shows it without a compositor: the window's premultiplied colour).
  int DifferentPixels(const std::vector<std::uint8_t>& picture) {
    const auto screen = CentreOfTheScreen();
    if (!screen) {
      return -1;
    }
    int different = 0;
    for (int py = 0; py < kPictureSide; ++py) {
      for (int px = 0; px < kPictureSide; ++px) {
        const std::uint8_t* want = &picture[(static_cast<std::size_t>(py) * kPictureSide + px) * 4];
        const auto got = screen->At(px, py);
        different += got[0] != want[2] || got[1] != want[1] || got[2] != want[0] ? 1 : 0;
      }
    }
    return different;
  }
  // How many pixels of the centre square are not the picture at one whole-window alpha: zero
  // while the picture is held, fades or is gone, most of them for another picture. The alpha
  // is the one that fits the screen best (least squares); rounding may differ by a few steps.
  int PixelsNotAFadeOf(const std::vector<std::uint8_t>& picture) {
    const auto screen = CentreOfTheScreen();
    if (!screen) {
      return -1;
    }
    const auto channels = [&](int px, int py) {
      const std::uint8_t* want = &picture[(static_cast<std::size_t>(py) * kPictureSide + px) * 4];
      const auto got = screen->At(px, py);
      return std::array<std::pair<int, int>, 3>{
          {{want[2], got[0]}, {want[1], got[1]}, {want[0], got[2]}}};
    };
    double both = 0;
    double wanted = 0;
    for (int py = 0; py < kPictureSide; ++py) {
      for (int px = 0; px < kPictureSide; ++px) {
        for (const auto& [want, got] : channels(px, py)) {
          both += static_cast<double>(want) * got;
          wanted += static_cast<double>(want) * want;
        }
      }
    }
    const double alpha = wanted > 0 ? both / wanted : 0;
    int different = 0;
    for (int py = 0; py < kPictureSide; ++py) {
      for (int px = 0; px < kPictureSide; ++px) {
        bool differs = false;
        for (const auto& [want, got] : channels(px, py)) {
          differs = differs || std::abs(got - want * alpha) > 3;
        }
        different += differs ? 1 : 0;
      }
    }
    return different;
  }

  platform::testing::TempPrefix prefix_;
  std::vector<std::unique_ptr<test_support::ScopedEnvironment>> environment_;
  platform::testing::XvfbServer server_{kScreenWidth, kScreenHeight};
  Display* display_ = nullptr;
  test_support::ChildProcess skyramp_;
  Window overlay_ = 0;
  int maps_seen_ = 0;
  int maps_taken_ = 0;
  int unmaps_seen_ = 0;
  int unmaps_taken_ = 0;
};

}  // namespace skyramp::testing
