# End to end under Wine: the service. vmsyssvr.exe serves the user's named pipe, Skyramp.exe
# registers its window through VEMOSERVICE.DLL, skyramp-bios.exe changes the level item from
# outside, the daemon tells the window, and the overlay is read back from the screen.
# Sourced by scripts/test-windows.sh after its own end-to-end run, with Skyramp.exe closed
# (uses $bin, $work, $screen, overlay_points and the helpers of xvfb_screen.sh).

step "end to end under Wine: vmsyssvr.exe, Skyramp.exe registered, the board changed from outside"
service_log=$work/vmsyssvr.log
# Waits up to 20 s for a line holding $2 in the file $1, and shows the file when none came.
wait_for_service_line() {
  wait_for_line "$1" "$2" 60 || { cat "$1"; return 1; }
}
(cd "$bin" && timeout 60 wine vmsyssvr.exe >"$service_log" 2>&1 &)
wait_for_service_line "$service_log" "vmsyssvr: listening on"
(cd "$bin" && timeout 60 wine Skyramp.exe >"$work/skyramp-service.log" 2>&1 &)
wait_for_service_line "$service_log" ") registered"
service_background=$(screen_pixels "$screen" $overlay_points)
(cd "$bin" && wine skyramp-bios.exe set 0x0F080001 0 >/dev/null)
wait_for_service_line "$service_log" "level 0 changed outside the registered programs: told 1 window"
changed=0
wait_overlay_shown "$service_background" 300 && shown=1 || shown=0
echo "overlay after the service's event: $changed of 81 points of the middle differ"
[ "$shown" = 1 ] || { echo "the level picture was not shown"; cat "$work/skyramp-service.log"; exit 1; }
(cd "$bin" && wine skyramp-ctl.exe close) || true
wait_for_service_line "$service_log" ") unregistered"
