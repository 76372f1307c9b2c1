#pragma once
// The widget tree of the overlay: every widget has a place in its parent, a size, visibility
// and an ordered list of children that it owns. PaintTo paints a widget and its subtree into
// a bitmap; each widget paints its own content at (0, 0), the target's drawing origin being
// moved to the widget's place and its clip region set to the widget's rectangle.
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>

#include "app/gs/bitmap_ops.h"

namespace gs {

// The window control that shows a widget tree; Invalidate asks it to repaint.
class WidgetHost {
 public:
  virtual void Invalidate() = 0;

 protected:
  ~WidgetHost() = default;
};

enum WidgetOption : std::uint8_t {
  PropagateEnabled = 2,  // SetEnabled is passed on to the children
  Buffered = 8,          // the widget and its subtree are painted off-screen first
};

class GsWidget {
 public:
  using Event = std::function<void(GsWidget& sender)>;

  GsWidget() = default;
  // Destroys the children. A widget that still has a parent is taken out of its parent's list.
  virtual ~GsWidget();
  GsWidget(const GsWidget&) = delete;
  GsWidget& operator=(const GsWidget&) = delete;

  // True when (x, y), in the parent's coordinates, lies inside the widget.
  virtual bool ContainsPoint(int x, int y) const;
  virtual void Loaded() {}
  // Moves the widget to another parent's list (at its end); none detaches it. The widget
  // itself or one of its descendants cannot become its parent.
  virtual void SetParent(GsWidget* parent);
  virtual void SetLeft(int left) { left_ = left; }
  virtual void SetTop(int top) { top_ = top; }
  virtual void SetWidth(int width) { SetBounds(left_, top_, width, height_); }
  virtual void SetHeight(int height) { SetBounds(left_, top_, width_, height); }
  virtual void SetEnabled(bool enabled);
  virtual void SetVisible(bool visible);
  virtual void SetText(const std::wstring& text);
  // Draws the widget's own content with its top-left corner at origin.
  virtual void Paint(vcl::TBitmap& target, Point origin);
  // Input hooks; widgets of this system take no input.
  virtual void MouseDown(int /*button*/, int /*shift*/, int /*x*/, int /*y*/) {}
  virtual void MouseUp(int /*button*/, int /*shift*/, int /*x*/, int /*y*/) {}
  virtual void MouseMove(int /*shift*/, int /*x*/, int /*y*/) {}
  virtual void KeyDown(int /*key*/, int /*shift*/) {}
  virtual void KeyUp(int /*key*/, int /*shift*/) {}
  virtual void MouseEnter() {}
  virtual void MouseLeave() {}
  virtual void FocusChanged() {}

  // Stores the place and size; raises OnResized when the size changed (a move alone is no
  // change). ContentWidth and ContentHeight grow to the size and never shrink.
  void SetBounds(int left, int top, int width, int height);
  // Asks the host of the tree's root to repaint.
  void Invalidate();
  // Paints the widget and its subtree into target. The target's drawing origin and clip
  // region are as before when it returns.
  void PaintTo(vcl::TBitmap& target);
  // Paints the widget and its subtree into a bitmap of the widget's size that starts blank, as
  // a new one would (every pixel zero), and returns it. The bitmap in frame is used again while
  // its size stays. Where the widget's own content replaces every pixel (PaintOntoBlank), the
  // bitmap is not cleared first and the content is copied instead of blended: the pixels are
  // those of clearing and painting.
  vcl::TBitmap& PaintFrame(std::unique_ptr<vcl::TBitmap>& frame);
  // List maintenance for SetParent: AddChild appends (it does not look for duplicates),
  // RemoveChild takes out every entry of the widget.
  void AddChild(GsWidget* child);
  void RemoveChild(GsWidget* child);

  int ContentWidth() const { return content_width_; }
  int ContentHeight() const { return content_height_; }
  GsWidget* Parent() const { return parent_; }
  std::uint8_t Options() const { return options_; }
  void SetOptions(std::uint8_t options) { options_ = options; }
  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Visible() const { return visible_; }
  bool Enabled() const { return enabled_; }
  std::uint8_t Alpha() const { return alpha_; }
  void SetAlpha(std::uint8_t alpha) { alpha_ = alpha; }
  // 0 copy, 1 straight alpha, 2 premultiplied alpha (any other value counts as 1).
  std::int32_t DrawMode() const { return draw_mode_; }
  void SetDrawMode(std::int32_t mode) { draw_mode_ = mode; }
  WidgetHost* Host() const { return host_; }
  void SetHost(WidgetHost* host) { host_ = host; }
  int ScrollX() const { return scroll_x_; }
  int ScrollY() const { return scroll_y_; }
  void SetScroll(int x, int y) {
    scroll_x_ = x;
    scroll_y_ = y;
  }
  const std::wstring& Text() const { return text_; }
  // Null until the first child is added.
  const std::list<GsWidget*>* Children() const { return children_.get(); }

  // Paints the widget's own content at origin as Paint would onto a blank target, when that
  // content replaces every pixel of the widget's rectangle (within the target) with pixels that
  // do not depend on what lies beneath; returns false and draws nothing otherwise. The base
  // widget draws nothing and answers false.
  virtual bool PaintOntoBlank(vcl::TBitmap& target, Point origin);

  // Raised after the widget and its subtree were painted.
  Event OnPainted;
  // Raised by SetBounds when the width or height changed.
  Event OnResized;

 private:
  static void PaintTree(GsWidget& widget, vcl::TBitmap& target);
  void PaintChildren(vcl::TBitmap& target);

  int content_width_ = 0;
  int content_height_ = 0;
  GsWidget* parent_ = nullptr;
  std::uint8_t options_ = 0;
  int left_ = 0;
  int top_ = 0;
  int width_ = 0;
  int height_ = 0;
  bool visible_ = true;
  bool enabled_ = true;
  std::uint8_t alpha_ = 255;
  std::int32_t draw_mode_ = 2;
  WidgetHost* host_ = nullptr;
  int scroll_x_ = 0;
  int scroll_y_ = 0;
  std::wstring text_;
  std::unique_ptr<std::list<GsWidget*>> children_;  // owned
};

}  // namespace gs
