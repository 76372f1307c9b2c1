# Waiting for events in the project's scripts, always against a deadline in seconds of the
# clock: a busy machine makes each check slower, and a count of checks would then stretch the
# wait far beyond its limit (or cut it short). Source it after `set -euo pipefail`.

# wait_until SECONDS COMMAND...: runs COMMAND every 10 ms until it succeeds (0) or SECONDS have
# passed since the call (1).
# (The clock is bash's own, in microseconds: no process is started to read it.)
wait_until() {
  local limit=$1 end
  shift
  end=$((${EPOCHREALTIME/[.,]/} + limit * 1000000))
  while :; do
    "$@" && return 0
    [ "${EPOCHREALTIME/[.,]/}" -lt "$end" ] || return 1
    sleep 0.01
  done
}

# wait_for_line FILE PATTERN SECONDS: waits until FILE has a line matching PATTERN (grep); says
# so on standard error when SECONDS pass first. Checks every 10 ms, so timings taken around it
# stay close to the event.
wait_for_line() {
  wait_until "$3" grep -q -- "$2" "$1" 2>/dev/null && return 0
  echo "${0##*/}: gave up after $3 s waiting for \"$2\" in $1" >&2
  return 1
}

# wait_for_file FILE SECONDS: waits until FILE exists and is not empty.
wait_for_file() {
  wait_until "$2" test -s "$1"
}
