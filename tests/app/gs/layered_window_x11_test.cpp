// End to end on a private X server: a window presented through the layered window maker shows
// the frame's pixels, scaled by the constant alpha, where the window is; read back with
// XGetImage from another connection.
// GoogleTest comes before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/shape.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>

#include "app/gs/layered_window.h"
#include "platform/testing/headless_window_system.h"
#include "platform/testing/x11_driver.h"
#include "platform/user32/window.h"
#include "platform/user32/x11/x11_window_image.h"
#include "tests/support/pixels.h"

namespace {

using namespace platform;
using Rgba = std::array<std::uint8_t, 4>;

struct Form {
  HWND window;
  HWND Handle() const { return window; }
};

class LayeredWindowOnX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Start()) << server_.error();
    auto system = MakeX11WindowSystem(server_.display().c_str());
    ASSERT_NE(system, nullptr);
    windows_ = std::make_unique<platform::testing::ScopedWindowSystem>(std::move(system));
    observer_ = XOpenDisplay(server_.display().c_str());
    ASSERT_NE(observer_, nullptr);
    motif_hints_ = XInternAtom(observer_, "_MOTIF_WM_HINTS", False);

    // The main form: a hidden, input-transparent popup, shown before its first frame.
    form_.window =
        CreateWindowExW(WS_EX_TRANSPARENT | WS_EX_TOPMOST | WS_EX_TOOLWINDOW, L"TMainForm",
                        L"Skyramp", WS_POPUP, 100, 80, 10, 10, HWND{}, nullptr);
    ASSERT_NE(form_.window, HWND{});
    XSelectInput(observer_, Native(), PropertyChangeMask);
    XSync(observer_, False);
    ShowWindow(form_.window, SW_SHOWNOACTIVATE);

    // A frame as the widget tree paints it: premultiplied, opaque red on the left, half-
    // transparent green on the right, a transparent corner.
    overlay_test::Make(frame_, vcl::pf32bit, 64, 48, {0, 0, 200, 255});
    for (int y = 0; y < 48; ++y) {
      for (int x = 32; x < 64; ++x) {
        overlay_test::Set(frame_, x, y, {0, 100, 0, 128});
      }
    }
    overlay_test::Set(frame_, 0, 0, {0, 0, 0, 0});
    maker_.SetUseConstantAlpha(true);
    maker_.SetConstantAlpha(255);
    maker_.SetUsePerPixelAlpha(true);
  }
  void TearDown() override {
    if (form_.window != HWND{}) {
      DestroyWindow(form_.window);
    }
    if (observer_) {
      XCloseDisplay(observer_);
    }
    x11::AllowSharedMemoryImages(true);
    x11::AllowRenderImages(true);
    windows_.reset();
  }

  Window Native() const { return static_cast<Window>(form_.window); }

  // How often the window's decoration hints were rewritten, which every change of its style
  // does, since the last call.
  int StyleWrites() {
    XSync(observer_, False);
    int writes = 0;
    XEvent event;
    while (XCheckTypedWindowEvent(observer_, Native(), PropertyNotify, &event)) {
      writes += event.xproperty.atom == motif_hints_ ? 1 : 0;
    }
    return writes;
  }

  void ExpectFrame(int alpha) {
    XSync(observer_, False);
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(observer_, Native(), &attributes));
    Window child = 0;
    int x = 0, y = 0;
    XTranslateCoordinates(observer_, Native(), DefaultRootWindow(observer_), 0, 0, &x, &y, &child);
    EXPECT_EQ(x, 100);  // the window keeps its place
    EXPECT_EQ(y, 80);
    EXPECT_EQ(attributes.width, 64);  // and takes the frame's size
    EXPECT_EQ(attributes.height, 48);
    EXPECT_EQ(attributes.depth, 32);

    const auto own = platform::testing::ReadPixels(observer_, Native(), 0, 0, 64, 48);
    ASSERT_TRUE(own);
    const auto scaled = [alpha](int v) { return v * alpha / 255.0; };
    const auto expect_near = [](Rgba got, std::array<double, 4> want) {
      for (int c = 0; c < 4; ++c) {
        EXPECT_NEAR(got[c], want[c], 1) << "channel " << c;
      }
    };
    expect_near(own->At(5, 5), {scaled(200), 0, 0, scaled(255)});
    expect_near(own->At(40, 20), {0, scaled(100), 0, scaled(128)});
    EXPECT_EQ(own->At(0, 0), (Rgba{0, 0, 0, 0}));

    // What the screen shows there (no compositor: the window's colour as it is).
    const auto screen =
        platform::testing::ReadPixels(observer_, DefaultRootWindow(observer_), 100, 80, 64, 48);
    ASSERT_TRUE(screen);
    for (const auto& [px, py] : {std::pair{5, 5}, std::pair{40, 20}, std::pair{63, 47}}) {
      const Rgba on_screen = screen->At(px, py);
      const Rgba in_window = own->At(px, py);
      EXPECT_EQ((Rgba{on_screen[0], on_screen[1], on_screen[2], 0}),
                (Rgba{in_window[0], in_window[1], in_window[2], 0}));
    }
  }

  // The screen shows another program's opaque window over the form for a moment.
  void CoverAndUncover() {
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = 0x00FF00;
    const Window cover =
        XCreateWindow(observer_, DefaultRootWindow(observer_), 90, 70, 100, 80, 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(observer_, cover);
    XSync(observer_, False);
    XDestroyWindow(observer_, cover);
    XSync(observer_, False);
  }

  // Another program draws over the form's pixels and has the server tell the form that they
  // need painting (an exposure, as when contents are lost).
  void ScribbleAndExpose() {
    GC gc = XCreateGC(observer_, Native(), 0, nullptr);
    XSetForeground(observer_, gc, 0xFF00FF00);
    XFillRectangle(observer_, Native(), gc, 0, 0, 64, 48);
    XFreeGC(observer_, gc);
    XClearArea(observer_, Native(), 0, 0, 0, 0, True);
    XSync(observer_, False);
  }

  // Serves the form's thread's messages, as a program's message loop does, until done() or a
  // deadline that allows a busy machine.
  static bool ServeUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      MSG msg;
      while (PeekMessageW(&msg, HWND{}, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_PAINT) {
          ValidateRect(msg.hwnd, nullptr);  // the window has no handler to paint it
        } else {
          DispatchMessageW(&msg);
        }
      }
      if (done()) {
        return true;
      }
      MsgWaitForMultipleObjectsEx(0, nullptr, 50, QS_ALLINPUT, 0);
    }
    return done();
  }

  // The form's pixel as premultiplied blue, green, red, alpha.
  Rgba PixelAt(int x, int y) {
    XSync(observer_, False);
    const auto own = platform::testing::ReadPixels(observer_, Native(), x, y, 1, 1);
    return own ? own->At(0, 0) : Rgba{};
  }

  bool ServerOffers(const char* extension) {
    int opcode = 0, event = 0, error = 0;
    return XQueryExtension(observer_, extension, &opcode, &event, &error);
  }

  platform::testing::XvfbServer server_{640, 480};
  std::unique_ptr<platform::testing::ScopedWindowSystem> windows_;
  Display* observer_ = nullptr;
  Atom motif_hints_ = 0;
  Form form_{};
  vcl::TBitmap frame_;
  gs::TPerPixelLayeredWindowMaker maker_;
};

TEST_F(LayeredWindowOnX11, ShowsTheFrameScaledByTheConstantAlpha) {
  const bool server_offers_shm = XShmQueryExtension(observer_);
  for (const int alpha : {255, 128, 0}) {
    SCOPED_TRACE(alpha);
    maker_.SetConstantAlpha(static_cast<std::uint8_t>(alpha));
    maker_.PresentForm(form_, frame_);
    EXPECT_EQ(x11::LastImageUsedSharedMemory(), server_offers_shm);
    ExpectFrame(alpha);
  }
  // Alpha 0: still layered and mapped, only fully transparent.
  EXPECT_TRUE(IsWindowVisible(form_.window));
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(form_.window, GWL_EXSTYLE)) & WS_EX_LAYERED,
            WS_EX_LAYERED);
}

TEST_F(LayeredWindowOnX11, TwoPresentsWriteTheStyleOnce) {
  StyleWrites();
  maker_.PresentForm(form_, frame_);
  EXPECT_EQ(StyleWrites(), 1);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(form_.window, GWL_EXSTYLE)) &
                (WS_EX_LAYERED | WS_EX_TRANSPARENT),
            WS_EX_LAYERED);
  maker_.PresentForm(form_, frame_);
  EXPECT_EQ(StyleWrites(), 0);
}

TEST_F(LayeredWindowOnX11, ClickThroughGivesTheWindowAnEmptyInputShape) {
  const auto input_rectangles = [this] {
    XSync(observer_, False);
    int count = -1;
    int ordering = 0;
    XRectangle* rectangles =
        XShapeGetRectangles(observer_, Native(), ShapeInput, &count, &ordering);
    if (rectangles) {
      XFree(rectangles);
    }
    return count;
  };
  maker_.SetClickThrough(true);
  maker_.PresentForm(form_, frame_);
  EXPECT_EQ(input_rectangles(), 0);
  maker_.SetClickThrough(false);
  maker_.PresentForm(form_, frame_);
  EXPECT_EQ(input_rectangles(), 1);
}

TEST_F(LayeredWindowOnX11, WithoutSharedMemoryAndAfterBeingHiddenTheFrameIsTheSame) {
  x11::AllowSharedMemoryImages(false);
  maker_.SetConstantAlpha(128);
  maker_.PresentForm(form_, frame_);
  EXPECT_FALSE(x11::LastImageUsedSharedMemory());
  ExpectFrame(128);
  // The server keeps the image: hiding and showing again needs no new frame.
  ShowWindow(form_.window, SW_HIDE);
  ShowWindow(form_.window, SW_SHOWNOACTIVATE);
  ExpectFrame(128);
}

// Hiding lets go of the window's pixmap, GC and segment: the server still shows the last frame
// when the window is shown again, and the next frame is pushed through new ones, with and
// without shared memory.
TEST_F(LayeredWindowOnX11, AfterBeingHiddenTheLastFrameStaysAndTheNextIsPushedAfresh) {
  for (const bool shared : {true, false}) {
    SCOPED_TRACE(shared);
    x11::AllowSharedMemoryImages(shared);
    maker_.SetConstantAlpha(200);
    maker_.PresentForm(form_, frame_);
    ExpectFrame(200);
    ShowWindow(form_.window, SW_HIDE);
    ShowWindow(form_.window, SW_SHOWNOACTIVATE);
    ExpectFrame(200);
    ShowWindow(form_.window, SW_HIDE);
    ShowWindow(form_.window, SW_SHOWNOACTIVATE);
    maker_.SetConstantAlpha(64);
    maker_.PresentForm(form_, frame_);
    EXPECT_EQ(x11::LastImageUsedSharedMemory(), shared && XShmQueryExtension(observer_));
    ExpectFrame(64);
  }
}

// The ways an image reaches the window: composited on the server (RENDER) or scaled here, each
// with and without shared memory.
struct Way {
  const char* name;
  bool shared_memory;
  bool render;
};
constexpr Way kWays[] = {{"RENDER and MIT-SHM", true, true},
                         {"RENDER without MIT-SHM", false, true},
                         {"MIT-SHM without RENDER", true, false},
                         {"neither RENDER nor MIT-SHM", false, false}};

// The fade's later frames: the window shows the frame it was given last at the new alpha, also
// after another window covered it for a moment, and after being hidden it has no frame for a
// change of the alpha but still shows its last one.
TEST_F(LayeredWindowOnX11, AnUpdateOfTheAlphaAloneShowsTheLastFrameAtTheNewAlpha) {
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.name);
    x11::AllowSharedMemoryImages(way.shared_memory);
    x11::AllowRenderImages(way.render);
    maker_.SetConstantAlpha(200);
    maker_.PresentForm(form_, frame_);
    EXPECT_EQ(x11::LastImageUsedRender(), way.render && ServerOffers("RENDER"));
    EXPECT_EQ(x11::LastImageUsedSharedMemory(), way.shared_memory && ServerOffers("MIT-SHM"));
    ExpectFrame(200);
    for (const int alpha : {90, 0, 255, 1}) {
      SCOPED_TRACE(alpha);
      maker_.SetConstantAlpha(static_cast<std::uint8_t>(alpha));
      ASSERT_TRUE(maker_.PresentFormAlpha(form_));
      ExpectFrame(alpha);
    }
    maker_.SetConstantAlpha(90);
    ASSERT_TRUE(maker_.PresentFormAlpha(form_));

    // Uncovered, or exposed after another program drew over it, the window shows the frame
    // again (the server repaints its background, or the thread's event pump composites it
    // again).
    const auto shows = [this](int x, int y, std::array<double, 4> want) {
      const Rgba got = PixelAt(x, y);
      for (int c = 0; c < 4; ++c) {
        if (std::abs(got[c] - want[c]) > 1) {
          return false;
        }
      }
      return true;
    };
    const double s = 90 / 255.0;
    for (const bool scribbled : {false, true}) {
      SCOPED_TRACE(scribbled ? "drawn over and exposed" : "covered and uncovered");
      if (scribbled) {
        ScribbleAndExpose();
      } else {
        CoverAndUncover();
      }
      EXPECT_TRUE(ServeUntil([&] {
        return shows(5, 5, {200 * s, 0, 0, 255 * s}) && shows(40, 20, {0, 100 * s, 0, 128 * s});
      }));
      ExpectFrame(90);
    }

    ShowWindow(form_.window, SW_HIDE);
    EXPECT_FALSE(maker_.PresentFormAlpha(form_));
    ShowWindow(form_.window, SW_SHOWNOACTIVATE);
    ExpectFrame(90);
  }
}

// A frame of another size goes to the server afresh; the alpha alone then changes it, and the
// first size comes back as well.
TEST_F(LayeredWindowOnX11, AFrameOfAnotherSizeIsUploadedAfresh) {
  vcl::TBitmap small;
  overlay_test::Make(small, vcl::pf32bit, 32, 24, {40, 80, 120, 160});
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.name);
    x11::AllowSharedMemoryImages(way.shared_memory);
    x11::AllowRenderImages(way.render);
    maker_.SetConstantAlpha(150);
    maker_.PresentForm(form_, frame_);
    ExpectFrame(150);
    maker_.PresentForm(form_, small);
    XSync(observer_, False);
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(observer_, Native(), &attributes));
    EXPECT_EQ(attributes.width, 32);
    EXPECT_EQ(attributes.height, 24);
    for (const int alpha : {150, 255, 64}) {
      SCOPED_TRACE(alpha);
      if (alpha != 150) {
        maker_.SetConstantAlpha(static_cast<std::uint8_t>(alpha));
        ASSERT_TRUE(maker_.PresentFormAlpha(form_));
      }
      const Rgba got = PixelAt(31, 23);
      const Rgba want{120, 80, 40, 160};  // red, green, blue, alpha as read back
      for (int c = 0; c < 4; ++c) {
        EXPECT_NEAR(got[c], want[c] * alpha / 255.0, 1) << "channel " << c;
      }
    }
    maker_.SetConstantAlpha(150);
    maker_.PresentForm(form_, frame_);
    ExpectFrame(150);
  }
}

}  // namespace
