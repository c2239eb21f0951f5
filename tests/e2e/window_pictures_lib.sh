# Pictures of single windows, to tell from the screen whether a window still
# shows whole where it stands. Sourced after lib.sh; needs import, convert
# and compare.
#   picture_of WINDOW         its own picture, taken while it stands on top
#                             (just opened) once two takes agree (it has
#                             painted), and its place
#   shows_as_taken WINDOW...  a fresh screenshot shows each window where it
#                             stands as its own picture: few pixels differ (a
#                             caret may blink); what differed into differ

declare -A own_picture place
differ=""
# figure_at_most FIGURE LIMIT: compare's figure is at most LIMIT. The figure
# is a count that compare may print as a real number ("1.1e+06" for
# 1,100,000 pixels); anything that is not a number (a message) is not.
figure_at_most() {
  [[ "$1" =~ ^[0-9]+(\.[0-9]+)?([eE][+-]?[0-9]+)?$ ]] && awk -v d="$1" -v m="$2" 'BEGIN { exit !(d + 0 <= m) }'
}
# A window just shown may still be placed or sized: its picture and its
# place count once two takes agree on both.
steady() {
  local d was="${place[$1]}"
  geometry "$1" || return 1
  place[$1]="${WIDTH}x$HEIGHT+$X+$Y"
  import -window "$1" "$work/take.png" || return 1
  d="$(compare -metric AE -fuzz 5% "$work/take.png" "${own_picture[$1]}" null: 2>&1)"
  cp "$work/take.png" "${own_picture[$1]}"
  [ "${place[$1]}" = "$was" ] && figure_at_most "$d" 50
}
picture_of() {
  local X Y WIDTH HEIGHT
  geometry "$1" || fail "no place of window $1"
  place[$1]="${WIDTH}x$HEIGHT+$X+$Y"
  own_picture[$1]="$work/own.$1.png"
  import -window "$1" "${own_picture[$1]}" || fail "no picture of window $1"
  wait_for 10 steady "$1" || fail "window $1 does not hold still for its picture"
}
shows_as_taken() {
  local w d
  import -window root "$work/screen.png" || return 1
  differ=""
  for w in "$@"; do
    convert "$work/screen.png" -crop "${place[$w]}" +repage "$work/crop.png" || return 1
    d="$(compare -metric AE -fuzz 5% "${own_picture[$w]}" "$work/crop.png" null: 2>&1)"
    differ+="$(printf '0x%x' "$w"): $d; "
    figure_at_most "$d" 500 || return 1
  done
}
