#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test:
#   1. the plain build (build/) with the flags of a Debian package with every hardening
#      feature (scripts/lib/debian_flags.sh), checked for the hardening, and all its tests;
#   2. the Release build a packager makes (build-release/), without the tests;
#   3. the AddressSanitizer + UndefinedBehaviorSanitizer build (build-asan/) and all its tests;
#   4. the ThreadSanitizer build (build-tsan/) of the threaded tests, and those tests;
#   5. a short run of every libFuzzer target (build-fuzz/, clang, ASan + UBSan), with its seeds;
#   6. the Windows build under Wine (scripts/test-windows.sh).
# Warnings are errors in every build here (SKYRAMP_WERROR=ON; a plain cmake build leaves them
# warnings). Each step's time and the total are printed at the end, also when a step fails.
# FUZZ_SECONDS sets the length of each fuzzer run (default 20, 10 on fewer than 4 processors;
# the fuzzers run side by side, one per processor); SKIP_SANITIZERS=1, SKIP_PACKAGERS=1 and
# SKIP_FUZZ=1 leave those steps out for a quick local run; SKIP_WINDOWS=1 leaves out the
# Windows build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

cores=$(nproc)
# Compiling the largest sources with the sanitizers takes about a GiB each: no more compiler
# processes than the memory holds, so that a small machine does not swap.
memory_gib=$(awk '/^MemAvailable:/ { print int($2 / 1048576) }' /proc/meminfo)
jobs=$cores
if [ "$memory_gib" -lt "$jobs" ]; then
  jobs=$((memory_gib > 1 ? memory_gib : 1))
fi
if [ "$cores" -ge 4 ]; then
  fuzz_seconds=${FUZZ_SECONDS:-20}
else
  fuzz_seconds=${FUZZ_SECONDS:-10}
fi

# Step times: each step runs until the next begins; the table is printed on every exit. Beside
# the wall time, the processor time of the step's processes (user + system): it hardly depends
# on what else the machine runs, and divided by the processors it estimates the wall time on an
# otherwise idle machine.
# (`times` must run in this shell, not in a command substitution's: it reports the children of
# the shell it runs in.)
times_file=$(mktemp)
cpu_now() {  # sets cpu_ms
  times >"$times_file"
  cpu_ms=$(tail -n 1 "$times_file" | awk '{ t = 0; for (i = 1; i <= 2; i++) { split($i, p, "m"); sub("s", "", p[2]); t += p[1] * 60 + p[2] } printf "%d", t * 1000 }')
}
started=$(date +%s)
step_name=
step_started=$started
step_cpu=0
times=()
end_step() {
  if [ -n "$step_name" ]; then
    cpu_now
    times+=("$(printf '%6d s %8d s  %s' "$(($(date +%s) - step_started))" "$(((cpu_ms - step_cpu) / 1000))" "$step_name")")
  fi
  step_name=
}
step() {
  end_step
  step_name=$*
  step_started=$(date +%s)
  cpu_now
  step_cpu=$cpu_ms
  printf '\n==== %s (at %d s)\n' "$*" "$((step_started - started))"
}
print_times() {
  local status=$?
  end_step
  printf '\n==== time per step (%s processors, %s compiler jobs)\n' "$cores" "$jobs"
  printf '%8s %10s  %s\n' wall processor step
  printf '%s\n' "${times[@]}"
  cpu_now
  rm -f "$times_file"
  printf '%6d s %8d s  total%s\n' "$(($(date +%s) - started))" "$((cpu_ms / 1000))" \
    "$([ "$status" -eq 0 ] || echo ", FAILED")"
}
trap print_times EXIT

# The sanitizer builds compile with -O1, as the sanitizers advise, and with the sanitizer and
# fuzz builds keep only line tables for their reports' file:line (-g1: GCC's minimal debug
# information, clang's -gline-tables-only). With -O2 and full debug information a test file
# took three times as long to compile under AddressSanitizer. The test programs' own sources,
# whose speed does not matter, compile there with -O0 (a third less time; the code they test
# keeps -O1). These builds, the fuzz build and the plain build compile each target's sources
# in batches (SKYRAMP_UNITY, about 40 % less time); the Release build compiles source by source,
# as packagers do, so that a source that leans on another's includes still fails there.
sanitizer_flags=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DSKYRAMP_TEST_COMPILE_OPTIONS=-O0
  -DSKYRAMP_UNITY=ON)
fuzz_flags=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DSKYRAMP_UNITY=ON)
configure() {
  local dir=$1
  shift
  cmake -S "$root" -B "$dir" -G Ninja -DSKYRAMP_WERROR=ON "$@" >/dev/null
}

step "install missing packages"
bash scripts/install-deps.sh
# (dpkg-buildflags comes with the build list's dpkg-dev, so only now.)
source scripts/lib/debian_flags.sh

step "build with Debian's flags and hardening"
# (Tests and benchmarks on: the demo may have configured build/ without them.)
configure build "${debian_cmake_flags[@]}" -DSKYRAMP_TESTS=ON -DSKYRAMP_BENCH=ON -DSKYRAMP_UNITY=ON
cmake --build build -j "$jobs"
check_hardening build
step "tests"
ctest --test-dir build -j "$cores" --output-on-failure

if [ "${SKIP_PACKAGERS:-0}" != 1 ]; then
  step "the Release build a packager makes (without the tests)"
  configure build-release -DCMAKE_BUILD_TYPE=Release -DSKYRAMP_TESTS=OFF -DSKYRAMP_BENCH=OFF
  cmake --build build-release -j "$jobs"
fi

if [ "${SKIP_SANITIZERS:-0}" != 1 ]; then
  step "build with AddressSanitizer and UndefinedBehaviorSanitizer"
  configure build-asan -DSKYRAMP_SANITIZE=address,undefined -DSKYRAMP_BENCH=OFF "${sanitizer_flags[@]}"
  cmake --build build-asan -j "$jobs"
  step "tests under AddressSanitizer and UndefinedBehaviorSanitizer"
  ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build-asan -j "$cores" --output-on-failure

  step "build the threaded tests with ThreadSanitizer"
  configure build-tsan -DSKYRAMP_SANITIZE=thread -DSKYRAMP_BENCH=OFF "${sanitizer_flags[@]}"
  cmake --build build-tsan -j "$jobs" --target thread_tests
  step "threaded tests under ThreadSanitizer"
  TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan -j "$cores" -L threads --no-tests=ignore --output-on-failure
fi

if [ "${SKIP_FUZZ:-0}" != 1 ]; then
  step "build the fuzzers (clang, AddressSanitizer and UndefinedBehaviorSanitizer)"
  configure build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DSKYRAMP_FUZZ=ON \
    -DSKYRAMP_TESTS=OFF -DSKYRAMP_BENCH=OFF -DSKYRAMP_SANITIZE=address,undefined "${fuzz_flags[@]}"
  cmake --build build-fuzz -j "$jobs" --target fuzzers
  step "fuzz every target for ${fuzz_seconds}s, $cores at a time"
  FUZZ_SECONDS=$fuzz_seconds bash scripts/run-fuzzers.sh build-fuzz "$cores"
fi

if [ "${SKIP_WINDOWS:-0}" != 1 ]; then
  step "the Windows build under Wine (SKIP_WINDOWS=1 leaves it out)"
  bash scripts/test-windows.sh
fi

end_step
printf '\n==== all tests passed\n'
