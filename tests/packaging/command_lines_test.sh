#!/usr/bin/env bash
# Every program answers --help and --version on standard output with exit status 0 (skyramp
# without starting), and refuses an unknown option with a message and exit status 2; skyramp
# without a display says so and ends; a second skyramp says "Skyramp is already running" and
# ends with exit status 0. $1: the programs' folder, $2: the version.
set -uo pipefail
source "$(dirname "$0")/../../scripts/lib/wait.sh"
bin=$1
version=$2
work=$(mktemp -d)
first=
cleanup() {
  [ -n "$first" ] && kill "$first" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export SKYRAMP_PREFIX=$work/prefix SKYRAMP_RUNTIME_DIR=$work/run XDG_RUNTIME_DIR=$work/xdg
mkdir -p "$SKYRAMP_PREFIX" && mkdir -m 700 "$SKYRAMP_RUNTIME_DIR" "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY SKYRAMP_WINDOW_SYSTEM
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}
# Runs the command with stdout, stderr and the exit status in $out, $err and $status.
capture() {
  "$@" >"$work/out" 2>"$work/err"
  status=$?
  out=$(cat "$work/out")
  err=$(cat "$work/err")
}

for program in skyramp skyramp-ctl skyramp-bios vmsyssvr casesim; do
  for option in --help -h; do
    capture timeout 20 "$bin/$program" "$option"
    [ "$status" = 0 ] || fail "$program $option: exit status $status"
    [[ $out == Usage:\ $program* ]] || fail "$program $option: no usage on standard output: $out"
    [ -z "$err" ] || fail "$program $option wrote to standard error: $err"
  done
  for option in --version -V; do
    capture timeout 20 "$bin/$program" "$option"
    [ "$status" = 0 ] || fail "$program $option: exit status $status"
    [ "$(head -n 1 <<<"$out")" = "$program (Skyramp) $version" ] ||
      fail "$program $option: $out"
    [ -z "$err" ] || fail "$program $option wrote to standard error: $err"
  done
  capture timeout 20 "$bin/$program" --no-such-option
  [ "$status" = 2 ] || fail "$program --no-such-option: exit status $status"
  [[ $err == *"unknown option '--no-such-option'"* ]] || fail "$program --no-such-option: $err"
  [ -z "$out" ] || fail "$program --no-such-option wrote to standard output: $out"
done

# skyramp without a display: a message and an end (the deadline only allows a busy machine).
capture timeout 20 "$bin/skyramp"
[ "$status" = 1 ] || fail "skyramp without a display: exit status $status"
[[ $err == *"no display"* ]] || fail "skyramp without a display: $err"

# A second instance. The first runs headless, as tests ask for it explicitly, on the
# simulated board (the default backend would take this machine's profile, or find none).
"$bin/skyramp-ctl" settings set backend simulated >/dev/null || fail "settings set backend"
SKYRAMP_WINDOW_SYSTEM=headless SKYRAMP_DEBUG_OUTPUT=stderr SKYRAMP_MESSAGEBOX=stderr \
  "$bin/skyramp" >"$work/first.log" 2>&1 &
first=$!
# Until it is running or has ended, within a deadline that allows a busy machine.
first_started() { grep -q 'Skyramp: running' "$work/first.log" || ! kill -0 "$first" 2>/dev/null; }
wait_until 60 first_started
grep -q 'Skyramp: running' "$work/first.log" || fail "the first skyramp did not start: $(cat "$work/first.log")"
capture timeout 20 env SKYRAMP_WINDOW_SYSTEM=headless "$bin/skyramp"
[ "$status" = 0 ] || fail "a second skyramp: exit status $status"
[ "$err" = "Skyramp is already running" ] || fail "a second skyramp said: $err"
kill "$first"
wait "$first" 2>/dev/null
first=

[ "$failures" = 0 ] || exit 1
echo "every program answers its command line"
