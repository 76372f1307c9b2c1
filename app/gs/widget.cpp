/*
 * Implements the widget tree. Parents own their children through a list, and SetParent keeps
 * parent_ and that list in step. PaintTree goes down the tree and wraps each widget in a
 * PaintScope, so the widget draws at (0, 0) clipped to its rectangle. A Buffered widget first
 * paints itself and its children into a 32-bit buffer of its content size, then blends the part at
 * its scroll offset. Invalidate walks up to the root's host.
 */
#include "app/gs/widget.h"

#include <algorithm>
#include <climits>

#include <unordered_set>
#include "app/gs/arithmetic.h"

#include "platform/gdi32/gdi_handles.h"

namespace gs {
namespace {

// Moves the target's drawing origin to a widget's place and clips to its rectangle; puts the
// origin and clip region back when it ends.
class PaintScope {
 public:
  // GetClipRgn needs an existing region to copy into, and it returns 1 only when a clip is set.
  // The new clip is in device units, so it starts at the moved origin x, y; a negative size gives
  // an empty region. SelectClipRgn copies the region, so the temporary can go when the constructor
  // ends.
  PaintScope(platform::HDC dc, int left, int top, int width, int height)
      : dc_(dc), saved_clip_(platform::CreateRectRgn(0, 0, 0, 0)) {
    platform::GetViewportOrgEx(dc_, &origin_);
    had_clip_ = platform::GetClipRgn(dc_, saved_clip_.get()) == 1;
    const int x = Saturate(static_cast<long long>(origin_.x) + left);
    const int y = Saturate(static_cast<long long>(origin_.y) + top);
    platform::SetViewportOrgEx(dc_, x, y, nullptr);
    const platform::UniqueRegion clip(
        platform::CreateRectRgn(x, y, Saturate(static_cast<long long>(x) + std::max(width, 0)),
                                Saturate(static_cast<long long>(y) + std::max(height, 0))));
    platform::SelectClipRgn(dc_, clip.get());
  }
  ~PaintScope() {
    // A null region removes the clip again when there was none before.
    platform::SelectClipRgn(dc_, had_clip_ ? saved_clip_.get() : nullptr);
    platform::SetViewportOrgEx(dc_, origin_.x, origin_.y, nullptr);
  }
  PaintScope(const PaintScope&) = delete;
  PaintScope& operator=(const PaintScope&) = delete;

 private:
  platform::HDC dc_;
  platform::POINT origin_{0, 0};
  platform::UniqueRegion saved_clip_;
  bool had_clip_ = false;
};

}  // namespace

GsWidget::~GsWidget() {
  if (parent_) {
    parent_->RemoveChild(this);
  }
  if (!children_) {
    return;
  }
  // The list is moved out and cleared first, so dying children find no entry here. A child whose
  // parent_ is this is detached, so its destructor does not reach back into this widget.
  const std::list<GsWidget*> children = std::move(*children_);
  children_->clear();
  std::unordered_set<GsWidget*> destroyed;  // a child listed twice is destroyed once
  for (GsWidget* child : children) {
    if (!destroyed.insert(child).second) {
      continue;
    }
    if (child->parent_ == this) {
      child->parent_ = nullptr;
    }
    delete child;
  }
}

bool GsWidget::ContainsPoint(int x, int y) const {
  // Half-open and summed in long long: left 10 and width 5 contain x from 10 to 14.
  return left_ <= x && static_cast<long long>(x) < static_cast<long long>(left_) + width_ &&
         top_ <= y && static_cast<long long>(y) < static_cast<long long>(top_) + height_;
}

void GsWidget::SetParent(GsWidget* parent) {
  // Setting the same parent keeps the widget's place in the list.
  if (parent == parent_) {
    return;
  }
  // Walks up from the new parent; meeting this widget would make a cycle, so the call is ignored.
  for (const GsWidget* ancestor = parent; ancestor; ancestor = ancestor->parent_) {
    if (ancestor == this) {
      return;  // a widget cannot be its own ancestor
    }
  }
  if (parent_) {
    parent_->RemoveChild(this);
  }
  parent_ = parent;
  if (parent) {
    parent->AddChild(this);
  }
}

void GsWidget::SetEnabled(bool enabled) {
  if (enabled == enabled_) {
    return;
  }
  enabled_ = enabled;
  // Each child's own SetEnabled decides, by its own options, whether to go further down.
  if ((options_ & PropagateEnabled) && children_) {
    for (GsWidget* child : *children_) {
      child->SetEnabled(enabled);
    }
  }
  Invalidate();
}

void GsWidget::SetVisible(bool visible) {
  if (visible != visible_) {
    visible_ = visible;
    Invalidate();
  }
}

void GsWidget::SetText(const std::wstring& text) {
  if (text != text_) {
    text_ = text;
    Invalidate();
  }
}

void GsWidget::Paint(vcl::TBitmap&, Point) {}

void GsWidget::SetBounds(int left, int top, int width, int height) {
  const bool changed = width != width_ || height != height_;
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  // Content size only grows: a width of 100 and then 50 leaves ContentWidth at 100.
  content_width_ = std::max(content_width_, width_);
  content_height_ = std::max(content_height_, height_);
  if (changed && OnResized) {
    OnResized(*this);
  }
}

void GsWidget::Invalidate() {
  GsWidget* root = this;
  // Only the root's host is asked; a host set on an inner widget is not used here.
  while (root->parent_) {
    root = root->parent_;
  }
  if (root->host_) {
    root->host_->Invalidate();
  }
}

void GsWidget::PaintTo(vcl::TBitmap& target) {
  PaintTree(*this, target);
}

bool GsWidget::PaintOntoBlank(vcl::TBitmap&, Point) {
  return false;
}

vcl::TBitmap& GsWidget::PaintFrame(std::unique_ptr<vcl::TBitmap>& frame) {
  // A kept frame whose size stays and that the widget, placed at its corner, covers whole:
  // the widget's content replaces the old pixels, so they need not be cleared first.
  const bool kept = frame && frame->PixelFormat() == vcl::pfDevice && frame->Width() == width_ &&
                    frame->Height() == height_ && width_ > 0 && height_ > 0;
  // The shortcut needs the frame's origin to be the widget's, so the widget must sit at (0, 0) and
  // must not be Buffered.
  if (kept && visible_ && !(options_ & Buffered) && left_ == 0 && top_ == 0) {
    bool covered = false;
    {
      // The scope ends before OnPainted, as in PaintTree.
      const PaintScope scope(frame->Canvas().Handle(), 0, 0, width_, height_);
      covered = PaintOntoBlank(*frame, {0, 0});
      if (covered) {
        PaintChildren(*frame);
      }
    }
    if (covered) {
      if (OnPainted) {
        OnPainted(*this);
      }
      return *frame;
    }
  }
  // When the shortcut does not apply, the whole tree is painted into a blank frame.
  vcl::TBitmap& blank = BlankFrame(frame, width_, height_);
  PaintTree(*this, blank);
  return blank;
}

void GsWidget::AddChild(GsWidget* child) {
  if (!children_) {
    children_ = std::make_unique<std::list<GsWidget*>>();
  }
  children_->push_back(child);
}

void GsWidget::RemoveChild(GsWidget* child) {
  if (children_) {
    children_->remove(child);
  }
}

void GsWidget::PaintChildren(vcl::TBitmap& target) {
  if (!children_) {
    return;
  }
  // Children paint in list order, so later ones lie over earlier ones.
  for (GsWidget* child : *children_) {
    PaintTree(*child, target);
  }
}

void GsWidget::PaintTree(GsWidget& w, vcl::TBitmap& target) {
  // A hidden widget skips its whole subtree and its OnPainted.
  if (!w.visible_) {
    return;
  }
  if (!(w.options_ & Buffered)) {
    const PaintScope scope(target.Canvas().Handle(), w.left_, w.top_, w.width_, w.height_);
    w.Paint(target, {0, 0});
    w.PaintChildren(target);
  } else {
    // The buffer is painted at its own origin, and the children are drawn into it, not into the
    // target. The scope then clips the blended result to the widget's rectangle. Example: ScrollY
    // 30 puts buffer row 30 at the widget's top.
    vcl::TBitmap buffer;
    buffer.SetPixelFormat(vcl::pf32bit);
    buffer.Canvas().Brush().SetColor(vcl::clBlack);
    buffer.SetSize(w.content_width_, w.content_height_);
    w.Paint(buffer, {0, 0});
    w.PaintChildren(buffer);
    const PaintScope scope(target.Canvas().Handle(), w.left_, w.top_, w.width_, w.height_);
    BlendBitmap(target, {0, 0, w.width_, w.height_}, buffer, {w.scroll_x_, w.scroll_y_}, 255);
  }
  if (w.OnPainted) {
    w.OnPainted(w);
  }
}

}  // namespace gs
