#!/usr/bin/env bash
# The window pictures' verdicts (window_pictures_lib.sh) read compare's
# figure as the number it is: a window that shows something else than its
# own picture is told apart at any size, also where compare prints the count
# as a real number ("1.1e+06" for 1100x1000 pixels of another colour), a few
# changed pixels (a caret) still pass, and a comparison that gives no figure
# is no match. The pictures are made here and import is stood in for
# (it hands them out); compare and convert are the real ones.
# Usage: window_pictures_figures.sh BIN_DIR SOURCE_DIR OUTPUT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
source "$src/tests/e2e/window_pictures_lib.sh"
need_tools compare convert

# What import takes: the window's picture, then the screen's.
declare -A shows
import() { cp "${shows[$2]}" "$3"; }
window=0x400001
geometry() { X=0 Y=0 WIDTH="${size%x*}" HEIGHT="${size#*x}"; }

# picture NAME SIZE COLOUR [CHANGED]: a picture of one colour, with a white
# block of CHANGED pixels (a multiple of 20) at its top left.
picture() {
  local draw=()
  [ "${4:-0}" -gt 0 ] && draw=(-fill white -draw "rectangle 0,0 19,$(($4 / 20 - 1))")
  convert -size "$2" "xc:$3" "${draw[@]}" "$work/$1.png" || fail "convert made no picture $1"
}

# size | the window's colour | the screen's there | pixels changed | shown?
cases=(
  "1100x1000 red red 0 yes"
  "1100x1000 red blue 0 no"
  "300x200 red blue 0 no"
  "300x200 red red 400 yes"
  "300x200 red red 600 no"
)
for c in "${cases[@]}"; do
  read -r size own there changed want <<<"$c"
  picture window "$size" "$own"
  picture desktop "$size" "$there" "$changed"
  shows[$window]="$work/window.png"
  picture_of "$window"
  shows[root]="$work/desktop.png"
  if shows_as_taken "$window"; then got=yes; else got=no; fi
  [ "$got" = "$want" ] || fail "$size $own window over $there ($changed pixels changed): shown $got, wanted $want ($differ)"
done

# A window that does not hold still: its takes differ wholly, at a size
# whose count compare prints as a real number.
picture red 1100x1000 red
picture blue 1100x1000 blue
own_picture[$window]="$work/own.$window.png"
cp "$work/red.png" "${own_picture[$window]}"
shows[$window]="$work/blue.png"
! steady "$window" || fail "a window whose take changed wholly counts as steady"
shows[$window]="$work/blue.png"
steady "$window" || fail "a window whose two takes agree is not steady"

# No figure: the window's picture is no picture.
picture window 300x200 red
picture desktop 300x200 red
shows[$window]="$work/window.png"
shows[root]="$work/desktop.png"
picture_of "$window"
echo "no picture" >"${own_picture[$window]}"
! shows_as_taken "$window" || fail "a comparison that gave no figure ($differ) counts as a match"
exit 0
