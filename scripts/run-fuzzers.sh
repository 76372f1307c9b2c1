#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for FUZZ_SECONDS each (default 20), JOBS side
# by side (default: one per processor). Each target starts from its corpus (BUILD/fuzz/
# corpus-TARGET, which keeps what earlier runs found) and its seeds (fuzz/seeds/TARGET: the
# folder is named after the target). For each target it prints how many seeds and corpus
# inputs it read, its coverage at start and at the end, and its runs; a target that finds a
# fault prints its output and the input that shows it, and the script fails. A seed folder
# that names no target fails too: its seeds would never be read.
#   scripts/run-fuzzers.sh [BUILD] [JOBS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build-fuzz}" && pwd)
jobs=${2:-$(nproc)}
seconds=${FUZZ_SECONDS:-20}
mapfile -t fuzzers < <(grep -v '^$' "$build/fuzz/list.txt")

for folder in "$root"/fuzz/seeds/*/; do
  name=$(basename "$folder")
  if ! printf '%s\n' "${fuzzers[@]}" | grep -qx "$name"; then
    echo "fuzz/seeds/$name: no fuzz target has that name, so these seeds are never read"
    exit 1
  fi
done

run_one() {
  local fuzzer=$1 out=$build/fuzz/$1
  local corpus=$build/fuzz/corpus-$fuzzer seeds=()
  mkdir -p "$corpus"
  [ -d "$root/fuzz/seeds/$fuzzer" ] && seeds=("$root/fuzz/seeds/$fuzzer")
  find "$corpus" -type f | wc -l >"$out.corpus-before"
  local status=0
  "$build/fuzz/$fuzzer" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$out-" "$corpus" "${seeds[@]}" >"$out.log" 2>&1 || status=$?
  echo "$status" >"$out.status"
}
export -f run_one
export build root seconds
printf '%s\n' "${fuzzers[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$1"' _ {}

# The coverage and corpus of a libFuzzer status line ("#31 INITED cov: 23 ft: 24 corp: 5/1620b").
field() { sed -n "s/.*$1 .*$2: \([0-9]*\).*/\1/p" "$3" | tail -n 1; }
failed=0
printf '%-24s %6s %14s %14s %10s\n' target seeds corpus "cov (edges)" runs
for fuzzer in "${fuzzers[@]}"; do
  out=$build/fuzz/$fuzzer
  seeds=0
  [ -d "$root/fuzz/seeds/$fuzzer" ] && seeds=$(find -L "$root/fuzz/seeds/$fuzzer" -type f | wc -l)
  corpus_before=$(cat "$out.corpus-before")
  corpus_after=$(find "$build/fuzz/corpus-$fuzzer" -type f | wc -l)
  cov_start=$(field INITED cov "$out.log")
  cov_end=$(field DONE cov "$out.log")
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out.log")
  printf '%-24s %6s %14s %14s %10s\n' "$fuzzer" "$seeds" "$corpus_before -> $corpus_after" \
    "${cov_start:-?} -> ${cov_end:-?}" "${runs:-?}"
  if [ "$(cat "$out.status")" != 0 ]; then
    failed=1
    echo "---- $fuzzer found a fault (exit status $(cat "$out.status")); the input is $out-*:"
    tail -n 60 "$out.log"
  fi
done
[ "$failed" -eq 0 ]
