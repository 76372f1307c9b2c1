// The hot paths of the overlay, each reported with "x_memcpy": its time per iteration divided
// by the time of a plain memory copy of the bytes it produces.
//
//   Frame/headless   the first frame of a fade in process: the picture widget painted into the
//                    kept frame bitmap, which starts blank (PaintFrame), the constant-alpha
//                    scaling into the window's pixels (target: within 3 x memcpy of the frame's
//                    bytes); also with a picture of twice the side (536)
//   Frame/headless_fade  a later frame of a fade: the frame painted for the fade's first frame
//                    pushed again with the next alpha (one pass over the pixels)
//   Push/x11_shm     one painted frame pushed to an X window on a private Xvfb through MIT-SHM,
//                    reported with "x_raw": its time divided by a raw XShmPutImage + XSync of
//                    the same bytes to a window of the same server, measured in the same run
//                    (target: within 1.5 x)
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

// A later frame of a fade as the level display pushes it (PresentFadeFrame): the widgets as
// painted for the fade's first frame, pushed again with the next alpha (one pass: the scaling).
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
  Measure(state, static_cast<std::size_t>(side) * side * 4, [&] { maker.Present(window, frame); });
  platform::DestroyWindow(window);
}
BENCHMARK(FadeFrameHeadless)
    ->Name("Frame/headless_fade")
    ->Arg(kSide)
    ->Arg(2 * kSide)
    ->Unit(benchmark::kMicrosecond);

// The anchor of a push: the same number of bytes put into a window of the same server with
// Xlib alone, from memory prepared once (an attached shared segment, or a client buffer),
// followed by XSync. Seconds per push, best of several runs.
double RawPushSeconds(const std::string& display_name, bool shared_memory) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (!display) {
    return 0;
  }
  XVisualInfo wanted{};
  wanted.depth = 32;
  wanted.c_class = TrueColor;
  int count = 0;
  XVisualInfo* infos = XGetVisualInfo(display, VisualDepthMask | VisualClassMask, &wanted, &count);
  if (!infos || count == 0) {
    XCloseDisplay(display);
    return 0;
  }
  Visual* visual = infos[0].visual;
  XFree(infos);
  const Window root = DefaultRootWindow(display);
  XSetWindowAttributes attributes{};
  attributes.colormap = XCreateColormap(display, root, visual, AllocNone);
  attributes.border_pixel = 0;
  attributes.override_redirect = True;
  const Window window =
      XCreateWindow(display, root, 400, 100, kSide, kSide, 0, 32, InputOutput, visual,
                    CWColormap | CWBorderPixel | CWOverrideRedirect, &attributes);
  XMapWindow(display, window);
  GC gc = XCreateGC(display, window, 0, nullptr);
  const std::size_t bytes = static_cast<std::size_t>(kSide) * kSide * 4;
  std::vector<char> buffer(bytes, 0x40);
  XShmSegmentInfo info{};
  XImage* image = nullptr;
  if (shared_memory) {
    info.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    info.shmaddr = static_cast<char*>(shmat(info.shmid, nullptr, 0));
    shmctl(info.shmid, IPC_RMID, nullptr);
    std::memset(info.shmaddr, 0x40, bytes);
    info.readOnly = True;
    XShmAttach(display, &info);
    image = XShmCreateImage(display, visual, 32, ZPixmap, info.shmaddr, &info, kSide, kSide);
  } else {
    image = XCreateImage(display, visual, 32, ZPixmap, 0, buffer.data(), kSide, kSide, 32, 0);
  }
  XSync(display, False);
  double best = 1e9;
  for (int run = 0; run < 10; ++run) {
    constexpr int kPushes = 50;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kPushes; ++i) {
      if (shared_memory) {
        XShmPutImage(display, window, gc, image, 0, 0, 0, 0, kSide, kSide, False);
      } else {
        XPutImage(display, window, gc, image, 0, 0, 0, 0, kSide, kSide);
      }
      XSync(display, False);
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count() / kPushes);
  }
  image->data = nullptr;
  XDestroyImage(image);
  if (shared_memory) {
    XShmDetach(display, &info);
    XSync(display, False);
    shmdt(info.shmaddr);
  }
  XFreeGC(display, gc);
  XDestroyWindow(display, window);
  XCloseDisplay(display);
  return best;
}

// One painted frame pushed to the window (PresentForm of the level display), against the raw
// push of the same bytes.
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
  const double raw = RawPushSeconds(server.display(), shared_memory);
  const double push = BestSeconds(state, [&] { maker.Present(window, frame); });
  if (raw > 0) {
    state.counters["x_raw"] = push / raw;
  }
  state.counters["x_memcpy"] = push / MemcpySeconds(kSide * kSide * 4);
  platform::x11::AllowSharedMemoryImages(true);
  platform::DestroyWindow(window);
}
BENCHMARK_CAPTURE(PushX11, shm, true)->Name("Push/x11_shm")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PushX11, plain, false)->Name("Push/x11_plain")->Unit(benchmark::kMicrosecond);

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
