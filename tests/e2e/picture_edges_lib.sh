# Pictures with known edges and their reading at a viewer, for the roads that
# check that every column and row a share captures reaches the viewer.
# Sourced after lib.sh.
#   edge_picture W H FILE           a W x H picture: blue, its right-most two
#                                   captured columns red, its bottom two
#                                   captured rows lime, yellow where an odd
#                                   width or height is not captured
#   sees_edges NAME W H             NAME's screen shows such a picture as
#                                   captured: its shape, a band of red at its
#                                   right and of lime at its bottom, each as
#                                   wide as two of its columns (rows) there,
#                                   right after the blue, no yellow; what was
#                                   read into seen, the screenshot in
#                                   $work/NAME.png
edge_picture() {
  local cw=$(($1 & ~1)) ch=$(($2 & ~1))
  convert -size "${1}x$2" xc:yellow -fill blue -draw "rectangle 0,0 $((cw - 1)),$((ch - 1))" \
    -fill red -draw "rectangle $((cw - 2)),0 $((cw - 1)),$((ch - 1))" \
    -fill lime -draw "rectangle 0,$((ch - 2)) $((cw - 3)),$((ch - 1))" "$3"
}

# classes IMAGE GEOMETRY: the pixels of a one-pixel-high (or -wide) part of
# IMAGE as letters: b blue, r red, g lime, y yellow, . anything else.
classes() {
  convert "$1" -crop "$2" +repage -depth 8 txt:- | awk -F'[(,)]' '
    NR > 1 {
      r = $3 + 0; g = $4 + 0; b = $5 + 0
      if (b > 150 && r < 100 && g < 100) c = "b"
      else if (r > 150 && g < 100 && b < 100) c = "r"
      else if (g > 150 && r < 100 && b < 100) c = "g"
      else if (r > 150 && g > 150 && b < 100) c = "y"
      else c = "."
      printf "%s", c
    }
    END { print "" }'
}

# edge_run LETTERS EDGE: "BLUE GAP RUN AFTER YELLOW" along a line: the length
# from the first to the last blue, the pixels between the last blue and the
# run of EDGE after it, that run's length, the coloured pixels after the run,
# the yellow ones on the whole line.
edge_run() {
  awk -v s="$1" -v e="$2" 'BEGIN {
    n = length(s); fb = 0; lb = 0; yellow = 0
    for (i = 1; i <= n; i++) {
      c = substr(s, i, 1)
      if (c == "b") { if (!fb) fb = i; lb = i }
      if (c == "y") yellow++
    }
    if (!lb) { print 0, 0, 0, 0, yellow; exit }
    fe = 0
    for (i = lb + 1; i <= n && i <= lb + 6; i++) if (substr(s, i, 1) == e) { fe = i; break }
    le = fe
    if (fe) while (le < n && substr(s, le + 1, 1) == e) le++
    after = 0
    for (i = (fe ? le : lb) + 1; i <= n; i++) if (substr(s, i, 1) != ".") after++
    print lb - fb + 1, (fe ? fe - lb - 1 : 0), (fe ? le - fe + 1 : 0), after, yellow
  }'
}

# near A B: A is there and within a quarter of B, at least within 2.
near() {
  local d=$(($1 - $2)) tol=$(($2 / 4))
  [ "$tol" -ge 2 ] || tol=2
  [ "$1" -gt 0 ] && [ "${d#-}" -le "$tol" ]
}

seen=""
sees_edges() {
  local shot="$work/$1.png" cw=$(($2 & ~1)) ch=$(($3 & ~1)) box bw bh bx by row column
  local blue gap run after yellow
  DISPLAY="${display_of[$1]}" import -window root "$shot" || { seen="no screenshot"; return 1; }
  box="$(convert "$shot" -fuzz 20% -fill black +opaque blue -fill white -opaque blue -format '%@' info:)" ||
    { seen="no reading"; return 1; }
  [[ "$box" =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || { seen="no blue ($box)"; return 1; }
  bw=${BASH_REMATCH[1]} bh=${BASH_REMATCH[2]} bx=${BASH_REMATCH[3]} by=${BASH_REMATCH[4]}
  seen="blue ${bw}x$bh at $bx,$by"
  [ "$bw" -ge 200 ] || return 1
  # The blue is (cw - 2) x (ch - 2) pixels of the picture, scaled alike.
  local skew=$((bw * (ch - 2) - bh * (cw - 2)))
  [ $((${skew#-} * 100)) -le $((4 * bh * (cw - 2))) ] || { seen="$seen, not the ${cw}x$ch picture's shape"; return 1; }
  row="$(classes "$shot" "$(identify -format %w "$shot")x1+0+$((by + bh / 2))")" || return 1
  read -r blue gap run after yellow < <(edge_run "$row" r)
  seen="$seen; its middle row: blue $blue, then red $run after $gap, $after coloured after, $yellow yellow"
  [ "$yellow" -eq 0 ] && [ "$after" -eq 0 ] && near "$run" $(((2 * blue + (cw - 2) / 2) / (cw - 2))) || return 1
  column="$(classes "$shot" "1x$(identify -format %h "$shot")+$((bx + bw / 2))+0")" || return 1
  read -r blue gap run after yellow < <(edge_run "$column" g)
  seen="$seen; its middle column: blue $blue, then lime $run after $gap, $after coloured after, $yellow yellow"
  [ "$yellow" -eq 0 ] && [ "$after" -eq 0 ] && near "$run" $(((2 * blue + (ch - 2) / 2) / (ch - 2)))
}
