// The widget tree: geometry, parents and children, events, painting through origin and clip,
// and the picture widget's draw modes.
#include <gtest/gtest.h>

#include "app/gs/wdg_image.h"
#include "platform/gdi32/gdi_handles.h"
#include "tests/support/pixels.h"

namespace {

using gs::GsWidget;
using gs::WdgImage;
using overlay_test::CountOther;
using overlay_test::Get;
using overlay_test::Make;
using overlay_test::Px;

// Paints an opaque colour over far more than its own rectangle; the clip keeps it inside.
class ColourBox final : public GsWidget {
 public:
  explicit ColourBox(Px colour) { Make(fill_, vcl::pf32bit, 100, 100, colour); }
  void Paint(vcl::TBitmap& target, gs::Point origin) override {
    gs::BlendBitmap(target, {origin.x - 50, origin.y - 50, origin.x + 50, origin.y + 50}, fill_,
                    {0, 0}, 255);
  }

 private:
  vcl::TBitmap fill_;
};

class CountingHost final : public gs::WidgetHost {
 public:
  void Invalidate() override { ++repaints; }
  int repaints = 0;
};

ColourBox* AddBox(GsWidget& parent, Px colour, int left, int top, int width, int height) {
  auto* box = new ColourBox(colour);  // owned by parent from SetParent on
  box->SetBounds(left, top, width, height);
  box->SetParent(&parent);
  return box;
}

const Px kEmpty{0, 0, 0, 0};
const Px kRed{0, 0, 255, 255};
const Px kBlue{255, 0, 0, 255};

void NewFrame(vcl::TBitmap& frame, int width, int height) {
  frame.SetPixelFormat(vcl::pf32bit);
  frame.Canvas().Brush().SetColor(vcl::clBlack);
  frame.SetSize(width, height);
}

TEST(GsWidget, GeometryEventsAndContentSize) {
  GsWidget widget;
  int resized = 0;
  widget.OnResized = [&](GsWidget& sender) {
    EXPECT_EQ(&sender, &widget);
    ++resized;
  };
  widget.SetBounds(1, 2, 30, 40);
  EXPECT_EQ(resized, 1);
  widget.SetWidth(30);
  widget.SetLeft(9);
  widget.SetTop(9);
  widget.SetBounds(0, 0, 30, 40);  // a move alone is no change
  EXPECT_EQ(resized, 1);
  EXPECT_EQ(widget.ContentWidth(), 30);
  widget.SetBounds(0, 0, 50, 10);
  EXPECT_EQ(resized, 2);
  EXPECT_EQ(widget.ContentWidth(), 50);
  EXPECT_EQ(widget.ContentHeight(), 40);
  widget.SetWidth(5);
  EXPECT_EQ(widget.ContentWidth(), 50);

  widget.SetBounds(10, 20, 5, 5);
  EXPECT_TRUE(widget.ContainsPoint(10, 20));
  EXPECT_TRUE(widget.ContainsPoint(14, 24));
  EXPECT_FALSE(widget.ContainsPoint(15, 20));
  EXPECT_FALSE(widget.ContainsPoint(10, 25));
  EXPECT_FALSE(widget.ContainsPoint(9, 20));
}

TEST(GsWidget, ParentsAndChildrenStayConsistent) {
  GsWidget first;
  GsWidget second;
  auto* a = new GsWidget();
  auto* b = new GsWidget();
  a->SetParent(&first);
  b->SetParent(&first);
  a->SetParent(&first);  // the same parent: nothing changes
  ASSERT_EQ(first.Children()->size(), 2u);
  EXPECT_EQ(first.Children()->front(), a);
  a->SetParent(&second);
  b->SetParent(&second);  // moved children go to the end
  EXPECT_TRUE(first.Children()->empty());
  EXPECT_EQ(second.Children()->front(), a);
  EXPECT_EQ(second.Children()->back(), b);
  EXPECT_EQ(a->Parent(), &second);
  // A widget cannot become its own ancestor.
  second.SetParent(a);
  EXPECT_EQ(second.Parent(), nullptr);
  // Destroying a child that still has a parent takes it out of the parent's list.
  delete b;
  EXPECT_EQ(second.Children()->size(), 1u);
}

TEST(GsWidget, RepaintRequestsGoToTheRootsHost) {
  CountingHost host;
  GsWidget root;
  root.SetHost(&host);
  root.SetOptions(gs::PropagateEnabled);
  auto* child = new GsWidget();
  child->SetParent(&root);
  auto* grandchild = new GsWidget();
  grandchild->SetParent(child);
  child->SetVisible(true);  // unchanged: no request
  child->SetText(L"");
  EXPECT_EQ(host.repaints, 0);
  grandchild->SetText(L"level");
  EXPECT_EQ(host.repaints, 1);
  root.SetEnabled(false);
  EXPECT_FALSE(child->Enabled());
  EXPECT_TRUE(grandchild->Enabled());  // the child does not pass it on without the option
  EXPECT_EQ(host.repaints, 3);
}

TEST(PaintTo, AnInvisibleWidgetPaintsNothingAndRaisesNothing) {
  GsWidget root;
  root.SetBounds(0, 0, 20, 20);
  ColourBox* box = AddBox(root, kRed, 2, 2, 5, 5);
  int painted = 0;
  box->OnPainted = [&](GsWidget&) { ++painted; };
  root.OnPainted = [&](GsWidget&) { ++painted; };
  vcl::TBitmap frame;
  NewFrame(frame, 20, 20);
  root.SetVisible(false);
  root.PaintTo(frame);
  EXPECT_EQ(painted, 0);
  EXPECT_EQ(CountOther(frame, kEmpty), 0);
  root.SetVisible(true);
  box->SetVisible(false);
  root.PaintTo(frame);
  EXPECT_EQ(painted, 1);
  EXPECT_EQ(CountOther(frame, kEmpty), 0);
}

TEST(PaintTo, ChildrenPaintInOrderInsideThemselvesAndMayLeaveTheirParent) {
  GsWidget root;
  root.SetBounds(0, 0, 40, 40);
  GsWidget* parent = AddBox(root, {0, 255, 0, 255}, 10, 10, 10, 10);
  AddBox(*parent, kRed, 5, 5, 10, 10);  // reaches 10 beyond its parent's right and bottom
  AddBox(*parent, kBlue, 8, 8, 4, 4);   // added later: on top
  vcl::TBitmap frame;
  NewFrame(frame, 40, 40);
  root.PaintTo(frame);
  EXPECT_EQ(Get(frame, 10, 10), (Px{0, 255, 0, 255}));
  EXPECT_EQ(Get(frame, 24, 24), kRed);    // outside the parent, inside the child
  EXPECT_EQ(Get(frame, 25, 25), kEmpty);  // never outside the child itself
  EXPECT_EQ(Get(frame, 19, 19), kBlue);
  EXPECT_EQ(Get(frame, 21, 18), kBlue);
  EXPECT_EQ(Get(frame, 22, 18), kRed);
  EXPECT_EQ(Get(frame, 9, 9), kEmpty);
  EXPECT_EQ(CountOther(frame, kEmpty), 10 * 10 + 10 * 10 - 5 * 5);
}

TEST(PaintTo, LeavesTheTargetsOriginAndClipAsTheyWere) {
  GsWidget root;
  root.SetBounds(3, 4, 10, 10);
  AddBox(root, kRed, 1, 1, 2, 2);
  vcl::TBitmap frame;
  NewFrame(frame, 20, 20);
  const platform::HDC dc = frame.Canvas().Handle();
  const platform::UniqueRegion region(platform::CreateRectRgn(0, 0, 0, 0));

  root.PaintTo(frame);
  platform::POINT origin{};
  platform::GetViewportOrgEx(dc, &origin);
  EXPECT_EQ(origin, (platform::POINT{0, 0}));
  EXPECT_EQ(platform::GetClipRgn(dc, region.get()), 0);

  platform::SetViewportOrgEx(dc, 1, 2, nullptr);
  const platform::UniqueRegion clip(platform::CreateRectRgn(0, 0, 6, 7));
  platform::SelectClipRgn(dc, clip.get());
  root.PaintTo(frame);
  platform::GetViewportOrgEx(dc, &origin);
  EXPECT_EQ(origin, (platform::POINT{1, 2}));
  ASSERT_EQ(platform::GetClipRgn(dc, region.get()), 1);
  platform::RECT box{};
  platform::GetRgnBox(region.get(), &box);
  EXPECT_EQ(box, (platform::RECT{0, 0, 6, 7}));
  // The root's clip replaced the outer one: the child at (1+3+1, 2+4+1) was painted.
  EXPECT_EQ(Get(frame, 5, 7), kRed);
}

TEST(PaintTo, BufferedWidgetsBlendTheirContentFromTheScrollPoint) {
  GsWidget root;
  root.SetOptions(gs::Buffered);
  root.SetBounds(0, 0, 30, 30);
  root.SetBounds(2, 2, 10, 10);  // the content stays 30 x 30
  AddBox(root, kRed, 15, 15, 5, 5);
  root.SetScroll(10, 10);
  vcl::TBitmap frame;
  NewFrame(frame, 20, 20);
  root.PaintTo(frame);
  // Content point (15, 15) shows at the widget's (5, 5), in the frame at (7, 7).
  EXPECT_EQ(Get(frame, 7, 7), kRed);
  EXPECT_EQ(Get(frame, 11, 11), kRed);
  EXPECT_EQ(Get(frame, 6, 6), kEmpty);
  EXPECT_EQ(CountOther(frame, kEmpty), 25);
}

TEST(WdgImage, FollowsItsPictureButNotAnEmptyOne) {
  WdgImage image;
  EXPECT_TRUE(image.AutoSize());
  vcl::TBitmap picture;
  Make(picture, vcl::pf32bit, 268, 240, kRed);
  image.Picture().Assign(&picture);
  EXPECT_EQ(image.Width(), 268);
  EXPECT_EQ(image.Height(), 240);
  vcl::TBitmap empty;
  image.Picture().Assign(&empty);
  EXPECT_EQ(image.Width(), 268);
  EXPECT_EQ(image.Height(), 240);
  image.SetAutoSize(false);
  picture.SetSize(10, 10);
  image.Picture().Assign(&picture);
  EXPECT_EQ(image.Width(), 268);
}

struct DrawModeCase {
  int mode;
  vcl::TPixelFormat target_format;
  Px picture;
  std::uint8_t alpha;
  Px target;
  Px expected;
};

class DrawModes : public ::testing::TestWithParam<DrawModeCase> {};

TEST_P(DrawModes, DrawThePictureByModeAndTargetFormat) {
  const DrawModeCase& c = GetParam();
  WdgImage image;
  image.SetDrawMode(c.mode);
  image.SetAlpha(c.alpha);
  vcl::TBitmap picture;
  Make(picture, vcl::pf32bit, 4, 4, c.picture);
  image.Picture().Assign(&picture);
  vcl::TBitmap frame;
  Make(frame, c.target_format, 6, 6, c.target);
  image.PaintTo(frame);
  const Px got = Get(frame, 3, 3);
  EXPECT_NEAR(got.b, c.expected.b, 1) << got;
  EXPECT_NEAR(got.g, c.expected.g, 1) << got;
  EXPECT_NEAR(got.r, c.expected.r, 1) << got;
  EXPECT_EQ(got.a, c.expected.a) << got;
  const Px untouched =
      c.target_format == vcl::pf32bit ? c.target : Px{c.target.b, c.target.g, c.target.r, -1};
  EXPECT_EQ(Get(frame, 4, 4), untouched);
  // The stored picture keeps its own form.
  EXPECT_EQ(Get(image.Picture(), 0, 0), c.picture);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DrawModes,
    ::testing::Values(
        // 2: premultiplied "over" with the widget's alpha.
        DrawModeCase{2, vcl::pf32bit, {100, 0, 0, 128}, 255, {0, 0, 200, 255}, {100, 0, 100, 255}},
        DrawModeCase{2, vcl::pf32bit, {200, 0, 0, 255}, 128, {0, 0, 0, 0}, {100, 0, 0, 128}},
        // 1: straight alpha, premultiplied for drawing.
        DrawModeCase{1, vcl::pf32bit, {200, 0, 0, 128}, 255, {0, 0, 0, 0}, {100, 0, 0, 128}},
        DrawModeCase{7, vcl::pf32bit, {200, 0, 0, 128}, 255, {0, 0, 0, 0}, {100, 0, 0, 128}},
        // 0: the premultiplied picture replaces the pixels, alpha included.
        DrawModeCase{0, vcl::pf32bit, {200, 0, 0, 128}, 255, {9, 9, 9, 255}, {100, 0, 0, 128}},
        // Other targets: the software blend of the straight picture.
        DrawModeCase{1, vcl::pf24bit, {200, 0, 0, 255}, 255, {0, 0, 100, 0}, {200, 0, 0, -1}},
        DrawModeCase{0, vcl::pf24bit, {200, 0, 0, 0}, 255, {0, 0, 100, 0}, {0, 0, 100, -1}}));

}  // namespace
