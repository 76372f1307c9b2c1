# Reading the screen of an Xvfb started with -fbdir, whose framebuffer is an XWD file
# (Xvfb_screen0). Each sample is one process that reads every point at once (xwd_points.py),
# and each wait is one process that samples until a deadline in seconds. Source it; the waits
# read the file $screen at the points $overlay_points.
xwd_points() { python3 "$(dirname "${BASH_SOURCE[0]}")/xwd_points.py" "$@"; }

# screen_pixels FILE X,Y ...: the colour (rrggbb) of each point, one word per point.
screen_pixels() {
  xwd_points "$1" sample "${@:2}"
}

# overlay_grid CX CY HALF STEP: the points X,Y of a square grid around (CX, CY).
overlay_grid() {
  local cx=$1 cy=$2 half=$3 step=$4 dx dy
  for ((dy = -half; dy <= half; dy += step)); do
    for ((dx = -half; dx <= half; dx += step)); do
      echo "$((cx + dx)),$((cy + dy))"
    done
  done
}

# wait_overlay_shown "BACKGROUND" SECONDS [LOG PATTERN]: waits until most of the overlay's
# points (60 of the 81 of overlay_points) differ from BACKGROUND, at most SECONDS, and no longer
# once LOG has a line holding PATTERN (the program's line that the display has ended); $changed
# holds the last sample's count. It returns as soon as the overlay is seen, so a limit of many
# seconds (for a busy machine) costs nothing when the overlay comes.
wait_overlay_shown() {
  local status=0
  # shellcheck disable=SC2086 # the points are words
  changed=$(xwd_points "$screen" shown "$1" "$2" "${@:3}" -- $overlay_points) || status=$?
  return "$status"
}

# wait_overlay_gone "BACKGROUND" SECONDS: waits until every point shows BACKGROUND again.
wait_overlay_gone() {
  local status=0
  # shellcheck disable=SC2086
  changed=$(xwd_points "$screen" gone "$1" "$2" -- $overlay_points) || status=$?
  return "$status"
}
