# End to end under Wine: the service. vmsyssvr.exe serves the user's named pipe, Skyramp.exe
# registers its window through VEMOSERVICE.DLL, skyramp-bios.exe changes the level item from
# outside, the daemon tells the window, and the overlay is read back from the screen.
# Sourced by scripts/windows-e2e.sh after its first end-to-end run, with Skyramp.exe closed
# (uses $bin, $work, $screen, $overlay_points, $limit and its helpers wait_for_log,
# start_skyramp, stop_skyramp, watch_display and check_display).

step "end to end under Wine: vmsyssvr.exe, Skyramp.exe registered, the board changed from outside"
service_log=$work/vmsyssvr.log
(cd "$bin" && timeout 120 wine vmsyssvr.exe >"$service_log" 2>&1 &)
wait_for_log "$service_log" "vmsyssvr: listening on"
start_skyramp "$work/skyramp-service.log"
wait_for_log "$service_log" ") registered"
service_background=$(screen_pixels "$screen" $overlay_points)
watch_display "$work/skyramp-service.log" 0 "$service_background"
(cd "$bin" && wine skyramp-bios.exe set 0x0F080001 0 >/dev/null)
wait_for_log "$service_log" "level 0 changed outside the registered programs: told 1 window"
check_display "$work/skyramp-service.log" 0 "after the service's event"
stop_skyramp
wait_for_log "$service_log" ") unregistered"
