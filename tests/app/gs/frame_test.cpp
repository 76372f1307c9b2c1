// The frame of the level display (PaintFrame): where the picture widget covers a kept frame it
// is copied in without clearing the frame first, and everywhere the pixels, and those that
// reach the window at each constant alpha, are those of clearing the frame and painting it.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/gs/layered_window.h"
#include "app/gs/text_painter.h"
#include "app/gs/wdg_image.h"
#include "platform/testing/headless_window_system.h"
#include "platform/user32/layered_window.h"
#include "platform/user32/window.h"
#include "tests/support/pixels.h"

namespace {

using overlay_test::Get;
using overlay_test::Make;
using overlay_test::Px;
using overlay_test::Set;
using platform::HWND;

// A level picture: premultiplied, partly transparent (alpha 0 to 255), with a clear corner.
void MakePicture(vcl::TBitmap& picture, int width, int height) {
  Make(picture, vcl::pf32bit, width, height, {0, 0, 0, 0});
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int a = (x < 5 && y < 5) ? 0 : (x * 37 + y * 11) % 256;
      Set(picture, x, y, {a * 3 / 4, a / 2, a, a});
    }
  }
}

// A name blended over what lies beneath, as the level names are.
class Label final : public gs::GsWidget {
 public:
  void Paint(vcl::TBitmap& target, gs::Point origin) override {
    target.Canvas().Font().SetColor(vcl::clWhite);
    target.Canvas().Font().SetSize(13);
    GetTextPainter().PaintText(target, "Ivy Bridge 4.0G",
                               {origin.x, origin.y, origin.x + Width(), origin.y + Height()}, 0x15,
                               0, 1);
  }
};

struct FrameCase {
  const char* name;
  int picture_width, picture_height;  // the widget is 40 x 30
  std::uint8_t widget_alpha;
  bool picture24;  // a picture without alpha, drawn as opaque
  bool label;
  bool copied;  // the picture replaces the kept frame's pixels without a clear
};

class PaintFrameTable : public ::testing::TestWithParam<FrameCase> {
 protected:
  static constexpr int kWidth = 40;
  static constexpr int kHeight = 30;

  void SetUp() override {
    const FrameCase& c = GetParam();
    widget_.SetAutoSize(false);
    widget_.SetBounds(0, 0, kWidth, kHeight);
    MakePicture(widget_.Picture(), c.picture_width, c.picture_height);
    widget_.SetAlpha(c.widget_alpha);
    if (c.picture24) {
      widget_.Picture().SetPixelFormat(vcl::pf24bit);
    }
    if (c.label) {
      auto* label = new Label;  // owned by the widget
      label->SetBounds(0, 12, kWidth, 18);
      label->SetParent(&widget_);
    }
    widget_.OnPainted = [this](gs::GsWidget&) { ++painted_; };
  }

  // The general way: a blank frame, the widget painted into it.
  std::unique_ptr<vcl::TBitmap> Cleared() {
    std::unique_ptr<vcl::TBitmap> frame;
    widget_.PaintTo(gs::BlankFrame(frame, kWidth, kHeight));
    return frame;
  }

  static HWND NewWindow() {
    return platform::CreateWindowExW(0, L"TMainForm", L"", platform::WS_POPUP, 0, 0, kWidth,
                                     kHeight, platform::HWND{}, nullptr);
  }
  static std::vector<std::uint8_t> Shown(platform::HWND window) {
    const std::optional<platform::LayeredContent> content = platform::LayeredWindowContent(window);
    return content ? content->pixels : std::vector<std::uint8_t>{};
  }

  platform::testing::HeadlessWindows windows_;
  gs::WdgImage widget_;
  int painted_ = 0;
};

TEST_P(PaintFrameTable, TheKeptFrameGetsThePixelsOfClearingAndPainting) {
  const FrameCase& c = GetParam();
  const std::unique_ptr<vcl::TBitmap> cleared = Cleared();

  // A kept frame that still shows something else (an earlier frame, every byte set).
  std::unique_ptr<vcl::TBitmap> kept;
  widget_.PaintFrame(kept);
  vcl::TBitmap* const bitmap = kept.get();
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      Set(*kept, x, y, {200, 100, 50, 250});
    }
  }
  painted_ = 0;
  vcl::TBitmap& frame = widget_.PaintFrame(kept);
  EXPECT_EQ(&frame, bitmap) << "the kept frame is used again";
  EXPECT_EQ(painted_, 1);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      ASSERT_EQ(Get(frame, x, y), Get(*cleared, x, y)) << c.name << " at " << x << ", " << y;
    }
  }
  // Which way the frame took: the picture copied over the old pixels, or cleared and painted.
  vcl::TBitmap probe;
  probe.SetSize(kWidth, kHeight);
  EXPECT_EQ(widget_.PaintOntoBlank(probe, {0, 0}), c.copied) << c.name;
  if (c.copied) {
    EXPECT_EQ(Get(probe, 20, 5), Get(widget_.Picture(), 20, 5));
  }

  // Pushed with the display's alphas, both frames show the same on the window.
  const HWND general = NewWindow();
  const HWND fast = NewWindow();
  gs::TPerPixelLayeredWindowMaker maker;
  maker.SetUseConstantAlpha(true);
  maker.SetUsePerPixelAlpha(true);
  for (const int alpha : {0, 1, 254, 255}) {
    maker.SetConstantAlpha(static_cast<std::uint8_t>(alpha));
    maker.Present(general, *cleared);
    maker.Present(fast, widget_.PaintFrame(kept));
    const std::vector<std::uint8_t> want = Shown(general);
    ASSERT_EQ(want.size(), static_cast<std::size_t>(kWidth) * kHeight * 4);
    EXPECT_EQ(Shown(fast), want) << c.name << " at alpha " << alpha;
    // Every byte of the frame times alpha / 255, rounded.
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const Px p = Get(*cleared, x, y);
        const std::uint8_t* shown = want.data() + (static_cast<std::size_t>(y) * kWidth + x) * 4;
        const int channels[4] = {p.b, p.g, p.r, p.a};
        for (int i = 0; i < 4; ++i) {
          ASSERT_EQ(shown[i], (channels[i] * alpha + 127) / 255)
              << c.name << " at alpha " << alpha << ", " << x << ", " << y;
        }
      }
    }
  }
  platform::DestroyWindow(general);
  platform::DestroyWindow(fast);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PaintFrameTable,
    ::testing::Values(FrameCase{"covering", 40, 30, 255, false, false, true},
                      FrameCase{"larger than the frame", 50, 45, 255, false, false, true},
                      FrameCase{"smaller than the frame", 25, 20, 255, false, false, false},
                      FrameCase{"narrower than the frame", 39, 30, 255, false, false, false},
                      FrameCase{"covering, with a name over it", 40, 30, 255, false, true, true},
                      FrameCase{"smaller, with a name over it", 25, 20, 255, false, true, false},
                      FrameCase{"drawn at alpha 254", 40, 30, 254, false, false, false},
                      FrameCase{"drawn at alpha 1", 40, 30, 1, false, false, false},
                      FrameCase{"a picture without alpha", 40, 30, 255, true, false, false}),
    [](const ::testing::TestParamInfo<FrameCase>& param) {
      std::string name;
      for (const char* p = param.param.name; *p; ++p) {
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      }
      return name;
    });

// A hidden widget, or one that is placed off the frame's corner, leaves the frame blank or
// partly blank as a cleared one: neither is copied.
TEST(PaintFrame, AHiddenOrMovedWidgetGetsTheGeneralPath) {
  platform::testing::HeadlessWindows windows;
  gs::WdgImage widget;
  MakePicture(widget.Picture(), 20, 20);
  std::unique_ptr<vcl::TBitmap> kept;
  widget.PaintFrame(kept);
  Set(*kept, 10, 10, {1, 2, 3, 4});
  widget.SetVisible(false);
  EXPECT_EQ(Get(widget.PaintFrame(kept), 10, 10), (Px{0, 0, 0, 0}));
  widget.SetVisible(true);
  widget.SetLeft(3);
  vcl::TBitmap& moved = widget.PaintFrame(kept);
  EXPECT_EQ(Get(moved, 0, 10), (Px{0, 0, 0, 0}));
  EXPECT_EQ(Get(moved, 13, 10), Get(widget.Picture(), 10, 10));
}

}  // namespace
