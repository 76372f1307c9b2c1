# End to end under Wine: toast mode. A system that reports version 6.2 (Windows 8 and 10 to a
# program without a compatibility manifest) gets the level as a toast (a balloon of
# TileToast.dll's notification-area icon) instead of the overlay. Wine is told to say
# Windows 10 for this run, and Windows 7 again after it. Sourced by scripts/windows-e2e.sh
# (uses $bin, $work, $screen, $overlay_points, $limit, wait_for_log, start_skyramp,
# stop_skyramp and check_level).

step "end to end under Wine: toast mode on a system that reports version 6.2"
windows_version win10
toast_background=$(screen_pixels "$screen" $overlay_points)
start_skyramp "$work/skyramp-toast.log"
(cd "$bin" && wine skyramp-ctl.exe set-level 1)
wait_for_log "$work/skyramp-toast.log" "Skyramp: level 1 shown as a toast"
check_level 1
# No overlay: the middle of the screen is the background it was.
if grep -q "Skyramp: showing level" "$work/skyramp-toast.log" ||
  ! wait_overlay_gone "$toast_background" 0; then
  echo "toast mode showed the overlay"
  exit 1
fi
echo "toast mode: the level was shown as a toast, the middle of the screen stayed as it was"
stop_skyramp
windows_version win7
