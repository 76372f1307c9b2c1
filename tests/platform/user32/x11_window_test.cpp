// Windows of the X11 window system on a private X server.
// GoogleTest comes before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/shape.h>

#include <memory>

#include "platform/testing/headless_window_system.h"
#include "platform/testing/x11_driver.h"
#include "platform/user32/window.h"
#include "platform/user32/x11/x11_window_access.h"

namespace platform {
namespace {

class X11Windows : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Start()) << server_.error();
    auto system = MakeX11WindowSystem(server_.display().c_str());
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->Kind(), "x11");
    windows_ = std::make_unique<testing::ScopedWindowSystem>(std::move(system));
    // A connection of its own, as another program would look at the windows.
    observer_ = XOpenDisplay(server_.display().c_str());
    ASSERT_NE(observer_, nullptr);
  }
  void TearDown() override {
    if (observer_) {
      XCloseDisplay(observer_);
    }
    windows_.reset();
  }

  XWindowAttributes Attributes(HWND window) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(observer_, static_cast<Window>(window), &attributes);
    return attributes;
  }

  platform::testing::XvfbServer server_{800, 600};
  std::unique_ptr<testing::ScopedWindowSystem> windows_;
  Display* observer_ = nullptr;
};

// The first two checks run before any RandR monitor exists, so the screen metrics equal the
// 800x600 size the fixture gave the private server.
TEST_F(X11Windows, TopLevelWindowsHaveAnArgbVisualAndTheirStyles) {
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 600);
  const HWND window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, L"TMainForm", L"Skyramp",
                                      WS_POPUP, 30, 40, 120, 80, HWND{}, nullptr);
  ASSERT_NE(window, HWND{});

  x11::WindowAccess access;
  // WithX11Window returns true and calls the callback only while the window exists; the callback
  // copies the access record so its display, window and depth stay usable after the call.
  ASSERT_TRUE(x11::WithX11Window(window, [&](const x11::WindowAccess& a) { access = a; }));
  EXPECT_EQ(access.window, static_cast<Window>(window));  // the handle is the X window id
  // Depth 32 is the ARGB visual that gives each pixel an alpha byte, here for a top-level window
  // created without any layered style.
  EXPECT_EQ(access.depth, 32);
  XWindowAttributes attributes = Attributes(window);
  EXPECT_EQ(attributes.depth, 32);
  // A WS_POPUP without a caption is made override-redirect so no window manager reparents or
  // decorates it; the WS_OVERLAPPEDWINDOW step further down shows a captioned style turning this
  // off.
  EXPECT_TRUE(attributes.override_redirect);  // a popup without caption is not managed
  EXPECT_EQ(attributes.map_state, IsUnmapped);

  XClassHint hint{};
  ASSERT_TRUE(XGetClassHint(observer_, access.window, &hint));
  EXPECT_STREQ(hint.res_class, "TMainForm");
  XFree(hint.res_name);
  XFree(hint.res_class);
  char* name = nullptr;
  ASSERT_TRUE(XFetchName(observer_, access.window, &name));
  EXPECT_STREQ(name, "Skyramp");
  XFree(name);

  // Each change is followed by XSync on the observer, a round trip to the server, before its
  // attributes are read back.
  ShowWindow(window, SW_SHOWNOACTIVATE);
  XSync(observer_, False);
  EXPECT_EQ(Attributes(window).map_state, IsViewable);
  // The X position equals the requested (200, 100) here because no monitors are defined yet, so
  // screen coordinates and root coordinates coincide.
  MoveWindow(window, 200, 100, 64, 48, 1);
  XSync(observer_, False);
  attributes = Attributes(window);
  EXPECT_EQ(attributes.x, 200);
  EXPECT_EQ(attributes.y, 100);
  EXPECT_EQ(attributes.width, 64);
  EXPECT_EQ(attributes.height, 48);
  ShowWindow(window, SW_HIDE);
  XSync(observer_, False);
  EXPECT_EQ(Attributes(window).map_state, IsUnmapped);

  // A layered window that lets the mouse through has an empty input shape.
  const auto input_rectangles = [&] {
    // Starting at -1 keeps a failed shape query apart from the two results checked: 0 rectangles
    // is an empty input shape, 1 is the default shape covering the window.
    int count = -1;
    int ordering = 0;
    XRectangle* rectangles =
        XShapeGetRectangles(observer_, access.window, ShapeInput, &count, &ordering);
    if (rectangles) {
      XFree(rectangles);
    }
    return count;
  };
  EXPECT_EQ(input_rectangles(), 1);
  // WS_EX_LAYERED together with WS_EX_TRANSPARENT empties the input shape so clicks fall through;
  // setting WS_EX_LAYERED alone restores the single rectangle.
  SetWindowLongW(window, GWL_EXSTYLE, static_cast<LONG>(WS_EX_LAYERED | WS_EX_TRANSPARENT));
  XSync(observer_, False);
  EXPECT_EQ(input_rectangles(), 0);
  SetWindowLongW(window, GWL_EXSTYLE, static_cast<LONG>(WS_EX_LAYERED));
  XSync(observer_, False);
  EXPECT_EQ(input_rectangles(), 1);

  // A window with a caption is left to the window manager.
  SetWindowLongW(window, GWL_STYLE, static_cast<LONG>(WS_OVERLAPPEDWINDOW));
  XSync(observer_, False);
  EXPECT_FALSE(Attributes(window).override_redirect);

  DestroyWindow(window);
  // Once the window is destroyed, WithX11Window reports false for the stale handle.
  EXPECT_FALSE(x11::WithX11Window(window, [](const x11::WindowAccess&) {}));
}

// As on Windows, the primary monitor's top-left corner is (0, 0) of the screen coordinates,
// wherever the monitor lies on the X screen.
TEST_F(X11Windows, ScreenCoordinatesStartAtThePrimaryMonitor) {
  // Each call defines an RandR monitor on the observer's root window; mwidth and mheight are the
  // physical size in millimetres, and the name is an interned atom.
  const auto add_monitor = [this](const char* name, int x, int width, bool primary) {
    XRRMonitorInfo monitor{};
    monitor.name = XInternAtom(observer_, name, False);
    monitor.primary = primary ? True : False;
    monitor.x = x;
    monitor.y = 0;
    monitor.width = width;
    monitor.height = 600;
    monitor.mwidth = width / 4;
    monitor.mheight = 150;
    XRRSetMonitor(observer_, DefaultRootWindow(observer_), &monitor);
  };
  // LEFT covers x 0..300 and RIGHT covers 300..800 and is primary, so SM_CXSCREEN reports the
  // primary monitor's 500, not the X screen's 800.
  add_monitor("LEFT", 0, 300, false);
  add_monitor("RIGHT", 300, 500, true);
  XSync(observer_, False);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 500);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 600);
  const HWND window = CreateWindowExW(WS_EX_TOPMOST, L"TMainForm", L"Skyramp", WS_POPUP, 30, 40,
                                      120, 80, HWND{}, nullptr);
  ASSERT_NE(window, HWND{});
  const auto root_position = [&] {
    XSync(observer_, False);
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(observer_, static_cast<Window>(window), DefaultRootWindow(observer_), 0,
                          0, &x, &y, &child);
    return std::pair{x, y};
  };
  // The window asked for (30, 40) in screen coordinates lands at root (300 + 30, 0 + 40) = (330,
  // 40), offset by the primary monitor's origin.
  EXPECT_EQ(root_position(), (std::pair{330, 40}));
  MoveWindow(window, 190, 260, 120, 80, 1);
  // Moving to (190, 260) puts it at root (490, 260), while GetWindowRect keeps screen coordinates:
  // right 190 + 120 = 310, bottom 260 + 80 = 340.
  EXPECT_EQ(root_position(), (std::pair{490, 260}));
  RECT rect{};
  GetWindowRect(window, &rect);
  EXPECT_EQ(rect, (RECT{190, 260, 310, 340}));
  DestroyWindow(window);
}

TEST_F(X11Windows, PixelsDrawnIntoAWindowAreReadBackFromTheScreen) {
  const HWND window =
      CreateWindowExW(0, L"Canvas", L"", WS_POPUP | WS_VISIBLE, 10, 10, 40, 30, HWND{}, nullptr);
  ASSERT_TRUE(x11::WithX11Window(window, [](const x11::WindowAccess& a) {
    GC gc = XCreateGC(a.display, a.window, 0, nullptr);
    // On the 32-bit ARGB visual a pixel value is alpha, red, green, blue from the high byte down.
    XSetForeground(a.display, gc, 0xFF2080C0);  // opaque, red 0x20, green 0x80, blue 0xC0
    XFillRectangle(a.display, a.window, gc, 0, 0, 40, 30);
    XFreeGC(a.display, gc);
    XSync(a.display, False);
  }));
  // The root is read at the window's position (10, 10) and size; At returns the bytes in red,
  // green, blue, alpha order, as the expected arrays show.
  const auto screen =
      platform::testing::ReadPixels(observer_, DefaultRootWindow(observer_), 10, 10, 40, 30);
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->At(0, 0), (std::array<std::uint8_t, 4>{0x20, 0x80, 0xC0, 0xFF}));
  // The bottom-right pixel (39, 29) matching the top-left shows that the whole 40x30 area was
  // filled.
  EXPECT_EQ(screen->At(39, 29), screen->At(0, 0));
  const auto own =
      platform::testing::ReadPixels(observer_, static_cast<Window>(window), 0, 0, 40, 30);
  ASSERT_TRUE(own);
  EXPECT_EQ(own->At(5, 5), (std::array<std::uint8_t, 4>{0x20, 0x80, 0xC0, 0xFF}));
  // A region from x 30 that is 20 wide reaches x 50, past the window's width of 40, so the read
  // fails.
  EXPECT_FALSE(platform::testing::ReadPixels(observer_, static_cast<Window>(window), 30, 0, 20, 5));
  DestroyWindow(window);
}

// The keyboard and the mouse reach a window as the messages Windows sends: virtual key codes,
// Shift and Alt as keys of their own (Alt makes system keys), positions in the client area.
TEST_F(X11Windows, KeysAndClicksArriveAsWindowMessages) {
  // WS_CAPTION makes the window managed rather than override-redirect, as the first test shows.
  const HWND window = CreateWindowExW(0, L"Input", L"Input", WS_POPUP | WS_CAPTION, 10, 10, 100, 80,
                                      HWND{}, nullptr);
  ASSERT_NE(window, HWND{});
  ShowWindow(window, SW_SHOW);
  const auto driver = testing::DisplayDriver::Connect(server_.display());
  ASSERT_NE(driver, nullptr);
  // The extra argument wraps the key in Shift, which arrives as its own VK_SHIFT down and up
  // around Tab in the expected list.
  driver->PressKey(window, "Tab", true);
  driver->PressKey(window, "Return");
  driver->Click(window, 12, 34);
  // Alt+F4, as a window manager passes it on.
  Display* display = observer_;
  XEvent event{};
  event.xkey.display = display;
  event.xkey.window = static_cast<Window>(window);
  event.xkey.root = DefaultRootWindow(display);
  event.xkey.same_screen = True;
  event.xkey.keycode = XKeysymToKeycode(display, XStringToKeysym("F4"));
  event.xkey.state = Mod1Mask;
  event.type = KeyPress;
  XSendEvent(display, static_cast<Window>(window), True, KeyPressMask, &event);
  XSync(display, False);

  struct Expected {
    UINT message;
    WPARAM wparam;
  };
  const Expected expected[] = {
      {WM_KEYDOWN, VK_SHIFT},       {WM_KEYDOWN, VK_TAB},    {WM_KEYUP, VK_TAB},
      {WM_KEYUP, VK_SHIFT},         {WM_KEYDOWN, VK_RETURN}, {WM_KEYUP, VK_RETURN},
      {WM_LBUTTONDOWN, MK_LBUTTON}, {WM_LBUTTONUP, 0},       {WM_SYSKEYDOWN, VK_MENU},
      {WM_SYSKEYDOWN, VK_F4},
  };
  std::size_t next = 0;
  MSG msg{};
  // The loop ends after the last expected message or when GetMessageW returns 0 or -1; WM_PAINT
  // can arrive between input messages, so it is dispatched and skipped without advancing the
  // index.
  while (next < std::size(expected) && GetMessageW(&msg, window, 0, 0) > 0) {
    if (msg.message == WM_PAINT) {
      DispatchMessageW(&msg);
      continue;
    }
    EXPECT_EQ(msg.message, expected[next].message) << "message " << next;
    EXPECT_EQ(msg.wParam, expected[next].wparam) << "message " << next;
    if (msg.message == WM_LBUTTONDOWN || msg.message == WM_LBUTTONUP) {
      // The client position is packed with x in the low word and y in the high word: (34 << 16) |
      // 12 = 2228236.
      EXPECT_EQ(msg.lParam, static_cast<LPARAM>((34 << 16) | 12));
    }
    ++next;
  }
  DestroyWindow(window);
}

}  // namespace
}  // namespace platform
