// The hot paths of the overlay, each reported with "x_memcpy": its time per iteration divided
// by the time of a plain memory copy of the bytes it produces.
//
//   Frame/headless   the first frame of a fade in process: the picture widget painted into the
//                    kept frame bitmap, which starts blank (PaintFrame), handed to the window
//                    (target: within 3 x memcpy of the frame's bytes); also with a picture of
//                    twice the side (536)
//   Frame/headless_fade  a later frame of a fade: the window told the next alpha alone
//                    (PresentAlpha; the headless window keeps its image and applies the alpha
//                    when it is read)
//   Push/x11_shm     a frame of a fade pushed to an X window on a private Xvfb, MIT-SHM allowed,
//                    as the level display pushes it: "x_raw" a later frame (the window's image
//                    shown at the next alpha without the image: 17 of a fade's 18 frames),
//                    "x_raw_first" the fade's first frame (the painted bitmap handed over),
//                    each its time divided by a raw XShmPutImage + XSync of the same bytes to a
//                    window of the same server, measured in the same run (target: within 1.5 x)
//   Push/x11_plain   the same without shared memory, against a raw XPutImage + XSync
//   TextLayer        one level name blended onto a picture (the bytes of its text rectangle)
//   Blend/*          the premultiplied "over" of a whole picture: pixman against a plain loop
#include <benchmark/benchmark.h>
#include <gtest/gtest.h>  // before Xlib (test_support), whose macros would break it

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "app/gs/layered_window.h"
#include "app/gs/text_painter.h"
#include "app/gs/wdg_image.h"
#include "platform/testing/headless_window_system.h"
#include "platform/testing/x11_driver.h"
#include "platform/user32/window.h"
#include "platform/user32/x11/x11_window_image.h"

// Xlib and MIT-SHM for the raw pushes the window's pushes are compared with.
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace {

constexpr int kSide = 268;

// Seconds of one memcpy of bytes (warm caches, best of several runs).
double MemcpySeconds(std::size_t bytes) {
  std::vector<std::uint8_t> from(bytes, 7);
  std::vector<std::uint8_t> to(bytes);
  double best = 1e9;
  for (int run = 0; run < 20; ++run) {
    constexpr int kCopies = 200;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kCopies; ++i) {
      std::memcpy(to.data(), from.data(), bytes);
      benchmark::DoNotOptimize(to.data());
      benchmark::ClobberMemory();
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count() / kCopies);
  }
  return best;
}

// Seconds per run of body: the best batch of the benchmark's iterations (the machine is shared;
// the fastest batch is the one least disturbed, as with the anchors).
template <class Body>
double BestSeconds(benchmark::State& state, Body&& body) {
  constexpr int kBatch = 20;
  double best = 1e9;
  int runs = 0;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    body();
    if (++runs == kBatch) {
      const auto now = std::chrono::steady_clock::now();
      best = std::min(best, std::chrono::duration<double>(now - start).count() / runs);
      runs = 0;
      start = now;
    }
  }
  if (runs > 0 && best == 1e9) {
    best = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / runs;
  }
  return best;
}

// Runs body once per iteration and reports its time as a multiple of copying bytes.
template <class Body>
void Measure(benchmark::State& state, std::size_t bytes, Body&& body) {
  const double copy = MemcpySeconds(bytes);
  state.counters["x_memcpy"] = BestSeconds(state, body) / copy;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// A level picture: premultiplied, partly transparent, with a transparent corner.
void MakePicture(vcl::TBitmap& picture, int side = kSide) {
  picture.SetPixelFormat(vcl::pf32bit);
  picture.SetSize(side, side);
  for (int y = 0; y < side; ++y) {
    std::uint8_t* p = picture.ScanLine(y);
    for (int x = 0; x < side; ++x, p += 4) {
      const std::uint8_t a =
          (x < 20 && y < 20) ? 0 : static_cast<std::uint8_t>(150 + (x + y) % 100);
      p[0] = static_cast<std::uint8_t>(a * 3 / 4);
      p[1] = static_cast<std::uint8_t>(a / 2);
      p[2] = static_cast<std::uint8_t>(a / 4);
      p[3] = a;
    }
  }
}

// One frame as the level display renders it (RepaintOverlay): the picture widget painted into
// the frame bitmap, which starts blank (PaintFrame), and the push with the constant alpha.
void Frame(gs::WdgImage& image, gs::PerPixelLayeredWindowBase& maker, platform::HWND window) {
  static std::unique_ptr<vcl::TBitmap> kept;
  maker.Present(window, image.PaintFrame(kept));
}

void FrameHeadless(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  platform::testing::HeadlessWindows windows;
  const platform::HWND window =
      platform::CreateWindowExW(platform::WS_EX_TRANSPARENT, L"TMainForm", L"", platform::WS_POPUP,
                                0, 0, side, side, platform::HWND{}, nullptr);
  gs::WdgImage image;
  MakePicture(image.Picture(), side);
  gs::TPerPixelLayeredWindowMaker maker;
  maker.SetUseConstantAlpha(true);
  maker.SetConstantAlpha(200);
  maker.SetUsePerPixelAlpha(true);
  Measure(state, static_cast<std::size_t>(side) * side * 4, [&] { Frame(image, maker, window); });
  platform::DestroyWindow(window);
}
BENCHMARK(FrameHeadless)
    ->Name("Frame/headless")
    ->Arg(kSide)
    ->Arg(2 * kSide)
    ->Unit(benchmark::kMicrosecond);

// A later frame of a fade as the level display pushes it (PresentFadeFrame): the window, given
// the fade's first frame, told the next alpha alone.
void FadeFrameHeadless(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  platform::testing::HeadlessWindows windows;
  const platform::HWND window =
      platform::CreateWindowExW(platform::WS_EX_TRANSPARENT, L"TMainForm", L"", platform::WS_POPUP,
                                0, 0, side, side, platform::HWND{}, nullptr);
  gs::WdgImage image;
  MakePicture(image.Picture(), side);
  gs::TPerPixelLayeredWindowMaker maker;
  maker.SetUseConstantAlpha(true);
  maker.SetConstantAlpha(200);
  maker.SetUsePerPixelAlpha(true);
  std::unique_ptr<vcl::TBitmap> kept;
  vcl::TBitmap& frame = image.PaintFrame(kept);
  maker.Present(window, frame);
  std::uint8_t alpha = 0;
  Measure(state, static_cast<std::size_t>(side) * side * 4, [&] {
    maker.SetConstantAlpha(++alpha);
    maker.PresentAlpha(window);
  });
  platform::DestroyWindow(window);
}
BENCHMARK(FadeFrameHeadless)
    ->Name("Frame/headless_fade")
    ->Arg(kSide)
    ->Arg(2 * kSide)
    ->Unit(benchmark::kMicrosecond);

// The anchor of a push: the same bytes (the frame's pixels) put into a window of the same
// server with Xlib alone, from memory prepared once (an attached shared segment, or a client
// buffer), each put followed by XSync.
class RawPush {
 public:
  RawPush(const std::string& display_name, bool shared_memory, const vcl::TBitmap& frame)
      : shared_memory_(shared_memory) {
    display_ = XOpenDisplay(display_name.c_str());
    if (!display_) {
      return;
    }
    XVisualInfo wanted{};
    wanted.depth = 32;
    wanted.c_class = TrueColor;
    int count = 0;
    XVisualInfo* infos =
        XGetVisualInfo(display_, VisualDepthMask | VisualClassMask, &wanted, &count);
    if (!infos || count == 0) {
      return;
    }
    Visual* visual = infos[0].visual;
    XFree(infos);
    const Window root = DefaultRootWindow(display_);
    XSetWindowAttributes attributes{};
    attributes.colormap = XCreateColormap(display_, root, visual, AllocNone);
    attributes.border_pixel = 0;
    attributes.override_redirect = True;
    window_ = XCreateWindow(display_, root, 400, 100, kSide, kSide, 0, 32, InputOutput, visual,
                            CWColormap | CWBorderPixel | CWOverrideRedirect, &attributes);
    XMapWindow(display_, window_);
    gc_ = XCreateGC(display_, window_, 0, nullptr);
    const std::size_t bytes = static_cast<std::size_t>(kSide) * kSide * 4;
    buffer_.resize(bytes);
    for (int y = 0; y < kSide; ++y) {
      std::memcpy(buffer_.data() + static_cast<std::size_t>(y) * kSide * 4, frame.ScanLine(y),
                  static_cast<std::size_t>(kSide) * 4);
    }
    if (shared_memory_) {
      info_.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
      info_.shmaddr = static_cast<char*>(shmat(info_.shmid, nullptr, 0));
      shmctl(info_.shmid, IPC_RMID, nullptr);
      std::memcpy(info_.shmaddr, buffer_.data(), bytes);
      info_.readOnly = True;
      XShmAttach(display_, &info_);
      image_ = XShmCreateImage(display_, visual, 32, ZPixmap, info_.shmaddr, &info_, kSide, kSide);
    } else {
      image_ = XCreateImage(display_, visual, 32, ZPixmap, 0, buffer_.data(), kSide, kSide, 32, 0);
    }
    XSync(display_, False);
  }
  ~RawPush() {
    if (!display_) {
      return;
    }
    if (image_) {
      image_->data = nullptr;
      XDestroyImage(image_);
    }
    if (shared_memory_ && info_.shmaddr) {
      XShmDetach(display_, &info_);
      XSync(display_, False);
      shmdt(info_.shmaddr);
    }
    if (gc_) {
      XFreeGC(display_, gc_);
    }
    if (window_) {
      XDestroyWindow(display_, window_);
    }
    XCloseDisplay(display_);
  }
  RawPush(const RawPush&) = delete;
  RawPush& operator=(const RawPush&) = delete;

  bool ok() const { return image_ != nullptr; }
  void Push() {
    if (shared_memory_) {
      XShmPutImage(display_, window_, gc_, image_, 0, 0, 0, 0, kSide, kSide, False);
    } else {
      XPutImage(display_, window_, gc_, image_, 0, 0, 0, 0, kSide, kSide);
    }
    XSync(display_, False);
  }

 private:
  bool shared_memory_;
  Display* display_ = nullptr;
  Window window_ = 0;
  GC gc_ = nullptr;
  std::vector<char> buffer_;
  XShmSegmentInfo info_{};
  XImage* image_ = nullptr;
};

// Seconds per run of body in a batch of runs.
template <class Body>
double BatchSeconds(int runs, Body&& body) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < runs; ++i) {
    body();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / runs;
}

// The frames of a fade pushed to the window as the level display pushes them, against the raw
// push of the same bytes: the first frame hands the painted bitmap over (PresentForm), the
// later ones give the window the next alpha alone (PresentFormAlpha). The alphas go round a
// fade-in's, so that every push changes what the window shows. Each iteration is one round of
// a batch of each, taken in turns, so that a disturbance of the shared machine falls on all
// three alike; each figure is the best batch against the best batch of the anchor.
void PushX11(benchmark::State& state, bool shared_memory) {
  platform::testing::XvfbServer server(1024, 768);
  if (!server.Start()) {
    state.SkipWithError(server.error().c_str());
    return;
  }
  platform::testing::ScopedWindowSystem windows(
      platform::MakeX11WindowSystem(server.display().c_str()));
  const platform::HWND window = platform::CreateWindowExW(
      platform::WS_EX_TRANSPARENT | platform::WS_EX_TOPMOST, L"TMainForm", L"", platform::WS_POPUP,
      100, 100, kSide, kSide, platform::HWND{}, nullptr);
  platform::ShowWindow(window, platform::SW_SHOWNOACTIVATE);
  platform::x11::AllowSharedMemoryImages(shared_memory);
  gs::WdgImage image;
  MakePicture(image.Picture());
  gs::TPerPixelLayeredWindowMaker maker;
  maker.SetUseConstantAlpha(true);
  maker.SetConstantAlpha(200);
  maker.SetUsePerPixelAlpha(true);
  vcl::TBitmap frame;
  frame.SetWidth(kSide);
  frame.SetHeight(kSide);
  image.PaintTo(frame);
  maker.Present(window, frame);
  if (platform::x11::LastImageUsedSharedMemory() != shared_memory) {
    state.SkipWithError("the server does not take shared memory images");
  }
  RawPush raw(server.display(), shared_memory, frame);
  if (!raw.ok()) {
    state.SkipWithError("no raw push to compare with");
  }
  static constexpr std::uint8_t kAlphas[] = {0,   2,   10,  22,  38,  57,  79,  102, 127,
                                             152, 175, 197, 216, 232, 244, 252, 254, 255};
  std::size_t next = 0;
  const auto alpha = [&] {
    next = (next + 1) % std::size(kAlphas);
    return kAlphas[next];
  };
  constexpr int kBatch = 20;
  double best_raw = 1e9, best_first = 1e9, best_later = 1e9;
  bool alpha_only = true;
  for (auto _ : state) {
    best_raw = std::min(best_raw, BatchSeconds(kBatch, [&] { raw.Push(); }));
    best_first = std::min(best_first, BatchSeconds(kBatch, [&] {
                            maker.SetConstantAlpha(alpha());
                            maker.Present(window, frame);
                          }));
    best_later = std::min(best_later, BatchSeconds(kBatch, [&] {
                            maker.SetConstantAlpha(alpha());
                            alpha_only = maker.PresentAlpha(window) && alpha_only;
                          }));
  }
  if (!alpha_only) {
    state.SkipWithError("the window did not keep its image for a change of the alpha");
  }
  state.counters["x_raw"] = best_later / best_raw;
  state.counters["x_raw_first"] = best_first / best_raw;
  state.counters["render"] = platform::x11::LastImageUsedRender() ? 1 : 0;
  platform::x11::AllowSharedMemoryImages(true);
  platform::DestroyWindow(window);
}
BENCHMARK_CAPTURE(PushX11, shm, true)
    ->Name("Push/x11_shm")
    ->Iterations(60)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PushX11, plain, false)
    ->Name("Push/x11_plain")
    ->Iterations(60)
    ->Unit(benchmark::kMicrosecond);

void TextLayer(benchmark::State& state) {
  vcl::TBitmap picture;
  MakePicture(picture);
  picture.Canvas().Font().SetColor(vcl::clWhite);
  picture.Canvas().Font().SetSize(13);
  const gs::Rect rect{0, 218, 268, 268};
  Measure(state, 268 * 50 * 4,
          [&] { GetTextPainter().PaintText(picture, "Ivy Bridge 4.0G", rect, 0x15, 0, 1); });
}
BENCHMARK(TextLayer)->Unit(benchmark::kMicrosecond);

// The premultiplied "over" of a whole picture with a constant alpha, as AlphaBlend does it
// (pixman) and as a plain integer loop would.
void BlendPixman(benchmark::State& state) {
  vcl::TBitmap picture;
  MakePicture(picture);
  vcl::TBitmap target;
  target.SetPixelFormat(vcl::pf32bit);
  target.SetSize(kSide, kSide);
  const auto alpha = static_cast<std::uint8_t>(state.range(0));
  Measure(state, kSide * kSide * 4, [&] {
    gs::BlendBitmap(target, {0, 0, kSide, kSide}, picture, {0, 0}, alpha);
  });
}
BENCHMARK(BlendPixman)->Name("Blend/pixman")->Arg(255)->Arg(200)->Unit(benchmark::kMicrosecond);

void BlendLoop(benchmark::State& state) {
  vcl::TBitmap picture;
  MakePicture(picture);
  std::vector<std::uint8_t> target(kSide * kSide * 4);
  const unsigned s = static_cast<unsigned>(state.range(0));
  const auto div255 = [](unsigned v) { return (v + 128 + ((v + 128) >> 8)) >> 8; };
  Measure(state, kSide * kSide * 4, [&] {
    std::uint8_t* d = target.data();
    for (int y = 0; y < kSide; ++y) {
      const std::uint8_t* p = picture.ScanLine(y);
      for (int x = 0; x < kSide * 4; x += 4, p += 4, d += 4) {
        const unsigned sa = div255(p[3] * s);
        for (int c = 0; c < 4; ++c) {
          d[c] = static_cast<std::uint8_t>(div255(p[c] * s) + div255(d[c] * (255 - sa)));
        }
      }
    }
    benchmark::DoNotOptimize(target.data());
  });
}
BENCHMARK(BlendLoop)->Name("Blend/loop")->Arg(255)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
