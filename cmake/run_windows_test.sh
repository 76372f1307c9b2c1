#!/usr/bin/env bash
# Runs one GoogleTest program of the Windows build under Wine, for ctest:
#   run_windows_test.sh WINE PROGRAM [ARGUMENTS...]
#
# Wine itself now and then dies of a signal while a process ends (a crash inside its own
# ntdll while the threads are torn down), after the program has run every test and written
# its report. Such a run is told apart from a failing one by the report: when Wine died of a
# signal and the report is complete and shows every test passed, the program is run once more
# and that run decides. A test that failed, a program that crashed before its report was
# written, or a second such end fails as before.
set -uo pipefail
wine=$1
program=$2
shift 2

report_dir=$(mktemp -d "${TMPDIR:-/tmp}/skyramp-wintest.XXXXXX") || exit 1
trap 'rm -rf "$report_dir"' EXIT

# Wine's drive Z: is the Unix root.
windows_path() {
  local path=${1//\//\\}
  printf 'Z:%s' "$path"
}

# A report of a run that went through to its end with tests and no failure or error.
report_passed() {
  local report=$1
  [ -s "$report" ] || return 1
  grep -q '</testsuites>' "$report" || return 1
  local head
  head=$(grep -m1 '<testsuites ' "$report") || return 1
  [[ $head =~ tests=\"([0-9]+)\" ]] && [ "${BASH_REMATCH[1]}" -gt 0 ] || return 1
  [[ $head =~ failures=\"0\" ]] && [[ $head =~ errors=\"0\" ]]
}

run() {
  local report=$1
  shift
  "$wine" "$program" "$@" "--gtest_output=xml:$(windows_path "$report")"
}

report=$report_dir/first.xml
run "$report" "$@"
status=$?
if [ "$status" -le 128 ] || ! report_passed "$report"; then
  exit "$status"
fi
echo "run_windows_test.sh: every test passed, then Wine died of signal $((status - 128)) while" \
  "the program ended; running it once more" >&2
run "$report_dir/second.xml" "$@"
