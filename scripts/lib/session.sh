# Shared by the scripts that run skyramp in a private session (the demo, the profile): a work
# folder, background processes stopped in reverse order at exit, and a private X server; the
# waits of wait.sh come with it. Source it after `set -euo pipefail`.
source "$(dirname "${BASH_SOURCE[0]}")/wait.sh"

# Creates the work folder $work (named after $1) and arranges that every process whose id is
# added to $pids is stopped, and the folder removed (unless KEEP is set), when the script ends.
session_begin() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
  pids=()
  trap session_end EXIT
}

session_end() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  [ -n "${KEEP:-}" ] || rm -rf "$work"
}

# Starts a private X server (Xvfb, 1280x800, with RANDR and Composite) and exports DISPLAY.
# -noreset: a server whose last client leaves would otherwise start afresh, and the next
# program's first connection would wait for that.
start_private_x_server() {
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 1280x800x24 +extension RANDR +extension Composite -nolisten tcp \
    -noreset >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  exec 3>&-
  wait_for_line "$work/display" '^[0-9]' 10
  export DISPLAY=:$(head -n1 "$work/display")
}
