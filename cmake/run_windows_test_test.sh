#!/usr/bin/env bash
# Tests cmake/run_windows_test.sh with a stand-in for Wine: a script that writes the report
# each case asks for, then ends as the case says (an exit status, or a signal of its own).
set -uo pipefail
runner=$(cd "$(dirname "$0")" && pwd)/run_windows_test.sh
work=$(mktemp -d "${TMPDIR:-/tmp}/skyramp-runner-test.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The stand-in: $work/plan holds one line per run, "<report> <end>"; report is passed,
# failed, cut (no closing tag) or none, end an exit status or a signal name (SEGV, ABRT).
cat >"$work/wine" <<'EOF'
#!/usr/bin/env bash
plan=$(dirname "$0")/plan
runs=$(dirname "$0")/runs
echo run >>"$runs"
read -r report end < <(sed -n "$(wc -l <"$runs")p" "$plan")
for argument in "$@"; do
  case $argument in
  --gtest_output=xml:Z:*)
    file=${argument#--gtest_output=xml:Z:}
    file=${file//\\//}
    ;;
  esac
done
case $report in
passed) printf '<testsuites tests="3" failures="0" disabled="0" errors="0">\n</testsuites>\n' >"$file" ;;
failed) printf '<testsuites tests="3" failures="1" disabled="0" errors="0">\n</testsuites>\n' >"$file" ;;
cut) printf '<testsuites tests="3" failures="0" disabled="0" errors="0">\n' >"$file" ;;
esac
case $end in
[0-9]*) exit "$end" ;;
*) kill -s "$end" $$ ;;
esac
EOF
chmod +x "$work/wine"

failures=0
# name | the runs' plan (";" between runs) | expected status | expected runs
while IFS='|' read -r name plan expected_status expected_runs; do
  tr ';' '\n' <<<"$plan" >"$work/plan"
  rm -f "$work/runs"
  bash "$runner" "$work/wine" program.exe --gtest_brief=1 >"$work/output" 2>&1
  status=$?
  runs=$(wc -l <"$work/runs")
  if [ "$status" -ne "$expected_status" ] || [ "$runs" -ne "$expected_runs" ]; then
    echo "FAILED: $name: status $status after $runs runs, expected $expected_status after $expected_runs"
    cat "$work/output"
    failures=$((failures + 1))
  fi
done <<'CASES'
a passing run passes|passed 0|0|1
a failing test fails at once|failed 1|1|1
a crash before the report fails at once|none SEGV|139|1
a crash with a failing report fails at once|failed SEGV|139|1
a crash with a report cut short fails at once|cut SEGV|139|1
Wine's crash after a passing run: the second run passes|passed SEGV;passed 0|0|2
Wine's crash after a passing run: the second run fails|passed SEGV;failed 1|1|2
Wine's crash twice fails|passed ABRT;passed SEGV|139|2
CASES
[ "$failures" -eq 0 ] && echo "run_windows_test.sh: every case passed"
[ "$failures" -eq 0 ]
