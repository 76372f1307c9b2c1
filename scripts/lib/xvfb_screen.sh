# Reading the screen of an Xvfb started with -fbdir, whose framebuffer is an XWD file
# (Xvfb_screen0): big-endian header fields, a colour map, then rows of 32-bit pixels with the
# blue byte first. Only the shell and od are needed.

# xwd_field FILE OFFSET: the 32-bit header field at OFFSET.
xwd_field() {
  od -An -tu4 --endian=big -j "$2" -N 4 "$1" | tr -d ' '
}

# screen_pixels FILE X,Y ...: the colour (rrggbb) of each point, one word per point.
screen_pixels() {
  local file=$1
  shift
  local header row_bytes colours base point x y bgr out=()
  header=$(xwd_field "$file" 0)
  row_bytes=$(xwd_field "$file" 48)
  colours=$(xwd_field "$file" 76)
  base=$((header + colours * 12))
  for point in "$@"; do
    x=${point%,*}
    y=${point#*,}
    bgr=$(od -An -tx1 -j $((base + y * row_bytes + x * 4)) -N 3 "$file" | tr -d ' \n')
    out+=("${bgr:4:2}${bgr:2:2}${bgr:0:2}")
  done
  echo "${out[*]}"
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

# count_changed "BEFORE" "AFTER": how many words of the two lists differ.
count_changed() {
  local -a before=($1) after=($2)
  local i changed=0
  for i in "${!before[@]}"; do
    [ "${before[$i]}" != "${after[$i]:-}" ] && changed=$((changed + 1))
  done
  echo "$changed"
}

# wait_overlay_shown "BACKGROUND" TENTHS: waits up to TENTHS tenths of a second until most of
# the overlay's points (60 of the 81 of overlay_points) differ from BACKGROUND; $changed holds
# the last count. It returns as soon as they do, so a limit of many seconds (for a busy machine)
# costs nothing when the overlay comes.
wait_overlay_shown() {
  local i
  for ((i = 0; i < $2; i++)); do
    changed=$(count_changed "$1" "$(screen_pixels "$screen" $overlay_points)")
    [ "$changed" -ge 60 ] && return 0
    sleep 0.1
  done
  return 1
}

# wait_overlay_gone "BACKGROUND" TENTHS: waits until every point shows BACKGROUND again.
wait_overlay_gone() {
  local i
  for ((i = 0; i < $2; i++)); do
    [ "$(count_changed "$1" "$(screen_pixels "$screen" $overlay_points)")" = 0 ] && return 0
    sleep 0.1
  done
  return 1
}
