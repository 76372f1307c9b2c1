// The layered window maker on headless windows: modes, style bits, what reaches the window.
#include <gtest/gtest.h>

#include "app/gs/layered_window.h"
#include "platform/testing/fake_modules.h"
#include "platform/testing/headless_window_system.h"
#include "platform/user32/layered_window.h"
#include "platform/user32/window.h"
#include "tests/support/pixels.h"

namespace {

using namespace platform;
using overlay_test::Make;
using overlay_test::Px;

// Form gives a window handle the Handle() accessor that PresentForm and PresentFormAlpha read.
struct Form {
  HWND window;
  HWND Handle() const { return window; }
};

// Records the last update instead of performing it.
struct RecordedUpdate {
  int calls = 0;
  HWND window{};
  POINT destination{};
  SIZE size{};
  POINT source{};
  int source_bits = 0;
  COLORREF key = 0;
  BLENDFUNCTION blend{};
  DWORD flags = 0;
};
// RecordUpdate is handed over as a bare function pointer, so it records into this global. Each
// test that installs it resets the global first.
RecordedUpdate recorded;

// RecordUpdate stands in for user32's UpdateLayeredWindow. It copies every pointed-to argument, so
// the maker must pass a destination, size, source point and blend that are all non-null.
BOOL PLATFORM_WINAPI RecordUpdate(HWND window, HDC, POINT* destination, SIZE* size, HDC source_dc,
                                  POINT* source_point, COLORREF key, BLENDFUNCTION* blend,
                                  DWORD flags) {
  ++recorded.calls;
  recorded.window = window;
  recorded.destination = *destination;
  recorded.size = *size;
  recorded.source = *source_point;
  recorded.key = key;
  recorded.blend = *blend;
  recorded.flags = flags;
  // The image is selected into the source context.
  const HBITMAP image = SelectObject(source_dc, CreateCompatibleBitmap(nullptr, 1, 1));
  BITMAP info{};
  GetObjectW(image, sizeof info, &info);
  recorded.source_bits = info.bmBitsPixel;
  DeleteObject(SelectObject(source_dc, image));
  return TRUE;
}

class LayeredWindow : public ::testing::Test {
 protected:
  // A visible popup that starts input-transparent, as the main form does.
  static HWND NewWindow(DWORD ex_style = WS_EX_TRANSPARENT) {
    // Each window is created at (300, 200) with size 10 x 10, so any later size or position is the
    // maker's doing.
    return CreateWindowExW(ex_style | WS_EX_TOPMOST | WS_EX_TOOLWINDOW, L"TMainForm", L"Skyramp",
                           WS_POPUP | WS_VISIBLE, 300, 200, 10, 10, HWND{}, nullptr);
  }
  // Only the two bits the maker manages are kept, so the topmost and tool-window bits do not
  // affect comparisons.
  static DWORD Layering(HWND window) {
    return static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE)) &
           (WS_EX_LAYERED | WS_EX_TRANSPARENT);
  }
  // The pixel is read from the window's layered content in b, g, r, a byte order. With no content
  // the result is all -1, so pixel comparisons fail without reading past a buffer.
  static Px ContentAt(HWND window, int x, int y) {
    const std::optional<LayeredContent> content = LayeredWindowContent(window);
    if (!content) {
      return {-1, -1, -1, -1};
    }
    const std::uint8_t* p =
        content->pixels.data() + (static_cast<std::size_t>(y) * content->width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
  }
  // This is constant alpha 255 together with per-pixel alpha.
  static void AsTheMainFormDoes(gs::PerPixelLayeredWindowBase& maker) {
    maker.SetUseConstantAlpha(true);
    maker.SetConstantAlpha(255);
    maker.SetUsePerPixelAlpha(true);
  }

  platform::testing::HeadlessWindows windows_;
};

TEST_F(LayeredWindow, StartsWithTheUpdateFromUser32AndPlainSettings) {
  gs::TPerPixelLayeredWindowMaker maker;
  // Without a fake loader, the maker's update function is the platform's UpdateLayeredWindow.
  EXPECT_EQ(maker.UpdateLayeredWindowProc(), &platform::UpdateLayeredWindow);
  EXPECT_EQ(maker.ColorKey(), 0xFFFFFFFFu);
  EXPECT_FALSE(maker.UseColorKey());
  EXPECT_FALSE(maker.ClickThrough());
  EXPECT_FALSE(maker.UseConstantAlpha());
  EXPECT_EQ(maker.ConstantAlpha(), 255);
  EXPECT_FALSE(maker.UsePerPixelAlpha());
}

TEST_F(LayeredWindow, AlphaModeScalesByTheConstantAlphaKeepsThePlaceAndTakesTheSize) {
  const Form form{NewWindow()};
  gs::TPerPixelLayeredWindowMaker maker;
  AsTheMainFormDoes(maker);
  vcl::TBitmap frame;
  // The 40 x 30 frame is larger than the 10 x 10 window. Presenting it resizes the window but
  // keeps its corner at (300, 200).
  Make(frame, vcl::pf32bit, 40, 30, {100, 50, 25, 128});
  overlay_test::Set(frame, 39, 29, {0, 0, 0, 0});
  // Each channel is scaled by alpha / 255 and rounded. At 128, 25 gives (25 * 128 + 127) / 255 =
  // 13 and 128 gives 64, and alpha 0 clears every byte.
  const struct {
    std::uint8_t alpha;
    Px pixel;
  } cases[] = {{255, {100, 50, 25, 128}}, {128, {50, 25, 13, 64}}, {0, {0, 0, 0, 0}}};
  for (const auto& c : cases) {
    maker.SetConstantAlpha(c.alpha);
    maker.PresentForm(form, frame);
    // The transparent style of the form's creation is gone; the window stays layered and shown.
    EXPECT_EQ(Layering(form.window), WS_EX_LAYERED);
    EXPECT_TRUE(IsWindowVisible(form.window));
    RECT rect{};
    GetWindowRect(form.window, &rect);
    EXPECT_EQ(rect, (RECT{300, 200, 340, 230}));
    const Px got = ContentAt(form.window, 0, 0);
    EXPECT_NEAR(got.b, c.pixel.b, 1);
    EXPECT_NEAR(got.g, c.pixel.g, 1);
    EXPECT_NEAR(got.r, c.pixel.r, 1);
    EXPECT_NEAR(got.a, c.pixel.a, 1);
    EXPECT_EQ(ContentAt(form.window, 39, 29), (Px{0, 0, 0, 0}));
  }
}

TEST_F(LayeredWindow, TheConstantAlphaScalingIsExactlyRounded) {
  const Form form{NewWindow()};
  gs::TPerPixelLayeredWindowMaker maker;
  AsTheMainFormDoes(maker);
  vcl::TBitmap frame;  // 67 pixels a row: the vector code and its tail both run
  Make(frame, vcl::pf32bit, 67, 4, {0, 0, 0, 0});
  for (int y = 0; y < 4; ++y) {
    std::uint8_t* row = frame.ScanLine(y);
    for (int i = 0; i < 67 * 4; ++i) {
      // Each byte is its index plus 7 per row, cut to 8 bits, so every position and many values
      // are exercised.
      row[i] = static_cast<std::uint8_t>(i + y * 7);
    }
  }
  for (const int alpha : {1, 127, 128, 200, 254}) {
    maker.SetConstantAlpha(static_cast<std::uint8_t>(alpha));
    maker.PresentForm(form, frame);
    const std::optional<LayeredContent> content = LayeredWindowContent(form.window);
    ASSERT_TRUE(content);
    for (int y = 0; y < 4; ++y) {
      for (int i = 0; i < 67 * 4; ++i) {
        const int x = frame.ScanLine(y)[i];
        // Every byte must be (x * alpha + 127) / 255 exactly. For example, 255 at alpha 127 gives
        // 32512 / 255, which is 127.
        ASSERT_EQ(content->pixels[static_cast<std::size_t>(y * 67 * 4 + i)],
                  (x * alpha + 127) / 255)
            << "byte " << x << " at alpha " << alpha;
      }
    }
  }
}

TEST_F(LayeredWindow, ConstantAlphaWithA24BitImageStillAnnouncesPerPixelAlpha) {
  platform::testing::FakeModuleLoader loader;
  // The maker is built while the loader is in place, and the test expects its update to reach
  // RecordUpdate instead of user32's function.
  loader.Add(L"user32.dll", {{"UpdateLayeredWindow", reinterpret_cast<void*>(&RecordUpdate)}});
  recorded = {};
  const HWND window = NewWindow();
  gs::TPerPixelLayeredWindowMaker maker;
  maker.SetUseConstantAlpha(true);
  maker.SetConstantAlpha(77);
  vcl::TBitmap frame;
  Make(frame, vcl::pf24bit, 12, 8, {1, 2, 3, 0});
  // A 24-bit frame is selected as the source, yet the blend still announces AC_SRC_ALPHA, and the
  // only flag is ULW_ALPHA. The key stays at the maker's default.
  maker.Present(window, frame);
  EXPECT_EQ(recorded.calls, 1);
  EXPECT_EQ(recorded.window, window);
  EXPECT_EQ(recorded.destination, (POINT{300, 200}));
  EXPECT_EQ(recorded.size, (SIZE{12, 8}));
  EXPECT_EQ(recorded.source, (POINT{0, 0}));
  EXPECT_EQ(recorded.source_bits, 24);
  EXPECT_EQ(recorded.key, 0xFFFFFFFFu);
  EXPECT_EQ(recorded.blend.BlendOp, AC_SRC_OVER);
  EXPECT_EQ(recorded.blend.SourceConstantAlpha, 77);
  EXPECT_EQ(recorded.blend.AlphaFormat, AC_SRC_ALPHA);
  EXPECT_EQ(recorded.flags, ULW_ALPHA);
  // The bitmap's canvas takes its image back afterwards.
  frame.Canvas().FillRect({0, 0, 1, 1});
  EXPECT_EQ(overlay_test::Get(frame, 0, 0), (Px{255, 255, 255, -1}));
}

// With per-pixel alpha on, no constant alpha and a 24-bit frame, the maker drops layering. The
// window is invalidated only when the style actually changes.
TEST_F(LayeredWindow, PlainModeRemovesLayeringAndRedrawsOnlyOnChange) {
  const HWND window = NewWindow(WS_EX_LAYERED);
  gs::TPerPixelLayeredWindowMaker maker;
  maker.SetUsePerPixelAlpha(true);  // no constant alpha, a 24-bit image: plain mode
  vcl::TBitmap frame;
  Make(frame, vcl::pf24bit, 4, 4, {0, 0, 0, 0});
  // The pending update area is cleared first, so GetUpdateRect afterwards sees only what Present
  // caused.
  ValidateRect(window, nullptr);
  maker.Present(window, frame);
  EXPECT_EQ(Layering(window), 0u);
  RECT update{};
  EXPECT_TRUE(GetUpdateRect(window, &update, FALSE));
  ValidateRect(window, nullptr);
  // The second present changes no style bit, so it leaves nothing to repaint.
  maker.Present(window, frame);
  EXPECT_FALSE(GetUpdateRect(window, &update, FALSE));
  EXPECT_FALSE(LayeredWindowContent(window));
}

// Colour-key mode turns pixels of the key colour fully transparent and gives the others alpha 255.
// Click-through adds WS_EX_TRANSPARENT.
TEST_F(LayeredWindow, ColourKeyModeMakesTheKeyTransparent) {
  const HWND window = NewWindow();
  gs::TPerPixelLayeredWindowMaker maker;
  maker.SetUseColorKey(true);
  maker.SetColorKey(RGB(255, 0, 255));
  maker.SetClickThrough(true);
  vcl::TBitmap frame;
  Make(frame, vcl::pf24bit, 2, 1, {255, 0, 255, 0});
  overlay_test::Set(frame, 1, 0, {10, 20, 30, 0});
  maker.Present(window, frame);
  EXPECT_EQ(Layering(window), WS_EX_LAYERED | WS_EX_TRANSPARENT);
  EXPECT_EQ(ContentAt(window, 0, 0), (Px{0, 0, 0, 0}));
  EXPECT_EQ(ContentAt(window, 1, 0), (Px{10, 20, 30, 255}));
}

TEST_F(LayeredWindow, StyleBitsAreWrittenOnlyWhenTheyDiffer) {
  const HWND window = NewWindow(WS_EX_TRANSPARENT);
  gs::TPerPixelLayeredWindowMaker maker;
  // The return value is true only when the bits changed, so the identical second call returns
  // false.
  EXPECT_TRUE(maker.SetLayeredStyle(window, true, false));
  EXPECT_FALSE(maker.SetLayeredStyle(window, true, false));
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE)),
            WS_EX_LAYERED | WS_EX_TOPMOST | WS_EX_TOOLWINDOW);  // no other bit touched
  EXPECT_TRUE(maker.SetLayeredStyle(window, false, true));
  EXPECT_EQ(Layering(window), WS_EX_TRANSPARENT);
}

// The fake user32 has no UpdateLayeredWindow, so the maker's update function is null.
TEST_F(LayeredWindow, WithoutTheUpdateOnlyTheStyleChanges) {
  platform::testing::FakeModuleLoader loader;
  loader.Add(L"user32.dll", {});
  gs::TPerPixelLayeredWindowMaker maker;
  EXPECT_EQ(maker.UpdateLayeredWindowProc(), nullptr);
  AsTheMainFormDoes(maker);
  const HWND window = NewWindow();
  vcl::TBitmap frame;
  Make(frame, vcl::pf32bit, 5, 5, {9, 9, 9, 9});
  // The present still makes the window layered, but the window gets no content and keeps its 10 x
  // 10 size.
  maker.Present(window, frame);
  EXPECT_EQ(Layering(window), WS_EX_LAYERED);
  EXPECT_FALSE(LayeredWindowContent(window));
  RECT rect{};
  GetWindowRect(window, &rect);
  EXPECT_EQ(rect, (RECT{300, 200, 310, 210}));
}

TEST_F(LayeredWindow, TheUpdateRefusesWindowsThatAreNotLayered) {
  const HWND window = NewWindow(0);
  vcl::TBitmap frame;
  Make(frame, vcl::pf32bit, 5, 5, {9, 9, 9, 9});
  POINT origin{0, 0};
  SIZE size{5, 5};
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  // A window without WS_EX_LAYERED is refused.
  EXPECT_FALSE(platform::UpdateLayeredWindow(
      window, nullptr, nullptr, &size, frame.Canvas().Handle(), &origin, 0, &blend, ULW_ALPHA));
  SetWindowLongW(window, GWL_EXSTYLE, static_cast<LONG>(WS_EX_LAYERED));
  SIZE too_big{6, 5};
  // A size wider than the 5 x 5 source bitmap is also refused.
  EXPECT_FALSE(platform::UpdateLayeredWindow(
      window, nullptr, nullptr, &too_big, frame.Canvas().Handle(), &origin, 0, &blend, ULW_ALPHA));
  EXPECT_TRUE(platform::UpdateLayeredWindow(
      window, nullptr, nullptr, &size, frame.Canvas().Handle(), &origin, 0, &blend, ULW_ALPHA));
  EXPECT_EQ(ContentAt(window, 4, 4), (Px{9, 9, 9, 9}));
}

// The update without a source (UpdateLayeredWindow with only ULW_ALPHA's blend, PresentAlpha):
// the window shows the image it was given last at the new alpha, until a new image comes.
TEST_F(LayeredWindow, AnUpdateWithoutASourceShowsTheLastImageAtTheNewAlpha) {
  const Form form{NewWindow()};
  gs::TPerPixelLayeredWindowMaker maker;
  AsTheMainFormDoes(maker);
  vcl::TBitmap frame;
  Make(frame, vcl::pf32bit, 40, 30, {100, 50, 25, 128});
  overlay_test::Set(frame, 39, 29, {0, 0, 0, 0});
  maker.SetConstantAlpha(200);
  maker.PresentForm(form, frame);
  // The bitmap changes afterwards: the window keeps what it was given.
  Make(frame, vcl::pf32bit, 40, 30, {1, 2, 3, 4});
  // Every alpha scales the image given at alpha 200, not the scaled result. That is why 255 brings
  // back the original {100, 50, 25, 128}.
  const struct {
    std::uint8_t alpha;
    Px pixel;
  } cases[] = {{128, {50, 25, 13, 64}}, {0, {0, 0, 0, 0}}, {255, {100, 50, 25, 128}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.alpha));
    maker.SetConstantAlpha(c.alpha);
    EXPECT_TRUE(maker.PresentFormAlpha(form));
    EXPECT_EQ(ContentAt(form.window, 0, 0), c.pixel);
    EXPECT_EQ(ContentAt(form.window, 39, 29), (Px{0, 0, 0, 0}));
    RECT rect{};
    GetWindowRect(form.window, &rect);
    EXPECT_EQ(rect, (RECT{300, 200, 340, 230}));
  }
  // A new image replaces the kept one.
  maker.PresentForm(form, frame);
  maker.SetConstantAlpha(128);
  EXPECT_TRUE(maker.PresentFormAlpha(form));
  // The new image at 128 rounds as 1 to 1, 2 to 1, 3 to 2 and 4 to 2.
  EXPECT_EQ(ContentAt(form.window, 0, 0), (Px{1, 1, 2, 2}));
}

TEST_F(LayeredWindow, AnUpdateWithoutASourceNeedsAnImageOfTheSizeAndOnlyUlwAlphaChangesIt) {
  const HWND window = NewWindow(WS_EX_LAYERED);
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 128, AC_SRC_ALPHA};
  // No image yet: nothing to show.
  EXPECT_FALSE(platform::UpdateLayeredWindow(window, nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                                             &blend, ULW_ALPHA));
  EXPECT_FALSE(LayeredWindowContent(window));
  vcl::TBitmap frame;
  Make(frame, vcl::pf32bit, 5, 5, {200, 100, 50, 250});
  POINT origin{0, 0};
  SIZE size{5, 5};
  BLENDFUNCTION opaque{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  ASSERT_TRUE(platform::UpdateLayeredWindow(
      window, nullptr, nullptr, &size, frame.Canvas().Handle(), &origin, 0, &opaque, ULW_ALPHA));
  SIZE other{6, 5};
  // The kept 200, 100, 50, 250 image at alpha 128 rounds to 100, 50, 25, 125. A size that differs
  // from the image fails and changes nothing. ULW_OPAQUE succeeds but leaves the pixels alone, and
  // the window stays 5 x 5 throughout.
  const struct {
    const char* what;
    SIZE* size;
    DWORD flags;
    bool result;
    Px pixel;
  } cases[] = {
      {"the image's size", &size, ULW_ALPHA, true, {100, 50, 25, 125}},
      {"another size", &other, ULW_ALPHA, false, {100, 50, 25, 125}},
      {"ULW_OPAQUE moves only", nullptr, ULW_OPAQUE, true, {100, 50, 25, 125}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(platform::UpdateLayeredWindow(window, nullptr, nullptr, c.size, nullptr, nullptr, 0,
                                            &blend, c.flags) != FALSE,
              c.result);
    EXPECT_EQ(ContentAt(window, 2, 2), c.pixel);
    RECT rect{};
    GetWindowRect(window, &rect);
    EXPECT_EQ(rect, (RECT{300, 200, 305, 205}));
  }
  // Without the constant alpha in use the maker does not offer it.
  gs::TPerPixelLayeredWindowMaker maker;
  maker.SetUsePerPixelAlpha(true);
  // PresentAlpha returns false when constant alpha is off.
  EXPECT_FALSE(maker.PresentAlpha(window));
}

}  // namespace
