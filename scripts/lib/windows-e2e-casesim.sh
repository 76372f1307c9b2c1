# Sourced by scripts/windows-e2e.sh after its first end-to-end run (it provides $bin, $work,
# $screen, $overlay_points, $limit, step, the screen helpers of xvfb_screen.sh and its own
# wait_for_log, start_skyramp, stop_skyramp, watch_display, check_display and check_level).
# The simulated case controller as a Windows process: casesim.exe serves it on its named pipe
# (the user's default, \\.\pipe\Skyramp-casesim-<SID>), Skyramp.exe reaches it through
# HidLink's casesim transport, `casesim.exe press` steps the level (the board's value and the
# overlay on the screen checked), and `casesim.exe log` shows the case commands Skyramp sent.

step "end to end under Wine: casesim.exe, Skyramp.exe on the casesim transport, the case switch"

case_log=$work/casesim-serve.log
(cd "$bin" && exec timeout 180 wine casesim.exe serve) >"$case_log" 2>&1 &
case_pid=$!
wait_for_log "$case_log" 'serving one case controller'
head -n1 "$case_log" | tr -d '\r'

(cd "$bin" && wine skyramp-bios.exe set 0x0F080001 1) >/dev/null
background=$(screen_pixels "$screen" $overlay_points)
start_skyramp "$work/skyramp-case.log" SKYRAMP_HID_TRANSPORT=casesim
# On the case path Skyramp sends the case its state and lights first, then polls its status.
wait_for_log "$case_log" 'write: lights and fan'

# Nothing shown yet, so that what the screen shows next is the case switch's doing.
wait_overlay_gone "$background" "$limit" || true
watch_display "$work/skyramp-case.log" 2 "$background"
(cd "$bin" && wine casesim.exe press)
check_display "$work/skyramp-case.log" 2 "after the case switch"
check_level 2 || { echo "the case switch did not step the level from 1 to 2"; exit 1; }

case_commands=$(cd "$bin" && wine casesim.exe log | tr -d '\r')
echo "$case_commands" | grep -v 'query: status'
for expected in '  identify$' '  write: case state open$' '  write: lights and fan: ' \
  '  query: status$'; do
  grep -q -- "$expected" <<<"$case_commands" || { echo "casesim log lacks \"$expected\""; exit 1; }
done
stop_skyramp
(cd "$bin" && wine casesim.exe quit) >/dev/null
wait "$case_pid" || { echo "casesim.exe serve did not end cleanly"; cat "$case_log"; exit 1; }
