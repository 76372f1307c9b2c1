// The hot paths of the overlay, each reported with "x_memcpy": its time per iteration divided
// by the time of a plain memory copy of the bytes it produces.
//
//   Frame/headless   one fade frame in process: a new bitmap of the picture's size, PaintTo of
//                    the picture widget, the constant-alpha scaling into the window's pixels
//                    (target: within 4 x memcpy of the frame's bytes)
//   Frame/x11_shm    the same frame pushed to an X window on a private Xvfb through MIT-SHM
//   Frame/x11_plain  the same without shared memory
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

// Runs body once per iteration and reports its time as a multiple of copying bytes.
template <class Body>
void Measure(benchmark::State& state, std::size_t bytes, Body&& body) {
  const double copy = MemcpySeconds(bytes);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    body();
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  state.counters["x_memcpy"] = took.count() / static_cast<double>(state.iterations()) / copy;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// A level picture: premultiplied, partly transparent, with a transparent corner.
void MakePicture(vcl::TBitmap& picture) {
  picture.SetPixelFormat(vcl::pf32bit);
  picture.SetSize(kSide, kSide);
  for (int y = 0; y < kSide; ++y) {
    std::uint8_t* p = picture.ScanLine(y);
    for (int x = 0; x < kSide; ++x, p += 4) {
      const std::uint8_t a =
          (x < 20 && y < 20) ? 0 : static_cast<std::uint8_t>(150 + (x + y) % 100);
      p[0] = static_cast<std::uint8_t>(a * 3 / 4);
      p[1] = static_cast<std::uint8_t>(a / 2);
      p[2] = static_cast<std::uint8_t>(a / 4);
      p[3] = a;
    }
  }
}

// One frame as the level display renders it (RepaintOverlay).
void Frame(gs::WdgImage& image, gs::PerPixelLayeredWindowBase& maker, platform::HWND window) {
  vcl::TBitmap frame;
  frame.Canvas().Brush().SetColor(vcl::clBlack);
  frame.SetWidth(image.Width());
  frame.SetHeight(image.Height());
  image.PaintTo(frame);
  maker.Present(window, frame);
}

void FrameHeadless(benchmark::State& state) {
  platform::testing::HeadlessWindows windows;
  const platform::HWND window =
      platform::CreateWindowExW(platform::WS_EX_TRANSPARENT, L"TMainForm", L"", platform::WS_POPUP,
                                0, 0, kSide, kSide, platform::HWND{}, nullptr);
  gs::WdgImage image;
  MakePicture(image.Picture());
  gs::TPerPixelLayeredWindowMaker maker;
  maker.SetUseConstantAlpha(true);
  maker.SetConstantAlpha(200);
  maker.SetUsePerPixelAlpha(true);
  Measure(state, kSide * kSide * 4, [&] { Frame(image, maker, window); });
  platform::DestroyWindow(window);
}
BENCHMARK(FrameHeadless)->Name("Frame/headless")->Unit(benchmark::kMicrosecond);

void FrameX11(benchmark::State& state, bool shared_memory) {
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
  Frame(image, maker, window);
  if (platform::x11::LastImageUsedSharedMemory() != shared_memory) {
    state.SkipWithError("the server does not take shared memory images");
  }
  Measure(state, kSide * kSide * 4, [&] { Frame(image, maker, window); });
  platform::x11::AllowSharedMemoryImages(true);
  platform::DestroyWindow(window);
}
BENCHMARK_CAPTURE(FrameX11, shm, true)->Name("Frame/x11_shm")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FrameX11, plain, false)->Name("Frame/x11_plain")->Unit(benchmark::kMicrosecond);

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
