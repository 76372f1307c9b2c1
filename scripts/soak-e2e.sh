#!/usr/bin/env bash
# Runs every end-to-end test (the ctest label e2e: real processes, private X servers and
# buses, screens read back) again and again while busy loops keep the processors loaded, and
# fails if any run fails. A test that waits for events with deadlines that allow a slow
# machine passes every run; one that samples at a fixed time shows up here.
#   scripts/soak-e2e.sh [BUILD_DIR]         (default build/, built with its tests)
# SOAK_WINDOWS names a Windows build (build-win32 or build-win64, from scripts/test-windows.sh)
# whose end-to-end runs are part of every run as well: its tests labelled e2e and the runs of
# scripts/windows-e2e.sh, on their own X server and Wine prefix.
# SOAK_RUNS runs (default 20), SOAK_LOAD busy loops (default: two per processor, so that every
# core is busy twice over), SOAK_JOBS tests at once (default: the number of processors). The loops end with the script, and at the
# latest after SOAK_LOAD_SECONDS (default 3600). A failed run's output is kept in
# BUILD_DIR/soak-e2e/run-N.log.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${SOAK_RUNS:-20}
load=${SOAK_LOAD:-$((2 * $(nproc)))}
windows=${SOAK_WINDOWS:-}
jobs=${SOAK_JOBS:-$(nproc)}
load_seconds=${SOAK_LOAD_SECONDS:-3600}
logs=$build/soak-e2e
rm -rf "$logs"
mkdir -p "$logs"

loops=()
stop_load() {
  for pid in "${loops[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
}
trap stop_load EXIT
for _ in $(seq "$load"); do
  timeout "$load_seconds" sh -c 'while :; do :; done' &
  loops+=($!)
done

count=$(ctest --test-dir "$build" -N -L e2e | sed -n 's/^Total Tests: //p')
echo "soak: $runs runs of the $count end-to-end tests, $jobs at once,$([ -z "$windows" ] || echo " and of the Windows end-to-end runs ($windows),") beside $load busy loops"
failed=0
start=$(date +%s)
for run in $(seq "$runs"); do
  run_start=$(date +%s)
  if ctest --test-dir "$build" -L e2e -j "$jobs" --output-on-failure >"$logs/run-$run.log" 2>&1 &&
    { [ -z "$windows" ] ||
      bash "$root/scripts/windows-e2e.sh" --with-tests "$windows" >>"$logs/run-$run.log" 2>&1; }; then
    echo "run $run: passed ($(($(date +%s) - run_start)) s)"
    rm -f "$logs/run-$run.log"
  else
    failed=$((failed + 1))
    echo "run $run: FAILED ($(($(date +%s) - run_start)) s), output in $logs/run-$run.log:"
    grep -A 20 -e 'tests FAILED:' -e 'windows-e2e.sh: failed' -e '^the ' "$logs/run-$run.log" | head -40
  fi
done
echo "soak: $((runs - failed)) of $runs runs passed in $(($(date +%s) - start)) s" \
  "(load average $(cut -d' ' -f1-3 /proc/loadavg))"
[ "$failed" -eq 0 ]
