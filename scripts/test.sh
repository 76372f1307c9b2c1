#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test:
#   1. the plain build (build/) and all its tests;
#   2. the AddressSanitizer + UndefinedBehaviorSanitizer build (build-asan/) and all its tests;
#   3. the ThreadSanitizer build (build-tsan/) of the threaded tests, and those tests;
#   4. a short run of every libFuzzer target (build-fuzz/, clang, ASan + UBSan).
# FUZZ_SECONDS sets the length of each fuzzer run (default 20); SKIP_SANITIZERS=1 and
# SKIP_FUZZ=1 leave those steps out for a quick local run; SKIP_WINDOWS=1 leaves out the
# Windows build (scripts/test-windows.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh

jobs=$(nproc)
fuzz_seconds=${FUZZ_SECONDS:-20}
step() { printf '\n==== %s\n' "$*"; }
configure() {
  local dir=$1
  shift
  cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
}

step "build"
configure build -DSKYRAMP_TESTS=ON -DSKYRAMP_BENCH=ON
cmake --build build -j "$jobs"
step "tests"
ctest --test-dir build -j "$jobs" --output-on-failure

if [ "${SKIP_SANITIZERS:-0}" != 1 ]; then
  step "build with AddressSanitizer and UndefinedBehaviorSanitizer"
  configure build-asan -DSKYRAMP_SANITIZE=address,undefined -DSKYRAMP_BENCH=OFF
  cmake --build build-asan -j "$jobs"
  step "tests under AddressSanitizer and UndefinedBehaviorSanitizer"
  ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build-asan -j "$jobs" --output-on-failure

  step "build the threaded tests with ThreadSanitizer"
  configure build-tsan -DSKYRAMP_SANITIZE=thread -DSKYRAMP_BENCH=OFF
  cmake --build build-tsan -j "$jobs" --target thread_tests
  step "threaded tests under ThreadSanitizer"
  TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan -j "$jobs" -L threads --no-tests=ignore --output-on-failure
fi

if [ "${SKIP_FUZZ:-0}" != 1 ]; then
  step "build the fuzzers (clang, AddressSanitizer and UndefinedBehaviorSanitizer)"
  configure build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DSKYRAMP_FUZZ=ON \
    -DSKYRAMP_TESTS=OFF -DSKYRAMP_BENCH=OFF -DSKYRAMP_SANITIZE=address,undefined
  cmake --build build-fuzz -j "$jobs" --target fuzzers
  if [ -f build-fuzz/fuzz/list.txt ]; then
    while read -r fuzzer; do
      [ -n "$fuzzer" ] || continue
      step "fuzz $fuzzer for ${fuzz_seconds}s"
      corpus=build-fuzz/fuzz/corpus-$fuzzer
      mkdir -p "$corpus"
      seeds=()
      [ -d "fuzz/seeds/$fuzzer" ] && seeds=("fuzz/seeds/$fuzzer")
      "build-fuzz/fuzz/$fuzzer" -max_total_time="$fuzz_seconds" -print_final_stats=1 \
        "$corpus" "${seeds[@]}" 2>&1 | tail -n 12
    done < build-fuzz/fuzz/list.txt
  fi
fi

if [ "${SKIP_WINDOWS:-0}" != 1 ]; then
  step "the Windows build under Wine (SKIP_WINDOWS=1 leaves it out)"
  bash scripts/test-windows.sh
fi

step "all tests passed"
