# Sourced by scripts/test-windows.sh after its first end-to-end run (it provides $bin, $work,
# $screen, $overlay_points, step and the screen helpers of xvfb_screen.sh). The simulated case
# controller as a Windows process: casesim.exe serves it on its named pipe (the user's default,
# \\.\pipe\Skyramp-casesim-<SID>), Skyramp.exe reaches it through HidLink's casesim transport,
# `casesim.exe press` steps the level (the board's value and the overlay on the screen checked),
# and `casesim.exe log` shows the case commands Skyramp sent.

step "end to end under Wine: casesim.exe, Skyramp.exe on the casesim transport, the case switch"

# Waits up to $3 seconds for a line matching $2 in the file $1, and shows the file when none came.
wait_for_log_line() {
  wait_for_line "$1" "$2" "$3" || { cat "$1"; return 1; }
}

# The first run's Skyramp.exe must be gone: a second one would leave at once (one per session).
for _ in $(seq 50); do
  (cd "$bin" && wine skyramp-ctl.exe close) >/dev/null 2>&1 || break
  sleep 0.1
done

case_log=$work/casesim-serve.log
(cd "$bin" && exec timeout 120 wine casesim.exe serve) >"$case_log" 2>&1 &
case_pid=$!
wait_for_log_line "$case_log" 'serving one case controller' 30
head -n1 "$case_log" | tr -d '\r'

(cd "$bin" && wine skyramp-bios.exe set 0x0F080001 1) >/dev/null
background=$(screen_pixels "$screen" $overlay_points)
(cd "$bin" && SKYRAMP_HID_TRANSPORT=casesim timeout 60 wine Skyramp.exe \
  >"$work/skyramp-case.log" 2>&1 &)
# On the case path Skyramp sends the case its state and lights first, then polls its status.
wait_for_log_line "$case_log" 'write: lights and fan' 30

# Nothing shown yet, so that what the screen shows next is the case switch's doing.
wait_overlay_gone "$background" 300 || true
(cd "$bin" && wine casesim.exe press)
changed=0
wait_overlay_shown "$background" 300 && shown=1 || shown=0
echo "overlay after the case switch: $changed of 81 points of the middle differ"
[ "$shown" = 1 ] || { echo "the level picture was not shown"; cat "$work/skyramp-case.log"; exit 1; }
value=$(cd "$bin" && wine skyramp-bios.exe get 0x0F080001 | tr -d '\r')
echo "board: $value"
case "$value" in
  "0x0F080001 = 2 "*) ;;
  *) echo "the case switch did not step the level from 1 to 2"; exit 1 ;;
esac

case_commands=$(cd "$bin" && wine casesim.exe log | tr -d '\r')
echo "$case_commands" | grep -v 'query: status'
for expected in '  identify$' '  write: case state open$' '  write: lights and fan: ' \
  '  query: status$'; do
  grep -q -- "$expected" <<<"$case_commands" || { echo "casesim log lacks \"$expected\""; exit 1; }
done
(cd "$bin" && wine skyramp-ctl.exe close) || true
(cd "$bin" && wine casesim.exe quit) >/dev/null
wait "$case_pid" || { echo "casesim.exe serve did not end cleanly"; cat "$case_log"; exit 1; }
