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

bool IsButton(DialogControlKind kind) {
  return kind == DialogControlKind::PushButton || kind == DialogControlKind::DefaultPushButton;
}

bool Inside(const PixelRect& r, int x, int y) {
  return x >= r.x && y >= r.y && x < r.x + r.cx && y < r.y + r.cy;
}

// Waits until the dialog's connection has events. Meanwhile the thread answers what other
// threads and programs send to its windows (Skyramp's main form, say), as the modal loops of
// Windows do: a sender never hangs while a dialog or message box is up on the thread.
void WaitForEvents(int connection) {
  if (CurrentWindowSystem().WaitServingSentMessages(connection, -1)) {
    return;
  }
  pollfd entry{connection, POLLIN, 0};
  while (poll(&entry, 1, -1) < 0 && errno == EINTR) {
  }
}

}  // namespace

X11DialogWindow::X11DialogWindow(X11Session& session, DialogPainter& painter, DialogLayout layout,
                                 const DialogTemplate& dialog, DialogEvents& events, HWND owner)
    : DialogRun(dialog, events), session_(session), painter_(painter), layout_(std::move(layout)) {
  Display* display = session_.display();
  const int screen = session_.screen();
  for (std::size_t i = 0; i < layout_.controls.size(); ++i) {
    if (IsButton(layout_.controls[i].kind)) {
      buttons_.push_back(static_cast<int>(i));
    }
  }

  const int root_width = DisplayWidth(display, screen);
  const int root_height = DisplayHeight(display, screen);
  const int x = std::max(0, (root_width - layout_.width) / 2);
  const int y = std::max(0, (root_height - layout_.height) / 2);
  XSetWindowAttributes attributes{};
  attributes.background_pixel = Pixel(0xF0F0F0);  // the dialog's face, until it is painted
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
  hints->width = hints->min_width = hints->max_width = layout_.width;
  hints->height = hints->min_height = hints->max_height = layout_.height;
  XSetWMNormalHints(display, window_, hints);
  XFree(hints);

  // "#32770" is the class of a Windows dialog, so that a search by class finds it as there.
  XClassHint class_hint{const_cast<char*>("#32770"), const_cast<char*>("#32770")};
  XSetClassHint(display, window_, &class_hint);
  wm_delete_ = session_.atom("WM_DELETE_WINDOW");
  XSetWMProtocols(display, window_, &wm_delete_, 1);
  if (IsWindowHandle(owner)) {
    XSetTransientForHint(display, window_, static_cast<Window>(owner));
  }
  CaptionChanged();
  ApplyWindowType();

  gc_ = XCreateGC(display, window_, 0, nullptr);
}

X11DialogWindow::~X11DialogWindow() {
  Display* display = session_.display();
  XFreeGC(display, gc_);
  XDestroyWindow(display, window_);
  XFlush(display);
}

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
      return ((value * max + 127) / 255) << shift;
    };
    return channel((rgb >> 16) & 0xFF, visual->red_mask) |
           channel((rgb >> 8) & 0xFF, visual->green_mask) | channel(rgb & 0xFF, visual->blue_mask);
  }
  XColor colour{};
  colour.red = static_cast<unsigned short>(((rgb >> 16) & 0xFF) * 257);
  colour.green = static_cast<unsigned short>(((rgb >> 8) & 0xFF) * 257);
  colour.blue = static_cast<unsigned short>((rgb & 0xFF) * 257);
  XAllocColor(display, DefaultColormap(display, session_.screen()), &colour);
  return colour.pixel;
}

void X11DialogWindow::CaptionChanged() {
  if (!window_) {
    return;
  }
  Display* display = session_.display();
  const std::string caption = WideToUtf8(Caption());
  XChangeProperty(display, window_, session_.atom("_NET_WM_NAME"), session_.atom("UTF8_STRING"), 8,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(caption.data()),
                  static_cast<int>(caption.size()));
  char* list[] = {const_cast<char*>(caption.c_str())};
  XTextProperty property{};
  if (Xutf8TextListToTextProperty(display, list, 1, XStdICCTextStyle, &property) >= Success) {
    XSetWMName(display, window_, &property);
    XFree(property.value);
  }
}

void X11DialogWindow::ExtendedStyleChanged() {
  if (window_) {
    ApplyWindowType();
  }
}

void X11DialogWindow::ApplyWindowType() {
  Display* display = session_.display();
  const bool tool = (ExtendedStyle() & kDialogExToolWindow) != 0;
  Atom type = session_.atom(tool ? "_NET_WM_WINDOW_TYPE_UTILITY" : "_NET_WM_WINDOW_TYPE_DIALOG");
  XChangeProperty(display, window_, session_.atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32,
                  PropModeReplace, reinterpret_cast<unsigned char*>(&type), 1);
  std::vector<Atom> states;
  if (tool) {
    states.push_back(session_.atom("_NET_WM_STATE_SKIP_TASKBAR"));
  }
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
  hints->input = (ExtendedStyle() & kDialogExNoActivate) ? False : True;
  hints->initial_state = NormalState;
  XSetWMHints(display, window_, hints);
  XFree(hints);
}

DialogOutcome X11DialogWindow::Run() {
  Init();
  if (!Ended() && RequestShow() && !Ended()) {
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
      if (event.xexpose.count == 0) {
        Paint();
      }
      break;
    case MapNotify: {
      XWindowAttributes attributes{};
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
      if (event.xbutton.button == Button1) {
        OnPointer(event.xbutton.x, event.xbutton.y, event.type == ButtonPress,
                  event.type == ButtonRelease);
      }
      break;
    case MotionNotify:
      OnPointer(event.xmotion.x, event.xmotion.y, false, false);
      break;
    case LeaveNotify:
      OnPointer(-1, -1, false, false);
      break;
    case ClientMessage:
      if (static_cast<Atom>(event.xclient.data.l[0]) == wm_delete_ && Template().system_menu) {
        Close();
      }
      break;
    default:
      break;
  }
}

int X11DialogWindow::FocusedId() const {
  return focus_ >= 0 ? layout_.controls[buttons_[focus_]].id : -1;
}

void X11DialogWindow::MoveFocus(int step) {
  if (buttons_.empty()) {
    return;
  }
  const int count = static_cast<int>(buttons_.size());
  focus_ = focus_ < 0 ? 0 : ((focus_ + step) % count + count) % count;
  show_focus_cues_ = true;
  Paint();
}

void X11DialogWindow::OnKey(XKeyEvent& key, bool press) {
  const KeySym symbol = XLookupKeysym(&key, 0);
  const bool shift = (key.state & ShiftMask) != 0;
  if (!press) {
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
        capture_ = focus_;
        capture_inside_ = true;
        show_focus_cues_ = true;
        Paint();
      }
      break;
    case XK_F4:
      if ((key.state & Mod1Mask) && Template().system_menu) {
        Close();
      }
      break;
    default:
      break;
  }
}

int X11DialogWindow::ButtonAt(int x, int y) const {
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    if (Inside(layout_.controls[buttons_[i]].rect, x, y)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

void X11DialogWindow::OnPointer(int x, int y, bool press, bool release) {
  const int under = ButtonAt(x, y);
  if (press && under >= 0) {
    capture_ = under;
    focus_ = under;
  }
  hover_ = under;
  capture_inside_ = capture_ >= 0 && under == capture_;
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

void X11DialogWindow::Paint() {
  if (!mapped_) {
    return;
  }
  auto control_of = [this](int button) { return button >= 0 ? buttons_[button] : -1; };
  ButtonLook look;
  look.focus = control_of(focus_);
  look.hover = hover_ >= 0 && (capture_ < 0 || capture_ == hover_) ? control_of(hover_) : -1;
  look.pressed = capture_inside_ ? control_of(capture_) : -1;
  look.focus_cues = show_focus_cues_;
  if (painter_.Paint(layout_, look)) {
    Present();
  }
}

// Shows the last painting: its pixels go to the window as they are where the visual keeps
// 8-bit red, green and blue in 32-bit pixels of this machine's byte order (the usual 24-bit
// visual), and pixel by pixel otherwise.
void X11DialogWindow::Present() {
  const int width = painter_.Width();
  const int height = painter_.Height();
  if (!mapped_ || width <= 0 || height <= 0 || !painter_.Pixels()) {
    return;
  }
  Display* display = session_.display();
  Visual* visual = DefaultVisual(display, session_.screen());
  const unsigned depth = static_cast<unsigned>(DefaultDepth(display, session_.screen()));
  XImage* image = XCreateImage(display, visual, depth, ZPixmap, 0, nullptr,
                               static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
  if (!image) {
    return;
  }
  const std::uint8_t* pixels = painter_.Pixels();
  const std::size_t stride = painter_.Stride();
  const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst &&
                      visual->red_mask == 0xFF0000 && visual->green_mask == 0xFF00 &&
                      visual->blue_mask == 0xFF &&
                      static_cast<std::size_t>(image->bytes_per_line) == stride;
  if (direct) {
    image->data = const_cast<char*>(reinterpret_cast<const char*>(pixels));
  } else {
    image->data = static_cast<char*>(std::calloc(static_cast<std::size_t>(image->bytes_per_line),
                                                 static_cast<std::size_t>(height)));
    if (!image->data) {
      XDestroyImage(image);
      return;
    }
    for (int y = 0; y < height; ++y) {
      const std::uint8_t* row = pixels + static_cast<std::size_t>(y) * stride;
      for (int x = 0; x < width; ++x) {
        const std::uint8_t* p = row + static_cast<std::size_t>(x) * 4;
        XPutPixel(image, x, y,
                  Pixel((static_cast<unsigned long>(p[2]) << 16) | (p[1] << 8) | p[0]));
      }
    }
  }
  XPutImage(display, window_, gc_, image, 0, 0, 0, 0, static_cast<unsigned>(width),
            static_cast<unsigned>(height));
  if (direct) {
    image->data = nullptr;  // the painter's pixels are not the image's to free
  }
  XDestroyImage(image);
  XFlush(display);
}

}  // namespace platform::x11
