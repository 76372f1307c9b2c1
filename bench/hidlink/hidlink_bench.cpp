// One write and one query exchange of HidLink over the in-process simulated case controller
// (open, framing, set-feature, get-feature, close; pauses skipped), each also reported as a
// multiple of an 8-byte memcpy, the size of one report ("x_memcpy8").
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

#include "hidlink/hid_link.h"
#include "platform/core/service.h"
#include "platform/kernel32/clock.h"
#include "suite/casesim/simulated_hid.h"

namespace {

using platform::BYTE;

// Pauses cost nothing here: the benchmark measures the code, not the 5 ms of the protocol.
class NoPauseClock final : public platform::Clock {
 public:
  platform::DWORD TickCount() override { return 0; }
  void Sleep(platform::DWORD) override {}
};

double NanosecondsPerMemcpy8() {
  static const double nanoseconds = [] {
    BYTE source[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    BYTE target[8];
    constexpr int kRounds = 20'000'000;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i) {
      benchmark::DoNotOptimize(source);
      std::memcpy(target, source, sizeof target);
      benchmark::DoNotOptimize(target);
    }
    const std::chrono::duration<double, std::nano> elapsed =
        std::chrono::steady_clock::now() - start;
    return elapsed.count() / kRounds;
  }();
  return nanoseconds;
}

class Rig {
 public:
  Rig() {
    bus_.Add();
    bus_.set_logging(false);
    link_.IsSupported();  // discovery outside the measurement
  }
  hidlink::HidLink& link() { return link_; }

 private:
  casesim::SimulatedHid bus_;
  platform::ScopedService<platform::HidService> hid_scope_{bus_};
  NoPauseClock clock_;
  platform::ScopedService<platform::Clock> clock_scope_{clock_};
  hidlink::HidLink link_;
};

template <class Exchange>
void Measure(benchmark::State& state, Exchange exchange) {
  const double baseline = NanosecondsPerMemcpy8();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    exchange();
  }
  const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
  state.counters["x_memcpy8"] =
      elapsed.count() / static_cast<double>(state.iterations()) / baseline;
}

void BM_Memcpy8(benchmark::State& state) {
  BYTE source[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  BYTE target[8];
  for (auto _ : state) {
    benchmark::DoNotOptimize(source);
    std::memcpy(target, source, sizeof target);
    benchmark::DoNotOptimize(target);
  }
}
BENCHMARK(BM_Memcpy8);

void BM_WriteExchange(benchmark::State& state) {
  Rig rig;
  const BYTE payload[6] = {0x02, 0, 20, 0, 42, 42};
  BYTE result = 0;
  Measure(state, [&] { benchmark::DoNotOptimize(rig.link().CmdWrite(payload, 6, &result)); });
}
BENCHMARK(BM_WriteExchange);

void BM_QueryExchange(benchmark::State& state) {
  Rig rig;
  Measure(state, [&] {
    BYTE request[6] = {0x01, 0, 0, 0, 0, 0};
    BYTE* buffer = request;
    rig.link().CmdRead(&buffer, 6);
    benchmark::DoNotOptimize(request);
  });
}
BENCHMARK(BM_QueryExchange);

}  // namespace

BENCHMARK_MAIN();
