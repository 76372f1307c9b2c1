/*
 * Draws and runs a modal dialog directly on X11. The free functions open the dialog font, measure
 * its base units and turn a template's dialog units into a pixel layout, which X11DialogWindow
 * takes over. The constructor creates a fixed-size, centred window with its hints, an off-screen
 * pixmap and an Xft drawing on that pixmap. Run maps the window and dispatches its events until
 * DialogRun reports the dialog ended. Key and pointer handlers update focus_, hover_ and capture_,
 * which all index buttons_, and then repaint. Paint redraws everything into the pixmap and copies
 * it to the window in one step, with Xft calls held under XftLock.
 */
#include "platform/user32/x11/x11_dialog_window.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/core/text.h"
#include "platform/user32/window_system.h"

namespace platform::x11 {
namespace {

// The colours of a Windows 10 dialog.
constexpr unsigned long kFace = 0xF0F0F0;
constexpr unsigned long kWhite = 0xFFFFFF;
constexpr unsigned long kText = 0x000000;
constexpr unsigned long kButtonFace = 0xE1E1E1;
constexpr unsigned long kButtonBorder = 0xADADAD;
constexpr unsigned long kAccent = 0x0078D7;
constexpr unsigned long kHoverFace = 0xE5F1FB;
constexpr unsigned long kPressedFace = 0xCCE4F7;
constexpr unsigned long kPressedBorder = 0x005499;

// Both push button kinds count as buttons: only these enter buttons_, so only they take focus,
// hover and capture.
bool IsButton(DialogControlKind kind) {
  return kind == DialogControlKind::PushButton || kind == DialogControlKind::DefaultPushButton;
}

// Half-open bounds: a rectangle at x 5 with cx 10 holds x 5 to 14, and a zero or negative size
// holds nothing.
bool Inside(const PixelRect& r, int x, int y) {
  return x >= r.x && y >= r.y && x < r.x + r.cx && y < r.y + r.cy;
}

// The share of a pixel's 4 x 4 sample points that lie inside a shape.
template <class Shape>
double Coverage(int px, int py, Shape inside) {
  int hits = 0;
  for (int sy = 0; sy < 4; ++sy) {
    for (int sx = 0; sx < 4; ++sx) {
      // Samples sit at quarter-pixel centres, so pixel 3 is tested at 3.125, 3.375, 3.625 and
      // 3.875, and the result steps in sixteenths from 0 to 1.
      hits += inside(px + (sx + 0.5) / 4.0, py + (sy + 0.5) / 4.0) ? 1 : 0;
    }
  }
  return hits / 16.0;
}

double SegmentDistance(double x, double y, double x0, double y0, double x1, double y1) {
  const double dx = x1 - x0, dy = y1 - y0;
  // t is the point's projection onto the segment, clamped so that points beyond an end measure to
  // that end: (16, 5) against (16, 11)-(16, 20) clamps to t 0 and gives 6.
  const double t = std::clamp(((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(x - (x0 + t * dx), y - (y0 + t * dy));
}

unsigned long Blend(unsigned long under, unsigned long over, double alpha) {
  unsigned long out = 0;
  // Shifts 0, 8 and 16 take the low three bytes of a 0xRRGGBB value; alpha 0 keeps under and alpha
  // 1 gives over, and a channel of 0xF0 under 0x00 at alpha 0.5 gives 0x78.
  for (int shift = 0; shift <= 16; shift += 8) {
    const double a = static_cast<double>((under >> shift) & 0xFF);
    const double b = static_cast<double>((over >> shift) & 0xFF);
    out |= static_cast<unsigned long>(std::lround(a + (b - a) * alpha)) << shift;
  }
  return out;
}

// Waits until the dialog's connection has events. Meanwhile the thread answers what other
// threads and programs send to its windows (Skyramp's main form, say), as the modal loops of
// Windows do: a sender never hangs while a dialog or message box is up on the thread.
void WaitForEvents(int connection) {
  // When the window system reports false, a plain poll waits for the connection to become readable
  // instead, starting again after each signal interruption.
  if (CurrentWindowSystem().WaitServingSentMessages(connection, -1)) {
    return;
  }
  pollfd entry{connection, POLLIN, 0};
  while (poll(&entry, 1, -1) < 0 && errno == EINTR) {
  }
}

}  // namespace

std::unique_ptr<XftText> OpenDialogFont(X11Session& session, const DialogFont& font) {
  FontRequest request;
  // An empty face falls back to Tahoma, and a point size of zero or less falls back to 8 points.
  request.face = font.face.empty() ? L"Tahoma" : font.face;
  request.pixel_size = PointsToPixels(font.point_size > 0 ? font.point_size : 8);
  request.weight = font.weight;
  request.italic = font.italic;
  return XftText::Open(session.display(), session.screen(), request);
}

DialogBaseUnits MeasureBaseUnits(XftText& font) {
  // The alphabet is widened one char at a time, which leaves ASCII text unchanged.
  const std::string alphabet = kDialogUnitAlphabet;
  return BaseUnitsFromFont(font.Width(std::wstring(alphabet.begin(), alphabet.end())),
                           font.height());
}

DialogLayout LayoutFromTemplate(const DialogTemplate& dialog, const DialogBaseUnits& units) {
  DialogLayout layout;
  const PixelRect size = DialogUnitsToPixels(units, 0, 0, dialog.cx, dialog.cy);
  // Clamped to at least one pixel, since X rejects a window or pixmap of zero width or height.
  layout.width = std::max(1, size.cx);
  layout.height = std::max(1, size.cy);
  // Controls keep the template's order, and buttons_ later stores indexes into this vector, so Tab
  // order follows the template.
  for (const DialogControl& control : dialog.controls) {
    layout.controls.push_back(
        {control.kind, control.id,
         DialogUnitsToPixels(units, control.x, control.y, control.cx, control.cy), control.text,
         control.icon});
  }
  return layout;
}

X11DialogWindow::X11DialogWindow(X11Session& session, XftText& font, DialogLayout layout,
                                 const DialogTemplate& dialog, DialogEvents& events, HWND owner)
    : DialogRun(dialog, events), session_(session), font_(font), layout_(std::move(layout)) {
  Display* display = session_.display();
  const int screen = session_.screen();
  // buttons_ maps a button position to its index in layout_.controls; focus_, hover_ and capture_
  // are positions in buttons_, with -1 meaning none.
  for (std::size_t i = 0; i < layout_.controls.size(); ++i) {
    if (IsButton(layout_.controls[i].kind)) {
      buttons_.push_back(static_cast<int>(i));
    }
  }

  const int root_width = DisplayWidth(display, screen);
  const int root_height = DisplayHeight(display, screen);
  // Centred on the screen and clamped at 0 when the dialog is larger than it: a 400-pixel width on
  // a 1920-pixel screen gives x 760.
  const int x = std::max(0, (root_width - layout_.width) / 2);
  const int y = std::max(0, (root_height - layout_.height) / 2);
  XSetWindowAttributes attributes{};
  attributes.background_pixel = Pixel(kFace);
  // LeaveWindowMask lets hover clear when the pointer leaves, and StructureNotifyMask brings the
  // MapNotify that Dispatch uses to take focus.
  attributes.event_mask = ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask |
                          ButtonReleaseMask | PointerMotionMask | LeaveWindowMask |
                          StructureNotifyMask;
  window_ = XCreateWindow(display, session_.root(), x, y, static_cast<unsigned>(layout_.width),
                          static_cast<unsigned>(layout_.height), 0, CopyFromParent, InputOutput,
                          CopyFromParent, CWBackPixel | CWEventMask, &attributes);

  XSizeHints* hints = XAllocSizeHints();
  hints->flags = USPosition | USSize | PMinSize | PMaxSize;
  hints->x = x;
  hints->y = y;
  // Equal minimum and maximum sizes keep window managers that honour these hints from resizing the
  // dialog.
  hints->width = hints->min_width = hints->max_width = layout_.width;
  hints->height = hints->min_height = hints->max_height = layout_.height;
  XSetWMNormalHints(display, window_, hints);
  XFree(hints);

  // "#32770" is the class of a Windows dialog, so that a search by class finds it as there.
  XClassHint class_hint{const_cast<char*>("#32770"), const_cast<char*>("#32770")};
  XSetClassHint(display, window_, &class_hint);
  // With WM_DELETE_WINDOW registered, the close box arrives as a ClientMessage, which Dispatch
  // turns into Close only when the template has a system menu.
  wm_delete_ = session_.atom("WM_DELETE_WINDOW");
  XSetWMProtocols(display, window_, &wm_delete_, 1);
  // Handles of X windows here are their window ids, so the owner converts directly; the transient
  // hint ties the dialog to its owner for the window manager.
  if (IsWindowHandle(owner)) {
    XSetTransientForHint(display, window_, static_cast<Window>(owner));
  }
  // Caption, type and hints are all set before the window is mapped, so the window manager reads
  // them when it first manages it; window_ is already set, so CaptionChanged does not return
  // early.
  CaptionChanged();
  ApplyWindowType();

  // Every paint goes into this pixmap and reaches the window in a single XCopyArea, so no
  // half-drawn frame is ever shown.
  buffer_ = XCreatePixmap(display, window_, static_cast<unsigned>(layout_.width),
                          static_cast<unsigned>(layout_.height),
                          static_cast<unsigned>(DefaultDepth(display, screen)));
  gc_ = XCreateGC(display, buffer_, 0, nullptr);
  // XftDraw creation, like every Xft call in this class, runs under XftLock.
  std::lock_guard lock(XftLock());
  draw_ = XftDrawCreate(display, buffer_, DefaultVisual(display, screen),
                        DefaultColormap(display, screen));
}

X11DialogWindow::~X11DialogWindow() {
  // Xft colours and the XftDraw are released before the pixmap they draw on. The final XFlush
  // sends the destroy requests at once, without waiting for a later flush on this connection.
  Display* display = session_.display();
  {
    std::lock_guard lock(XftLock());
    for (auto& [rgb, colour] : text_colours_) {
      XftColorFree(display, DefaultVisual(display, session_.screen()),
                   DefaultColormap(display, session_.screen()), &colour);
    }
    if (draw_) {
      XftDrawDestroy(draw_);
    }
  }
  XFreeGC(display, gc_);
  XFreePixmap(display, buffer_);
  XDestroyWindow(display, window_);
  XFlush(display);
}

// On TrueColor the pixel is built from the visual's channel masks; any other visual allocates the
// colour in the default colormap.
unsigned long X11DialogWindow::Pixel(unsigned long rgb) {
  Display* display = session_.display();
  Visual* visual = DefaultVisual(display, session_.screen());
  if (visual->c_class == TrueColor) {
    auto channel = [](unsigned long value, unsigned long mask) {
      if (mask == 0) {
        return 0ul;
      }
      int shift = 0;
      while (((mask >> shift) & 1) == 0) {
        ++shift;
      }
      const unsigned long max = mask >> shift;
      // Rescales 0..255 to the channel's width with rounding: a 5-bit mask 0xF800 gives shift 11
      // and max 31, so 240 becomes (7440 + 127) / 255 = 29, placed at bit 11.
      return ((value * max + 127) / 255) << shift;
    };
    return channel((rgb >> 16) & 0xFF, visual->red_mask) |
           channel((rgb >> 8) & 0xFF, visual->green_mask) | channel(rgb & 0xFF, visual->blue_mask);
  }
  XColor colour{};
  // Multiplying by 257 maps 0..255 onto 0..65535, with 0xFF giving 0xFFFF.
  colour.red = static_cast<unsigned short>(((rgb >> 16) & 0xFF) * 257);
  colour.green = static_cast<unsigned short>(((rgb >> 8) & 0xFF) * 257);
  colour.blue = static_cast<unsigned short>((rgb & 0xFF) * 257);
  XAllocColor(display, DefaultColormap(display, session_.screen()), &colour);
  return colour.pixel;
}

// A linear search cache: each distinct text colour is allocated once and then kept until the
// destructor frees it.
XftColor* X11DialogWindow::TextColour(unsigned long rgb) {
  for (auto& [known, colour] : text_colours_) {
    if (known == rgb) {
      return &colour;
    }
  }
  XRenderColor value{static_cast<unsigned short>(((rgb >> 16) & 0xFF) * 257),
                     static_cast<unsigned short>(((rgb >> 8) & 0xFF) * 257),
                     static_cast<unsigned short>((rgb & 0xFF) * 257), 0xFFFF};
  XftColor colour{};
  Display* display = session_.display();
  XftColorAllocValue(display, DefaultVisual(display, session_.screen()),
                     DefaultColormap(display, session_.screen()), &value, &colour);
  text_colours_.emplace_back(rgb, colour);
  return &text_colours_.back().second;
}

void X11DialogWindow::CaptionChanged() {
  // Does nothing until the window exists.
  if (!window_) {
    return;
  }
  Display* display = session_.display();
  const std::string caption = WideToUtf8(Caption());
  // The UTF-8 _NET_WM_NAME is set for current window managers, and WM_NAME is converted to a
  // compound text property for older ones.
  XChangeProperty(display, window_, session_.atom("_NET_WM_NAME"), session_.atom("UTF8_STRING"), 8,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(caption.data()),
                  static_cast<int>(caption.size()));
  char* list[] = {const_cast<char*>(caption.c_str())};
  XTextProperty property{};
  // A positive result counts characters that could not be converted and still yields a property,
  // so it is applied as well.
  if (Xutf8TextListToTextProperty(display, list, 1, XStdICCTextStyle, &property) >= Success) {
    XSetWMName(display, window_, &property);
    XFree(property.value);
  }
}

void X11DialogWindow::ExtendedStyleChanged() {
  // Refreshes the type, state and frame hints only once the window exists, since an extended style
  // change can arrive before that.
  if (window_) {
    ApplyWindowType();
  }
}

void X11DialogWindow::ApplyWindowType() {
  Display* display = session_.display();
  const bool tool = (ExtendedStyle() & kDialogExToolWindow) != 0;
  // A tool window becomes a utility window that is left off the taskbar; any other dialog gets the
  // dialog type.
  Atom type = session_.atom(tool ? "_NET_WM_WINDOW_TYPE_UTILITY" : "_NET_WM_WINDOW_TYPE_DIALOG");
  XChangeProperty(display, window_, session_.atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32,
                  PropModeReplace, reinterpret_cast<unsigned char*>(&type), 1);
  std::vector<Atom> states;
  if (tool) {
    states.push_back(session_.atom("_NET_WM_STATE_SKIP_TASKBAR"));
  }
  // PropModeReplace with an empty list clears the state, so switching away from a tool window
  // removes the skip-taskbar state again.
  XChangeProperty(display, window_, session_.atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(states.data()), static_cast<int>(states.size()));
  // A dialog frame: a caption and, with a system menu, a close box; no minimise, maximise or
  // resizing (the Motif hints, which window managers read for this).
  const bool close_box = Template().system_menu;
  long motif[5] = {1 | 2, 4 | (close_box ? 32 : 0), 2 | 8 | (close_box ? 16 : 0), 0, 0};
  const Atom motif_atom = session_.atom("_MOTIF_WM_HINTS");
  XChangeProperty(display, window_, motif_atom, motif_atom, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(motif), 5);

  XWMHints* hints = XAllocWMHints();
  hints->flags = InputHint | StateHint;
  // A no-activate dialog tells the window manager not to give it input, matching MapNotify, which
  // then does not take the focus either.
  hints->input = (ExtendedStyle() & kDialogExNoActivate) ? False : True;
  hints->initial_state = NormalState;
  XSetWMHints(display, window_, hints);
  XFree(hints);
}

DialogOutcome X11DialogWindow::Run() {
  // Init and RequestShow can each end the dialog, so Ended is checked before and after showing. A
  // dialog that ends early is never mapped, Paint stays inert, and Outcome is returned straight
  // away.
  Init();
  if (!Ended() && RequestShow() && !Ended()) {
    // The initial focus is the template's choice, or else the default button's id. Among buttons
    // sharing that id the last one wins, and if none matches the first button takes focus; with no
    // buttons, focus_ stays -1.
    const int initial = layout_.initial_focus >= 0 ? layout_.initial_focus : DefaultButton();
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
      if (layout_.controls[buttons_[i]].id == initial) {
        focus_ = static_cast<int>(i);
      }
    }
    if (focus_ < 0 && !buttons_.empty()) {
      focus_ = 0;
    }
    XMapRaised(session_.display(), window_);
    mapped_ = true;
  }
  Display* display = session_.display();
  while (!Ended()) {
    // Events are taken only when one is queued: waiting in Xlib for one would not come back
    // from a lost connection.
    if (XPending(display) == 0) {
      if (session_.lost()) {
        // No event comes any more: the modal loop ends as a quit request ends it.
        PostQuit(kDisplayLostExitCode);
        break;
      }
      // After the wait, the loop returns to XPending, which reads whatever has arrived on the
      // socket.
      WaitForEvents(ConnectionNumber(display));
      continue;
    }
    XEvent event;
    XNextEvent(display, &event);
    Dispatch(event);
  }
  return Outcome();
}

void X11DialogWindow::Dispatch(XEvent& event) {
  switch (event.type) {
    case Expose:
      // Paint redraws the whole window, so it runs once per batch of exposures, on the last event
      // of the batch.
      if (event.xexpose.count == 0) {
        Paint();
      }
      break;
    case MapNotify: {
      XWindowAttributes attributes{};
      // Focus is taken only once the window is viewable, since X refuses input focus on an
      // unviewable window, and never for a no-activate dialog.
      if ((ExtendedStyle() & kDialogExNoActivate) == 0 &&
          XGetWindowAttributes(session_.display(), window_, &attributes) &&
          attributes.map_state == IsViewable) {
        XSetInputFocus(session_.display(), window_, RevertToParent, CurrentTime);
      }
      break;
    }
    case KeyPress:
    case KeyRelease:
      OnKey(event.xkey, event.type == KeyPress);
      break;
    case ButtonPress:
    case ButtonRelease:
      // Only the first button interacts: a press captures a button and the matching release
      // completes the click.
      if (event.xbutton.button == Button1) {
        OnPointer(event.xbutton.x, event.xbutton.y, event.type == ButtonPress,
                  event.type == ButtonRelease);
      }
      break;
    case MotionNotify:
      OnPointer(event.xmotion.x, event.xmotion.y, false, false);
      break;
    case LeaveNotify:
      // (-1, -1) lies outside every button, so this clears hover and the pressed look without
      // ending a capture.
      OnPointer(-1, -1, false, false);
      break;
    case ClientMessage:
      // The close request is ignored without a system menu, just as the frame then shows no close
      // box.
      if (static_cast<Atom>(event.xclient.data.l[0]) == wm_delete_ && Template().system_menu) {
        Close();
      }
      break;
    default:
      break;
  }
}

int X11DialogWindow::FocusedId() const {
  // Maps the focused button's position back to its control id, or -1 when no button has focus.
  return focus_ >= 0 ? layout_.controls[buttons_[focus_]].id : -1;
}

void X11DialogWindow::MoveFocus(int step) {
  if (buttons_.empty()) {
    return;
  }
  const int count = static_cast<int>(buttons_.size());
  // Wraps both ways: with 3 buttons, focus 0 and step -1 gives ((-1 % 3) + 3) % 3 = 2. With no
  // focus, either direction lands on the first button.
  focus_ = focus_ < 0 ? 0 : ((focus_ + step) % count + count) % count;
  show_focus_cues_ = true;
  Paint();
}

void X11DialogWindow::OnKey(XKeyEvent& key, bool press) {
  // Index 0 gives the unshifted keysym, which is why Shift is read from the state; Shift+Tab may
  // also arrive as ISO_Left_Tab, which is handled too.
  const KeySym symbol = XLookupKeysym(&key, 0);
  const bool shift = (key.state & ShiftMask) != 0;
  if (!press) {
    // Releasing Space completes a keyboard press: the capture is cleared and the button repainted
    // before Command runs, which may end the dialog.
    if (symbol == XK_space && capture_ >= 0) {
      const int id = layout_.controls[buttons_[capture_]].id;
      capture_ = -1;
      Paint();
      Command(id);
    }
    return;
  }
  switch (symbol) {
    case XK_Return:
    case XK_KP_Enter:
      // Enter passes the focused button's id, or -1, so that DialogRun can choose the command.
      Key(DialogKey::Enter, FocusedId());
      break;
    case XK_Escape:
      Key(DialogKey::Escape);
      break;
    case XK_Tab:
    case XK_ISO_Left_Tab:
      MoveFocus(shift || symbol == XK_ISO_Left_Tab ? -1 : 1);
      break;
    case XK_Left:
    case XK_Up:
      MoveFocus(-1);
      break;
    case XK_Right:
    case XK_Down:
      MoveFocus(1);
      break;
    case XK_space:
      if (focus_ >= 0) {
        // Space shows the focused button pressed until Space is released.
        capture_ = focus_;
        capture_inside_ = true;
        show_focus_cues_ = true;
        Paint();
      }
      break;
    case XK_F4:
      // Mod1 is commonly Alt, so Alt+F4 closes the dialog, but only when it has a system menu.
      if ((key.state & Mod1Mask) && Template().system_menu) {
        Close();
      }
      break;
    default:
      break;
  }
}

int X11DialogWindow::ButtonAt(int x, int y) const {
  // Returns the first button containing the point as a position in buttons_, or -1 when none does.
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    if (Inside(layout_.controls[buttons_[i]].rect, x, y)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

void X11DialogWindow::OnPointer(int x, int y, bool press, bool release) {
  const int under = ButtonAt(x, y);
  // A press over a button captures it and also moves the focus there.
  if (press && under >= 0) {
    capture_ = under;
    focus_ = under;
  }
  hover_ = under;
  // The captured button looks pressed only while the pointer is over it, so dragging off shows it
  // released.
  capture_inside_ = capture_ >= 0 && under == capture_;
  // A release anywhere ends the capture, but Command runs only when the pointer is still over the
  // captured button, so dragging off cancels the click. Every other pointer event just repaints.
  if (release && capture_ >= 0) {
    const bool clicked = under == capture_;
    const int id = layout_.controls[buttons_[capture_]].id;
    capture_ = -1;
    Paint();
    if (clicked) {
      Command(id);
    }
    return;
  }
  Paint();
}

void X11DialogWindow::Fill(int x, int y, int cx, int cy, unsigned long rgb) {
  XSetForeground(session_.display(), gc_, Pixel(rgb));
  // Negative sizes are clamped to zero before the unsigned cast, which would otherwise wrap to a
  // huge value.
  XFillRectangle(session_.display(), buffer_, gc_, x, y, static_cast<unsigned>(std::max(cx, 0)),
                 static_cast<unsigned>(std::max(cy, 0)));
}

void X11DialogWindow::Frame(int x, int y, int cx, int cy, unsigned long rgb) {
  XSetForeground(session_.display(), gc_, Pixel(rgb));
  // XDrawRectangle covers width + 1 pixels, so passing cx - 1 makes the frame exactly cx wide: cx
  // 75 covers x through x + 74.
  XDrawRectangle(session_.display(), buffer_, gc_, x, y, static_cast<unsigned>(std::max(cx - 1, 0)),
                 static_cast<unsigned>(std::max(cy - 1, 0)));
}

void X11DialogWindow::Paint() {
  // Nothing is drawn before the window is mapped, so events that arrive earlier cause no drawing.
  if (!mapped_) {
    return;
  }
  std::lock_guard lock(XftLock());
  Fill(0, 0, layout_.width, layout_.height, kFace);
  // When band_top is set, the area above it is white, and any control starting in that band is
  // drawn on white as well.
  if (layout_.band_top >= 0) {
    Fill(0, 0, layout_.width, layout_.band_top, kWhite);
  }
  for (std::size_t i = 0; i < layout_.controls.size(); ++i) {
    const LaidOutControl& control = layout_.controls[i];
    const PixelRect& r = control.rect;
    const unsigned long background =
        layout_.band_top >= 0 && r.y < layout_.band_top ? kWhite : kFace;
    switch (control.kind) {
      case DialogControlKind::StaticText: {
        XRectangle clip{static_cast<short>(r.x), static_cast<short>(r.y),
                        static_cast<unsigned short>(std::max(r.cx, 0)),
                        static_cast<unsigned short>(std::max(r.cy, 0))};
        // The text is clipped to the control, so a last line that only partly fits is cut off at
        // the bottom.
        XftDrawSetClipRectangles(draw_, 0, 0, &clip, 1);
        int top = r.y;
        for (const std::wstring& line : font_.Wrap(control.text, r.cx, layout_.break_long_words)) {
          // Lines stop once the next one would start at or below the control's bottom edge.
          if (top >= r.y + r.cy) {
            break;
          }
          font_.Draw(draw_, *TextColour(kText), r.x, top + font_.ascent(), line);
          top += font_.height();
        }
        XftDrawSetClip(draw_, nullptr);
        break;
      }
      case DialogControlKind::PushButton:
      case DialogControlKind::DefaultPushButton: {
        // The control is always found, since buttons_ was built from this same control list.
        const auto position = std::find(buttons_.begin(), buttons_.end(), static_cast<int>(i));
        PaintButton(control, static_cast<int>(position - buttons_.begin()));
        break;
      }
      case DialogControlKind::Icon:
        PaintIcon(control, background);
        break;
    }
  }
  XCopyArea(session_.display(), buffer_, window_, gc_, 0, 0, static_cast<unsigned>(layout_.width),
            static_cast<unsigned>(layout_.height), 0, 0);
  XFlush(session_.display());
}

void X11DialogWindow::PaintButton(const LaidOutControl& control, int index) {
  const PixelRect& r = control.rect;
  const bool pressed = capture_ == index && capture_inside_;
  // Hover shows only when nothing is captured or when the hovered button is the captured one, so
  // dragging a press across other buttons leaves them unlit.
  const bool hovered = hover_ == index && (capture_ < 0 || capture_ == index);
  // The focused push button acts as the default one; without one, the default button shows.
  const bool is_default =
      focus_ >= 0 ? focus_ == index : control.kind == DialogControlKind::DefaultPushButton;
  unsigned long face = kButtonFace, border = kButtonBorder;
  // Pressed takes precedence over hovered, and hovered over default.
  if (pressed) {
    face = kPressedFace, border = kPressedBorder;
  } else if (hovered) {
    face = kHoverFace, border = kAccent;
  } else if (is_default) {
    border = kAccent;
  }
  Fill(r.x, r.y, r.cx, r.cy, face);
  Frame(r.x, r.y, r.cx, r.cy, border);
  // The default button gets a second, inner frame, a two-pixel border, except while it is pressed.
  if (is_default && !pressed) {
    Frame(r.x + 1, r.y + 1, r.cx - 2, r.cy - 2, border);
  }
  XRectangle clip{static_cast<short>(r.x + 2), static_cast<short>(r.y + 2),
                  static_cast<unsigned short>(std::max(r.cx - 4, 0)),
                  static_cast<unsigned short>(std::max(r.cy - 4, 0))};
  XftDrawSetClipRectangles(draw_, 0, 0, &clip, 1);
  const int width = font_.Width(control.text);
  // Centred inside a two-pixel inset: with cy 23, a font height of 13 and an ascent of 10, the
  // baseline falls at r.y + 15.
  const int x = r.x + (r.cx - width) / 2;
  const int baseline = r.y + (r.cy - font_.height()) / 2 + font_.ascent();
  font_.Draw(draw_, *TextColour(kText), x, baseline, control.text);
  XftDrawSetClip(draw_, nullptr);
  // The dotted focus rectangle appears only once the keyboard has been used, inset three pixels
  // with one pixel on and one off. The shared gc_ is reset to solid lines afterwards, because
  // Frame draws with it too.
  if (show_focus_cues_ && focus_ == index) {
    Display* display = session_.display();
    char dashes[] = {1, 1};
    XSetForeground(display, gc_, Pixel(kText));
    XSetLineAttributes(display, gc_, 1, LineOnOffDash, CapButt, JoinMiter);
    XSetDashes(display, gc_, 0, dashes, 2);
    XDrawRectangle(display, buffer_, gc_, r.x + 3, r.y + 3,
                   static_cast<unsigned>(std::max(r.cx - 7, 0)),
                   static_cast<unsigned>(std::max(r.cy - 7, 0)));
    XSetLineAttributes(display, gc_, 1, LineSolid, CapButt, JoinMiter);
  }
}

void X11DialogWindow::PaintIcon(const LaidOutControl& control, unsigned long background) {
  // Renders a 32-pixel icon one pixel at a time: the shape is blended over the control's
  // background, then the mark over that. Coverage gives anti-aliased edges, and XDestroyImage
  // frees the buffer allocated here.
  constexpr int kSize = 32;
  Display* display = session_.display();
  Visual* visual = DefaultVisual(display, session_.screen());
  XImage* image =
      XCreateImage(display, visual, static_cast<unsigned>(DefaultDepth(display, session_.screen())),
                   ZPixmap, 0, nullptr, kSize, kSize, 32, 0);
  if (!image) {
    return;
  }
  image->data =
      static_cast<char*>(std::calloc(static_cast<std::size_t>(image->bytes_per_line), kSize));
  if (!image->data) {
    XDestroyImage(image);
    return;
  }
  const bool triangle = control.icon == DialogIcon::Warning;
  // Error and Warning each have their own colour, and any other icon value takes the third.
  const unsigned long shape_rgb = control.icon == DialogIcon::Error     ? 0xE81123
                                  : control.icon == DialogIcon::Warning ? 0xFFC83D
                                                                        : 0x0063B1;
  // The warning triangle gets a black mark; the other shapes get a white one.
  const unsigned long mark_rgb = triangle ? 0x000000 : 0xFFFFFF;
  auto in_shape = [&](double x, double y) {
    if (triangle) {
      // Apex at (16, 2), base from (1, 30) to (31, 30).
      return y <= 30 && std::abs(x - 16) <= (y - 2) * 15.0 / 28.0;
    }
    // A circle of radius 15 centred in the 32-pixel square.
    return std::hypot(x - 16, y - 16) <= 15;
  };
  // The mark: a cross, an exclamation mark, a lower-case i or a question mark, drawn with
  // strokes so that no font is needed.
  auto in_mark = [&](double x, double y) {
    switch (control.icon) {
      case DialogIcon::Error:
        return SegmentDistance(x, y, 10, 10, 22, 22) <= 1.8 ||
               SegmentDistance(x, y, 22, 10, 10, 22) <= 1.8;
      case DialogIcon::Warning:
        return SegmentDistance(x, y, 16, 11, 16, 20) <= 1.9 || std::hypot(x - 16, y - 25) <= 2.0;
      case DialogIcon::Information:
        return SegmentDistance(x, y, 16, 14, 16, 24) <= 1.9 || std::hypot(x - 16, y - 9) <= 2.1;
      case DialogIcon::Question: {
        const double ring = std::hypot(x - 16, y - 12.5);
        // A ring of radius 5 around (16, 12.5) and about 3.6 pixels thick, with its lower-left
        // quarter removed so the hook opens there before the stem below.
        const bool arc = std::abs(ring - 5) <= 1.8 && !(x < 16 && y > 12.5);
        return arc || SegmentDistance(x, y, 16, 17.5, 16, 20) <= 1.8 ||
               std::hypot(x - 16, y - 25) <= 2.0;
      }
      case DialogIcon::NoIcon:
        break;
    }
    return false;
  };
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      unsigned long rgb = Blend(background, shape_rgb, Coverage(x, y, in_shape));
      rgb = Blend(rgb, mark_rgb, Coverage(x, y, in_mark));
      XPutPixel(image, x, y, Pixel(rgb));
    }
  }
  XPutImage(display, buffer_, gc_, image, 0, 0, control.rect.x, control.rect.y, kSize, kSize);
  XDestroyImage(image);
}

}  // namespace platform::x11
