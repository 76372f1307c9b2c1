// The Wayland window system under a real compositor (sway, headless): a layered window is an
// overlay on the layer shell, centred on the output, showing its pixels exactly with the
// constant alpha applied, taking no focus; the compositor going away ends the message loops.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>

#include "platform/gdi32/gdi.h"
#include "platform/testing/headless_window_system.h"
#include "platform/user32/layered_window.h"
#include "platform/user32/window.h"
#include "tests/support/sway_compositor.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1280;
constexpr int kHeight = 1024;
constexpr int kSide = 268;  // the overlay's size

// A premultiplied test pattern: alpha and colours vary over the picture.
std::uint8_t PatternByte(int x, int y, int channel) {
  const int alpha = (x * 7 + y * 3) % 256;
  switch (channel) {
    case 0:
      return static_cast<std::uint8_t>(alpha * x / (kSide - 1));
    case 1:
      return static_cast<std::uint8_t>(alpha * y / (kSide - 1));
    case 2:
      return static_cast<std::uint8_t>(alpha / 2);
    default:
      return static_cast<std::uint8_t>(alpha);
  }
}

class WaylandWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sway_.Start()) << sway_.error();
    auto system = MakeWaylandWindowSystem(nullptr);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->Kind(), "wayland");
    windows_ = std::make_unique<testing::ScopedWindowSystem>(std::move(system));

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = kSide;
    info.bmiHeader.biHeight = -kSide;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bitmap_, nullptr);
    auto* pixels = static_cast<std::uint8_t*>(bits);
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        for (int c = 0; c < 4; ++c) {
          pixels[(static_cast<std::size_t>(y) * kSide + x) * 4 + c] = PatternByte(x, y, c);
        }
      }
    }
    dc_ = CreateCompatibleDC(nullptr);
    SelectObject(dc_, bitmap_);
    // As the program's overlay: a click-through topmost tool popup, layered.
    window_ = CreateWindowExW(
        WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE,
        L"TMainForm", L"Skyramp", WS_POPUP, 0, 0, kSide, kSide, HWND{}, nullptr);
    ASSERT_NE(window_, HWND{});
  }
  void TearDown() override {
    if (window_ != HWND{}) {
      DestroyWindow(window_);
    }
    if (dc_) {
      DeleteDC(dc_);
    }
    if (bitmap_) {
      DeleteObject(bitmap_);
    }
    windows_.reset();
  }

  bool Present(BYTE alpha) {
    POINT origin{0, 0};
    SIZE size{kSide, kSide};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, alpha, AC_SRC_ALPHA};
    return UpdateLayeredWindow(window_, nullptr, nullptr, &size, dc_, &origin, 0, &blend,
                               ULW_ALPHA) != FALSE;
  }

  // How many pixels of the output's centre square differ from the pattern at this alpha (over
  // the black background the screen shows the premultiplied colour); -1 without a screenshot.
  int DifferentPixels(int alpha) const {
    const auto shot = sway_.Screenshot();
    if (!shot || shot->width != kWidth || shot->height != kHeight) {
      return -1;
    }
    const int left = (kWidth - kSide) / 2;
    const int top = (kHeight - kSide) / 2;
    int different = 0;
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        const std::uint8_t* got =
            &shot->pixels[(static_cast<std::size_t>(top + y) * kWidth + left + x) * 4];
        for (int c = 0; c < 3; ++c) {
          const int want = (PatternByte(x, y, c) * alpha + 127) / 255;
          if (got[c] != want) {
            ++different;
            break;
          }
        }
      }
    }
    return different;
  }
  // Waits until the screen shows the pattern at this alpha; the differing pixels at the end.
  int WaitForPattern(int alpha) const {
    const auto end = Clock::now() + 20s;
    int different = -1;
    while (Clock::now() < end && (different = DifferentPixels(alpha)) != 0) {
      std::this_thread::sleep_for(20ms);
    }
    return different;
  }
  bool WaitForBlack() const {
    const auto end = Clock::now() + 20s;
    while (Clock::now() < end) {
      const auto shot = sway_.Screenshot();
      const std::uint8_t* centre =
          shot ? &shot->pixels[(static_cast<std::size_t>(kHeight / 2) * kWidth + kWidth / 2) * 4]
               : nullptr;
      if (centre && centre[0] == 0 && centre[1] == 0 && centre[2] == 0) {
        return true;
      }
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  test_support::SwayCompositor sway_{kWidth, kHeight};
  std::unique_ptr<testing::ScopedWindowSystem> windows_;
  HBITMAP bitmap_ = nullptr;
  HDC dc_ = nullptr;
  HWND window_{};
};

TEST_F(WaylandWindows, TheOverlayShowsItsPixelsExactlyAtTheCentreAndTakesNoFocus) {
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), kWidth);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), kHeight);
  const std::optional<long> focused = sway_.FocusedNode();
  ASSERT_TRUE(focused);

  ShowWindow(window_, SW_SHOWNOACTIVATE);
  ASSERT_TRUE(Present(255));
  EXPECT_EQ(WaitForPattern(255), 0);
  EXPECT_EQ(sway_.FocusedNode(), focused);

  ShowWindow(window_, SW_HIDE);
  EXPECT_TRUE(WaitForBlack());
  // Shown again, it comes back with its last image.
  ShowWindow(window_, SW_SHOWNOACTIVATE);
  EXPECT_EQ(WaitForPattern(255), 0);
  EXPECT_EQ(sway_.FocusedNode(), focused);
}

TEST_F(WaylandWindows, EveryFrameCarriesItsConstantAlpha) {
  ShowWindow(window_, SW_SHOWNOACTIVATE);
  // Frames of a fade in and out, each shown exactly.
  for (const int alpha : {26, 128, 255, 200, 77, 1}) {
    ASSERT_TRUE(Present(static_cast<BYTE>(alpha)));
    EXPECT_EQ(WaitForPattern(alpha), 0) << "alpha " << alpha;
  }
  // Many frames in a row reuse the buffers and follow the compositor's pace.
  for (int frame = 0; frame < 120; ++frame) {
    ASSERT_TRUE(Present(static_cast<BYTE>(255 - frame)));
  }
  EXPECT_EQ(WaitForPattern(255 - 119), 0);
}

// A fade's later frames: the update without a source shows the image pushed last at the new
// alpha, whatever the bitmap holds meanwhile.
TEST_F(WaylandWindows, AnUpdateOfTheAlphaAloneShowsTheLastImage) {
  ShowWindow(window_, SW_SHOWNOACTIVATE);
  ASSERT_TRUE(Present(200));
  EXPECT_EQ(WaitForPattern(200), 0);
  BITMAP info{};
  ASSERT_NE(GetObjectW(bitmap_, sizeof info, &info), 0);
  std::memset(info.bmBits, 0x10, static_cast<std::size_t>(kSide) * kSide * 4);
  for (const int alpha : {128, 26, 255}) {
    BLENDFUNCTION blend{AC_SRC_OVER, 0, static_cast<BYTE>(alpha), AC_SRC_ALPHA};
    ASSERT_TRUE(UpdateLayeredWindow(window_, nullptr, nullptr, nullptr, nullptr, nullptr, 0, &blend,
                                    ULW_ALPHA));
    EXPECT_EQ(WaitForPattern(alpha), 0) << "alpha " << alpha;
  }
}

TEST_F(WaylandWindows, TheCompositorGoingAwayEndsTheMessageLoopAsALostDisplay) {
  ShowWindow(window_, SW_SHOWNOACTIVATE);
  ASSERT_TRUE(Present(255));
  sway_.Stop();
  const auto end = Clock::now() + 20s;
  bool quit = false;
  MSG msg{};
  while (!quit && Clock::now() < end) {
    while (!quit && PeekMessageW(&msg, HWND{}, 0, 0, PM_REMOVE)) {
      quit = msg.message == WM_QUIT;
    }
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(quit);
  EXPECT_EQ(msg.wParam, static_cast<WPARAM>(kDisplayLostExitCode));
  // Later frames fail without harm.
  EXPECT_FALSE(Present(255));
}

}  // namespace
}  // namespace platform
