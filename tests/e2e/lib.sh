# Start-up shared by the end-to-end scripts, sourced with the script's own
# arguments:  source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
# (How a road is written, and how it finds its windows: README.md here.)
# (BIN_DIR SOURCE_DIR OUTPUT_DIR). It sets bin, src, out and work (a fresh
# folder removed at exit), and gives:
#   need_tools TOOL...              exit 77 (skipped) when one is missing
#   wait_for SECONDS COMMAND...     true once the command succeeds, tried
#                                   until SECONDS (times KZ_E2E_WAIT_SCALE,
#                                   default 3) have passed by the clock
#   fail MESSAGE                    print it and the clients' log tails, exit 1
#   start_display VAR               a free virtual display; ":N" into VAR (with
#                                   KZ_E2E_WM set, managed by a window manager)
#   sized_display VAR WxH           a free virtual display of that size, bare
#                                   (no watcher, no window manager)
#   crop_near FILE GEOMETRY COLOUR  per mille of that crop of a picture near
#                                   COLOUR
#   start_wm DISPLAY                a window manager (openbox) on that display,
#                                   as on every desktop: frames, placement;
#                                   its process id into wm_of[DISPLAY]
#   start_service CONFIG [PORT]     meeting-service on PORT (default: a free
#                                   one); sets port and service_pid
#   start_client NAME DISPLAY [VAR=VALUE...]
#                                   kzclient joins room $room as NAME; waits
#                                   for its meeting window; pid[NAME] and
#                                   display_of[NAME]
#   start_login_client NAME DISPLAY [VAR=VALUE...]
#                                   kzclient without arguments; waits for its
#                                   login window
#   start_pair CONFIG apart|together [VAR=VALUE...]
#                                   the service with CONFIG, then alice and bob
#                                   as clients, each on a display of its own
#                                   (apart) or both on one (together)
#   write_room_config NAME [LINE...]
#                                   $work/service.ini: one open room $room
#                                   called NAME, the lines added to its section
#   main_window VAR NAME            the client's meeting window (the X id its
#                                   log gives) into VAR
#   find_meeting_window NAME        the same as a test: it is visible; into found
#   find_window NAME -eq WIDTH HEIGHT
#                                   true when a visible window of the client has
#                                   that size; its id into found (an upper bound
#                                   alone is refused: a passing tip fits one)
#   find_role NAME ROLE             the client's visible window of that X
#                                   window role (the program sets one where
#                                   windows share a size); its id into found
#   role_of WINDOW                  the window's X window role
#   find_box NAME                   the message box (300x150, or 300x170) of
#                                   the client on the screen, by its role (two
#                                   up fail the road); its id into found
#   box_shown NAME                  the message box shown last since
#                                   watch_from NAME, still on the screen
#   box_seen NAME                   since watch_from NAME a message box of the
#                                   client was shown on the screen
#   tool_column NAME                the document tool column (46 wide, 48 in
#                                   full screen, at least 300 high); into found
#   window_geometry WINDOW          X, Y, WIDTH and HEIGHT of the window on the
#                                   screen into the caller's variables; false
#                                   and all four empty when the read fails
#   geometry WINDOW                 the same, and a failed read fails the road
#   watch_from NAME                 from now on: the windows NAME's client
#                                   shows, however briefly, count for
#                                   seen_window (call it before the action)
#   seen_window NAME -eq|-le WIDTH [-eq|-le] HEIGHT
#                                   true when since watch_from NAME a window of
#                                   the client was shown with that size (-eq)
#                                   or within it (-le), the height tested with
#                                   the second operator when one is given (one
#                                   side at least exact: a tip's height); its
#                                   id into found, the place and size it was
#                                   shown with into seen_x, seen_y, seen_width
#                                   and seen_height (the first such sighting)
#   sightings NAME [ROLE]           "WINDOW X Y WIDTH HEIGHT" for each place and
#                                   size shown since watch_from NAME, in order
#                                   (only windows of that X window role)
#   tip_seen NAME                   seen_window for a tip (52 high, sliding
#                                   open to 200 wide)
#   watcher_of[DISPLAY]             the process id of the display's watcher
#   client_language NAME LANGUAGE   before start_pair: NAME's client starts in
#                                   LANGUAGE ("English", "Traditional Chinese",
#                                   "Simplified Chinese")
#   become_chairman NAME WINDOW PASSWORD [COMMAND]
#                                   the management button's first entry, the
#                                   room's administrator password and Enter
#                                   (COMMAND run right before the Enter); the
#                                   client shows its tip and notice
#   become_presenter NAME WINDOW
#                                   the status bar's "申请主讲" of NAME's meeting
#                                   window WINDOW; waits until NAME presents
#   ask_chairman NAME WINDOW PASSWORD
#                                   the management button's first entry, the
#                                   password and Enter (no check of the answer)
#   tip_shown NAME                  a tip of the client is on the screen now
#   bar_down NAME                   the client's full-screen bar (448x60) is
#                                   down at the top edge; its id into found
#   share_of IMAGE COLOUR           the part (per mille) of the picture near
#                                   that colour
#   screen_fields NAME              a screenshot of NAME's display into
#                                   $work/NAME.png; its red and lime parts into
#                                   red and green
#   show_fields NAME [WIDTH HEIGHT X Y]
#                                   a picture of a red and a lime half (default
#                                   the whole 1280x800 screen) above
#                                   everything on NAME's display
#   share_as_presenter NAME WINDOW ENTRY
#                                   NAME becomes presenter with the status bar's
#                                   button of its meeting window WINDOW, opens
#                                   the share list and picks the entry ENTRY
#                                   pixels above the window's bottom
#   bar_list NAME                   the status bar's share list is open, by its
#                                   role; its id into found
#   management_menu NAME            the management list is open, by its role;
#                                   its id into found
#   floating_tile, preview_pane, rename_editor, tile_menu, system_menu NAME
#                                   that window of the client, by its role;
#                                   its id into found
#   disk_tip_seen NAME              since watch_from NAME the network disk's
#                                   tip was shown
#   file_dialog NAME                the client's file dialog is on the screen;
#                                   its id into found
#   log_of NAME, log_has NAME PATTERN   the client's debug log
#   since_mark NAME, since_mark_has NAME PATTERN
#                                   the client's log after mark[NAME] lines (a
#                                   road sets mark[NAME] to its log's length)
#   account_login NAME              NAME's login window that is up: the account
#                                   NAME with password NAME-pw and Enter; waits
#                                   for the room list (768x521), its id into
#                                   found; mark[NAME] where the log stood before
#   log_span NAME FROM TO           ms by the client's own clock from the first
#                                   line with FROM to the first with TO after
#                                   mark[NAME]
#   can_cut_connections             true where the kernel lets ss -K destroy a
#                                   socket (root, INET_DIAG_DESTROY)
#   cut_connections NAME            ends every TCP connection of NAME's client
#                                   to the service, the service running on
#   holds GREP-ARGS...              grep's answer on its input, read whole
#                                   (use it after a pipe, never grep -q)
# Every process started here is ended at exit.
set -uo pipefail

# grep -q ends at its first match and leaves the writer (ffprobe, xwininfo,
# a log's tail) to a broken pipe, which pipefail takes for a failure: a road
# then fails on a busy machine for a line it found.
holds() { grep "$@" >/dev/null; }
bin="$1"
src="$2"
out="$3"
work="$(mktemp -d)"
room=1001
port=""
pids=()
clients=()
declare -A pid display_of
sanitizer_report='ERROR: (AddressSanitizer|LeakSanitizer)|WARNING: ThreadSanitizer|: runtime error: '
# Lines of each client's log shown by fail.
log_lines=30

# ours PROCESS: a process this road started that still runs. A process that
# ended leaves its number free, and the kernel gives it out again soon (the
# numbers may go up to 32768 only, and the suite starts thousands of
# processes): by the end of a road the number of a program it stopped early
# may belong to another road's client. So a number counts as ours only while
# it names a running child of this script.
ours() {
  local stat
  read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
  # "PID (NAME) STATE PARENT ...", the name possibly with spaces and brackets.
  read -r -a stat <<<"${stat##*) }"
  [ "${stat[0]}" != Z ] && [ "${stat[1]}" = "$$" ]
}
alive() {
  local p
  for p in "$@"; do ours "$p" && return 0; done
  return 1
}
# signal_ours SIGNAL PROCESS...: the signal to each of them that is still ours.
signal_ours() {
  local signal="$1" p
  shift
  for p in "$@"; do ours "$p" && kill "-$signal" "$p" 2>/dev/null; done
}
e2e_cleanup() {
  local p
  # The clients first, while their displays still run: a client whose X server
  # goes away under it leaves through Qt's broken-connection exit instead of
  # its own ordered quit.
  signal_ours TERM "${pid[@]}"
  wait_for 10 eval '! alive "${pid[@]}"'
  signal_ours TERM "${pids[@]}"
  wait_for 5 eval '! alive "${pids[@]}"'
  signal_ours KILL "${pids[@]}"
  # Programs built with a sanitizer report a fault on their output and may
  # still end well (a fault while quitting, after the road passed): any
  # report fails the road.
  local file reported=""
  for file in "$work"/*.out "$work"/*.log; do
    [ -f "$file" ] && grep -a -q -E "$sanitizer_report" "$file" || continue
    echo "e2e: FAILED: a sanitizer report in $(basename "$file"):"
    grep -a -A 40 -m 1 -E "$sanitizer_report" "$file"
    reported=1
  done
  rm -rf "$work"
  [ -z "$reported" ] || exit 1
}
trap e2e_cleanup EXIT

# keep_logs_at_exit FOLDER: at exit the clients' and the service's logs are
# copied into $out/FOLDER before everything is ended.
keep_logs_at_exit() {
  kept_logs="$out/$1"
  trap 'keep_logs; e2e_cleanup' EXIT
}
keep_logs() {
  local name
  mkdir -p "$kept_logs"
  for name in "${clients[@]}"; do cp "$(log_of "$name")" "$kept_logs/$name.log" 2>/dev/null; done
  cp "$work/service.log" "$kept_logs/service.log" 2>/dev/null
}
# md5_of TEXT: the hex MD5 of TEXT, as the service's INI keeps passwords.
md5_of() { printf '%s' "$1" | md5sum | cut -d' ' -f1; }

need_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "e2e: $tool missing, skipped"; exit 77; }
  done
}

log_of() { echo "$work/$1/OrlentaData/loglog/KZClient.log"; }
log_has() { grep -q -- "$2" "$(log_of "$1")" 2>/dev/null; }

fail() {
  echo "e2e: FAILED: $*"
  local name
  for name in "${clients[@]}"; do
    echo "--- $name log (tail)"
    tail -n "$log_lines" "$(log_of "$name")" 2>/dev/null
    echo "--- $name output (tail)"
    tail -n "$log_lines" "$work/$name.out" 2>/dev/null
  done
  exit 1
}

# The clock in milliseconds.
now_ms() {
  local t="${EPOCHREALTIME//[!0-9]/}"
  echo $((t / 1000))
}
# A road's bound is what the awaited thing needs on a quiet machine; the suite
# runs beside builds and other roads, where a client may take several times
# that, so every bound is stretched by KZ_E2E_WAIT_SCALE (default 3). A bound
# only ends a wait for what does not come: a road that passes waits no longer.
wait_scale="${KZ_E2E_WAIT_SCALE:-3}"
# A command that takes long under load uses up the time, not a count of tries;
# it is tried once more after the last pause, however long that took.
wait_for() {
  local end=$(($(now_ms) + $1 * 1000 * wait_scale))
  shift
  while :; do
    "$@" && return 0
    (($(now_ms) < end)) || return 1
    sleep 0.1
  done
}

displays=0
start_display() {
  displays=$((displays + 1))
  local file="$work/display.$displays"
  # Xvfb picks a display number nobody uses and writes it.
  Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp 5>"$file" 2>"$file.log" &
  pids+=($!)
  wait_for 20 test -s "$file" || fail "Xvfb did not start"
  printf -v "$1" ':%s' "$(head -n 1 "$file")"
  xvfb_of[${!1}]="${pids[-1]}"
  start_window_watch "${!1}"
  if [ -n "${KZ_E2E_WM:-}" ]; then start_wm "${!1}"; fi
}

# sized_display VAR WxH: a free virtual display of that size (no watcher, no
# window manager), ":N" into VAR.
sized_display() {
  displays=$((displays + 1))
  local file="$work/display.$displays"
  Xvfb -displayfd 5 -screen 0 "${2}x24" -nolisten tcp 5>"$file" 2>"$file.log" &
  pids+=($!)
  wait_for 20 test -s "$file" || fail "Xvfb did not start"
  printf -v "$1" ':%s' "$(head -n 1 "$file")"
}

# Beside every display a watcher writes down each change of a program
# window's place, size or visibility into $work/windows.N (display :N), one
# line each: "MILLISECONDS WINDOW PID SHOWN X Y WIDTH HEIGHT". The X server
# queues what it tells the watcher, so a tip that comes and goes while a road
# waits for something else is still there to read.
windows_file() { echo "$work/windows.${1#:}"; }
declare -A watcher_of=()
start_window_watch() {
  local file
  file="$(windows_file "$1")"
  "$bin/kz_window_watch" "$1" "$file" 2>"$file.err" &
  pids+=($!)
  watcher_of[$1]=$!
  wait_for 20 grep -q '^ready' "$file" 2>/dev/null || fail "no window watcher on $1: $(cat "$file.err"); $(display_state "$1")"
}
declare -A watch_mark=()
watch_from() { watch_mark[$1]="$(wc -l <"$(windows_file "${display_of[$1]}")")"; }
# sightings NAME [ROLE]: "WINDOW X Y WIDTH HEIGHT" for each place and size a
# window of NAME's client was shown with since watch_from NAME, in order; with
# ROLE (an extended regular expression, whole; "-" a window whose role the
# watcher could not read, gone too soon) only windows of such an X window role.
sightings() {
  tail -n +"$((${watch_mark[$1]:-0} + 1))" "$(windows_file "${display_of[$1]}")" |
    awk -v pid="${pid[$1]}" -v role="^(${2:-.*})\$" '$3 == pid && $4 == 1 && $9 ~ role { print $2, $5, $6, $7, $8 }'
}
seen_x="" seen_y="" seen_width="" seen_height=""
seen_window() {
  local name="$1" wop="$2" width="$3" hop="$2" height sighting
  if [ "$#" -eq 5 ]; then
    hop="$4"
    height="$5"
  else
    height="$4"
  fi
  [ "$wop" = -eq ] || [ "$hop" = -eq ] || fail "seen_window $*: one side at least is exact (-eq), not under a bound"
  sighting="$(sightings "$name" | awk -v wop="$wop" -v w="$width" -v hop="$hop" -v h="$height" '
      function fits(op, have, want) { return op == "-eq" ? have == want : have <= want }
      fits(wop, $4, w) && fits(hop, $5, h) { print; exit }')"
  [ -n "$sighting" ] || return 1
  read -r found seen_x seen_y seen_width seen_height <<<"$sighting"
}
tip_seen() { seen_window "$1" -le 200 -eq 52; }

# What a failure to reach a display needs said: whether its server still
# runs, what it logged, and whether its socket is there.
declare -A xvfb_of=()
display_state() {
  local n="${1#:}" p="${xvfb_of[$1]:-}"
  printf 'Xvfb %s %s; socket: %s; its log: %s' "${p:-?}" \
    "$(kill -0 "${p:-0}" 2>/dev/null && echo runs || echo "is gone")" \
    "$(ls -l "/tmp/.X11-unix/X$n" 2>&1)" "$(tail -n 5 "$work"/display.*.log 2>/dev/null | tr '\n' ' ')"
}
# The window manager tells the root window which window checks it is there.
wm_running() { DISPLAY="$1" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | holds 'window id'; }
wm_on=""
declare -A wm_of=()
start_wm() {
  need_tools openbox xprop xwininfo
  DISPLAY="$1" openbox --sm-disable >"$work/wm.${1#:}.log" 2>&1 &
  pids+=($!)
  wm_of[$1]=$!
  wm_on=1
  wait_for 30 wm_running "$1" || fail "no window manager on $1: $(cat "$work/wm.${1#:}.log"); $(display_state "$1")"
}
# xdotool as the roads want it. A window that goes away while a search walks
# the window tree (a tip closing, a frame the window manager drops) ends the
# search with an X error and a cut list: the search is made again on the tree
# as it stands then. A window manager puts each top-level window into a frame
# of its own, and xdotool then gives the window's place inside its frame: the
# roads want it on the screen.
xdotool() {
  if [ "${1:-}" = search ]; then
    local list rc try err="$work/xdotool-search.$BASHPID"
    for try in 1 2 3 4 5 6 7 8 9 10; do
      list="$(command xdotool "$@" 2>"$err")"
      rc=$?
      grep -q '^X Error of failed request' "$err" || break
    done
    cat "$err" >&2
    rm -f "$err"
    [ -z "$list" ] || echo "$list"
    return $rc
  fi
  if [ -z "$wm_on" ] || [ "${1:-}" != getwindowgeometry ] || [ "${2:-}" != --shell ]; then
    command xdotool "$@"
    return
  fi
  local shell id at
  shell="$(command xdotool "$@")" || return
  id="$(sed -n 's/^WINDOW=//p' <<<"$shell")"
  # The window may go between the two reads: then this read failed too.
  at="$(xwininfo -id "$id" 2>/dev/null | sed -n 's/.*Absolute upper-left \([XY]\): *\(-\{0,1\}[0-9]*\)$/\1=\2/p')"
  [ "$(grep -c . <<<"$at")" -eq 2 ] || return 1
  grep -v '^[XY]=' <<<"$shell"
  echo "$at"
}

# The read sets the caller's X, Y, WIDTH and HEIGHT (as xdotool's --shell
# names them) only when all four were read; a failed read empties them, so
# nothing of an earlier read is taken for this window's.
window_geometry() {
  local shell
  X="" Y="" WIDTH="" HEIGHT=""
  shell="$(xdotool getwindowgeometry --shell "$1" 2>/dev/null)" || return 1
  [ "$(grep -c -E '^(X|Y)=-?[0-9]+$|^(WIDTH|HEIGHT)=[0-9]+$' <<<"$shell")" -eq 4 ] || return 1
  eval "$(grep -E '^(X|Y|WIDTH|HEIGHT)=' <<<"$shell")"
}
geometry() { window_geometry "$1" || fail "window $1 could not be read (closed?) on ${DISPLAY:-no display}"; }

start_service() {
  "$bin/meeting-service" --config "$1" --port "${2:-0}" >"$work/service.log" 2>&1 &
  service_pid=$!
  pids+=($!)
  wait_for 20 grep -q "listening on" "$work/service.log" || fail "meeting-service did not start"
  port="$(sed -n 's/.*listening on 127.0.0.1:\([0-9]*\).*/\1/p' "$work/service.log" | head -n 1)"
}

start_client() {
  local name="$1" display="$2"
  shift 2
  # The client's log at debug level: the log template it copies at its first
  # start is put in place first.
  mkdir -p "$work/$name/OrlentaData"
  sed 's/rootCategory=INFO/rootCategory=DEBUG/' "$src/resources/log4cpp.properties" \
    >"$work/$name/OrlentaData/log4cpp3.properties"
  env DISPLAY="$display" QT_QPA_PLATFORM=xcb XDG_DATA_HOME="$work/$name" KZ_DS_PORT="$port" "$@" \
    "$bin/kzclient" 127.0.0.1 "$name" "" "$room" 1 >"$work/$name.out" 2>&1 &
  pid[$name]=$!
  display_of[$name]="$display"
  pids+=($!)
  clients+=("$name")
  wait_for 30 log_has "$name" "meeting window shown" || fail "$name shows no meeting window"
}

# kzclient without arguments: its login window; pid[NAME], display_of[NAME].
start_login_client() {
  local name="$1" display="$2"
  shift 2
  mkdir -p "$work/$name/OrlentaData"
  sed 's/rootCategory=INFO/rootCategory=DEBUG/' "$src/resources/log4cpp.properties" \
    >"$work/$name/OrlentaData/log4cpp3.properties"
  env DISPLAY="$display" QT_QPA_PLATFORM=xcb XDG_DATA_HOME="$work/$name" KZ_DS_PORT="$port" "$@" \
    "$bin/kzclient" >"$work/$name.out" 2>&1 &
  pid[$name]=$!
  display_of[$name]="$display"
  pids+=($!)
  clients+=("$name")
  wait_for 30 log_has "$name" "login window shown" || fail "$name shows no login window"
}

start_pair() {
  local config="$1" layout="$2" name
  shift 2
  local -A on
  start_display "on[alice]"
  if [ "$layout" = apart ]; then start_display "on[bob]"; else on[bob]="${on[alice]}"; fi
  start_service "$config"
  for name in alice bob; do start_client "$name" "${on[$name]}" "$@"; done
}

# write_pdf FILE COLOUR...: an A4 page filled with each colour ("r g b",
# 0 to 1), written without a PDF library.
write_pdf() {
  python3 - "$@" <<'PY'
import sys
colours = sys.argv[2:]
n = len(colours)
objs = ["<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [%s] /Count %d >>" % (" ".join("%d 0 R" % (3 + 2 * i) for i in range(n)), n)]
for i, c in enumerate(colours):
    content = "%s rg 0 0 595 842 re f" % c
    objs.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents %d 0 R >>" % (4 + 2 * i))
    objs.append("<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content))
out = bytearray(b"%PDF-1.4\n")
offsets = []
for k, o in enumerate(objs, 1):
    offsets.append(len(out))
    out += b"%d 0 obj\n%s\nendobj\n" % (k, o.encode())
xref = len(out)
out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
for off in offsets:
    out += b"%010d 00000 n \n" % off
out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
open(sys.argv[1], "wb").write(out)
PY
}

write_room_config() {
  printf '[service]\nprotocol_version =\n[room %s]\nname = %s\n' "$room" "$1" >"$work/service.ini"
  shift
  printf '%s\n' "$@" >>"$work/service.ini"
}

# A road finds each window by what identifies it: its exact size (scale 1)
# where no other window of the client has it, its X window role or title, the
# id the client's log gives, or the watcher's record of a window shown after
# the step; never as the first window under a size bound or in a size range,
# nor as any window new since the step, which a passing tip or another box
# fits as well.
#
# The meeting window: the client logs its X id when it shows it ("meeting
# window shown (window N)"); its title is the one of the boxes and the login
# window too, and the strip and the boxes carry the program's name that a
# search by name matches. The last such window of the log, while visible.
# xdotool ors its search conditions unless told --all.
found=""
find_meeting_window() {
  local id
  id="$(sed -n 's/.*meeting window shown (window \([0-9]*\)).*/\1/p' "$(log_of "$1")" 2>/dev/null | tail -n 1)"
  found=""
  [ -n "$id" ] || return 1
  # grep reads the whole list (-q would leave xdotool to a broken pipe, which
  # pipefail takes for a failure).
  DISPLAY="${display_of[$1]}" xdotool search --all --onlyvisible --pid "${pid[$1]}" --name '' 2>/dev/null |
    grep -x "$id" >/dev/null || return 1
  found="$id"
}

main_window() {
  wait_for 10 find_meeting_window "$2" || fail "$2's meeting window not found"
  printf -v "$1" '%s' "$found"
}

# find_window NAME -eq WIDTH HEIGHT: a visible window of the client of that
# size; its id into found. An upper bound alone ("-le") is refused: a tip fits.
find_window() {
  local name="$1" op="$2" width="$3" height="$4"
  [ "$op" = -eq ] || fail "find_window $*: a window is found by its exact size (-eq), not under a bound"
  local -x DISPLAY="${display_of[$name]}"
  found="$(xdotool search --all --onlyvisible --pid "${pid[$name]}" --name '' 2>/dev/null | while read -r w; do
    window_geometry "$w" || continue
    if [ "$WIDTH" -eq "$width" ] && [ "$HEIGHT" -eq "$height" ]; then echo "$w"; fi
  done | head -n 1)"
  [ -n "$found" ]
}

# role_of WINDOW: the window's X window role (WM_WINDOW_ROLE), empty for none.
role_of() { xprop -id "$1" WM_WINDOW_ROLE 2>/dev/null | sed -n 's/^WM_WINDOW_ROLE(STRING) = "\(.*\)"$/\1/p'; }
# windows_with_role NAME ROLE: the client's visible windows carrying that
# role, one id a line.
windows_with_role() {
  local w
  local -x DISPLAY="${display_of[$1]}"
  for w in $(xdotool search --all --onlyvisible --pid "${pid[$1]}" --name '' 2>/dev/null); do
    [ "$(role_of "$w")" != "$2" ] || echo "$w"
  done
}
# find_role NAME ROLE: the client's visible window of that role; its id into
# found. Windows that share a size (the share list and the management menu,
# the tips, the boxes) carry a role the program sets for the roads.
find_role() {
  local list
  list="$(windows_with_role "$1" "$2")"
  found=""
  [ -n "$list" ] || return 1
  [ "$(wc -l <<<"$list")" -eq 1 ] || fail "find_role $1 $2: more than one window carries it: $(tr '\n' ' ' <<<"$list")"
  found="$list"
}

# The message box is 300x150 (the questions, the refusals), 300x170 with the
# office's longer text; the reconnection box is as large. Each carries its
# own X window role.
box_sizes="300x150 300x170"
is_box_size() { [[ " $box_sizes " == *" ${1}x$2 "* ]]; }
# find_box NAME: a message box of the client is on the screen; its id into
# found. Two up fail the road: which one is meant is then told by the step
# that showed it (box_shown).
find_box() {
  local boxes
  boxes="$(windows_with_role "$1" message-box)"
  found=""
  [ -n "$boxes" ] || return 1
  [ "$(wc -l <<<"$boxes")" -eq 1 ] || fail "find_box $1: more than one box is up: $(tr '\n' ' ' <<<"$boxes")"
  found="$boxes"
}
# box_shown NAME: the message box of the client the watcher saw shown last
# since watch_from NAME, while it is still on the screen; its id into found.
box_shown() {
  local boxes
  boxes="$(windows_with_role "$1" message-box)"
  found=""
  [ -n "$boxes" ] || return 1
  found="$(sightings "$1" message-box | awk '{ print $1 }' | grep -Fx -f <(echo "$boxes") | tail -n 1)"
  [ -n "$found" ]
}
# box_seen NAME: since watch_from NAME a message box of the client was shown
# on the screen (a window left outside it is none; one of a box's size whose
# role the watcher could not read counts); the sighting into found and
# seen_x, seen_y, seen_width, seen_height.
box_seen() {
  local w x y width height
  while read -r w x y width height; do
    is_box_size "$width" "$height" || continue
    [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + width)) -le 1280 ] && [ $((y + height)) -le 800 ] || continue
    found="$w" seen_x="$x" seen_y="$y" seen_width="$width" seen_height="$height"
    return 0
  done < <(sightings "$1" 'message-box|-')
  return 1
}

# tool_column NAME: the document tool column beside the shared document, a
# window of its own 46 wide (48 in full screen) and as tall as the document
# area (at least 300); its id into found.
tool_column() {
  local w X Y WIDTH HEIGHT SCREEN WINDOW
  local -x DISPLAY="${display_of[$1]}"
  for w in $(xdotool search --all --onlyvisible --pid "${pid[$1]}" --name '' 2>/dev/null); do
    window_geometry "$w" || continue
    if { [ "$WIDTH" -eq 46 ] || [ "$WIDTH" -eq 48 ]; } && [ "$HEIGHT" -ge 300 ]; then
      found="$w"
      return 0
    fi
  done
  return 1
}

share_as_presenter() {
  local name="$1" entry="$3" attempt presenter="" X Y WIDTH HEIGHT SCREEN WINDOW
  local -x DISPLAY="${display_of[$name]}"
  geometry "$2"
  sleep 2
  xdotool mousemove --sync $((X + 715)) $((Y + HEIGHT - 22)) click 1
  if ! wait_for 10 log_has "$name" "获取主讲"; then
    log_has "$name" "点击申请主讲按钮" && fail "$name's presenter click arrived, no role"
    fail "$name's presenter click did not arrive"
  fi
  sleep 1
  xdotool mousemove --sync $((X + 905)) $((Y + HEIGHT - 22)) click 1
  wait_for 10 bar_list "$name" || fail "$name's share list did not open"
  xdotool mousemove --sync $((X + 918)) $((Y + HEIGHT - entry)) click 1
}

# file_dialog NAME: the client's file dialog (choose a file to upload, in any
# of the three languages) is on the screen; its id into found.
file_dialog() {
  local -x DISPLAY="${display_of[$1]}"
  found="$(xdotool search --all --onlyvisible --pid "${pid[$1]}" \
    --name '选择要上传的文件|Choose a file to upload|選擇要上傳的檔案' 2>/dev/null | head -n 1)"
  [ -n "$found" ]
}

# bar_list NAME: the status bar's share list is open (139 wide, 169 in
# English, 45 high for one entry and 38 more for each further one: the
# management menu's size with eight); its id into found.
bar_list() { find_role "$1" share-list; }

# management_menu NAME: the control bar's management list is open (139 wide,
# 160 in English, 311 high; 349 where H.323 calls are offered); its id into
# found.
management_menu() { find_role "$1" management-menu; }

# Windows whose size others share or that have none of their own, each by the
# X window role the program gives it; the id into found.
#   floating_tile NAME    the meeting window's floating video tile (at least
#                         124x93, as the user sized it)
#   preview_pane NAME     the device test's camera preview, the picture's own
#                         window (in an area of 260x200)
#   rename_editor NAME    the network disk's rename editor (about 34 high, as
#                         wide as the name column)
#   tile_menu NAME        a video tile's right-click menu (a list)
#   system_menu NAME      the meeting window's own menu (a list, one entry)
#   disk_tip_seen NAME    since watch_from NAME the network disk's tip (45
#                         high: a participant tip's size) was shown
floating_tile() { find_role "$1" floating-tile; }
preview_pane() { find_role "$1" preview-pane; }
rename_editor() { find_role "$1" rename-editor; }
tile_menu() { find_role "$1" tile-menu; }
system_menu() { find_role "$1" system-menu; }
disk_tip_seen() {
  local sighting
  sighting="$(sightings "$1" disk-tip | head -n 1)"
  [ -n "$sighting" ] || return 1
  read -r found seen_x seen_y seen_width seen_height <<<"$sighting"
}

# The tiles that show a video, as client $1 placed them last: "media x y w h"
# per tile, in the window's coordinates (the whole log as it stands is read).
placed_tiles() {
  cat "$(log_of "$1")" |
    sed -n 's/.*CDlgVideo::MoveTo tag=\([0-9]*\) media=\([1-9][0-9]*\) window rect=\([0-9-]*\),\([0-9-]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3 \4 \5 \6/p' |
    awk '{ last[$1] = $2 " " $3 " " $4 " " $5 " " $6 } END { for (t in last) print last[t] }' | sort -n
}
two_tiles() { [ "$(placed_tiles "$1" | wc -l)" -eq 2 ]; }

# share_desktop NAME WINDOW: the fourth entry of the share list (share
# desktop), then OK in the sharing set-up (386 x 468, the desktop chosen).
share_desktop() {
  share_as_presenter "$1" "$2" 111
  wait_for 10 find_window "$1" -eq 386 468 || fail "the share list opened no sharing set-up"
  geometry "$found"
  xdotool mousemove --sync $((X + 319)) $((Y + 430)) click 1
}

# share_second_listed_window NAME WINDOW: the share list's set-up, its
# program windows ("共享程序窗口") and the second of them (the first is the
# meeting window), then OK.
share_second_listed_window() {
  share_as_presenter "$1" "$2" 111
  wait_for 10 find_window "$1" -eq 386 468 || fail "the share list opened no sharing set-up"
  geometry "$found"
  xdotool mousemove --sync $((X + 36)) $((Y + 105)) click 1
  sleep 2
  xdotool mousemove --sync $((X + 60)) $((Y + 152)) click 1
  sleep 1
  xdotool mousemove --sync $((X + 319)) $((Y + 430)) click 1
}

# start_pair_side_by_side: alice and bob in the entry service's room on one
# display; win[alice] and win[bob] hold their meeting windows, bob's moved
# aside and alice's in front (both fill the 1280x800 screen).
start_pair_side_by_side() {
  start_pair "$src/tests/app/entry-service.ini" together
  declare -gA win
  export DISPLAY="${display_of[alice]}"
  local name
  for name in alice bob; do main_window "win[$name]" "$name"; done
  wait_for 20 log_has bob "LoadUserList 当前有2个用户" || fail "bob does not see alice"
  xdotool windowmove --sync "${win[bob]}" 1300 0
  xdotool windowraise "${win[alice]}"
}

share_of() {
  MAGICK_THREAD_LIMIT=1 convert "$1" -resize 320x200\! -fuzz 20% -fill black +opaque "$2" -fill white -opaque "$2" \
    -colorspace gray -format '%[fx:int(mean*1000)]' info:
}
# crop_near FILE GEOMETRY COLOUR: per mille of that crop within a few percent
# of COLOUR.
crop_near() {
  convert "$1" -crop "$2" +repage \( +clone -fill "$3" -colorize 100 \) -compose difference -composite \
    -colorspace gray -threshold 4% -negate -format '%[fx:int(mean*1000)]' info:
}
red=0
green=0
screen_fields() {
  DISPLAY="${display_of[$1]}" import -window root "$work/$1.png" || return 1
  red="$(share_of "$work/$1.png" red)"
  green="$(share_of "$work/$1.png" lime)"
}

client_language() {
  mkdir -p "$work/$1/OrlentaData"
  sed "s/^Language=.*/Language=$2/" "$src/resources/Client.ini" >"$work/$1/OrlentaData/Client.ini"
}

become_presenter() {
  local name="$1" X Y WIDTH HEIGHT SCREEN WINDOW
  local -x DISPLAY="${display_of[$name]}"
  geometry "$2"
  xdotool mousemove --sync $((X + 715)) $((Y + HEIGHT - 22)) click 1
  wait_for 10 log_has "$name" "获取主讲" || fail "$name did not become presenter"
}

become_chairman() {
  local name="$1" X Y WIDTH HEIGHT SCREEN WINDOW
  local -x DISPLAY="${display_of[$name]}"
  geometry "$2"
  # The management button opens its menu once the bar has made its pop-ups.
  wait_for 30 log_has "$name" "control bar pop-ups created" || fail "$name's control bar made no pop-ups"
  xdotool mousemove --sync $((X + WIDTH - 50)) $((Y + 50)) click 1
  if ! wait_for 10 management_menu "$name"; then
    import -window root "$out/e2e_${name}_no_management_menu.png"
    fail "$name's management menu did not open"
  fi
  xdotool mousemove --sync $((X + WIDTH - 50)) $((Y + 85)) click 1
  if ! wait_for 10 find_window "$name" -eq 332 122; then
    import -window root "$out/e2e_${name}_no_password_question.png"
    fail "$name was not asked for the chairman password"
  fi
  xdotool type --delay 20 "$3"
  # The tip lasts two seconds: watched for from before the answer.
  watch_from "$name"
  "${4:-true}"
  xdotool key Return
  wait_for 20 log_has "$name" "my role is now 0" || fail "$name did not become chairman"
  # The new chairman is told: a tip over the meeting window (52 high, sliding
  # open to 200 wide) and the room's notice in the system messages.
  if ! wait_for 20 tip_seen "$name"; then
    import -window root "$out/e2e_${name}_no_chairman_tip.png"
    fail "$name became chairman without a tip"
  fi
  log_has "$name" "system message: .*$name([0-9]*) \(成为主持人\|became a chairperson\|成為主持人\)" ||
    fail "$name became chairman without a system notice"
}

# recording_entry NAME WINDOW: NAME's meeting-management button on the
# meeting window WINDOW, then the menu's local-recording entry (its second
# row): starts or stops a recording.
recording_entry() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  local -x DISPLAY="${display_of[$1]}"
  geometry "$2"
  xdotool mousemove --sync $((X + WIDTH - 55)) $((Y + 50)) click 1
  wait_for 10 management_menu "$1" || fail "$1's management menu did not open"
  xdotool mousemove --sync $((X + WIDTH - 85)) $((Y + 127)) click 1
}

# switch_lock NAME WINDOW: the chairman NAME flips the lock row of the meeting
# settings (from his management menu) and applies it.
switch_lock() {
  local name="$1" X Y WIDTH HEIGHT SCREEN WINDOW
  local -x DISPLAY="${display_of[$1]}"
  geometry "$2"
  xdotool mousemove --sync $((X + WIDTH - 50)) $((Y + 50)) click 1
  wait_for 10 management_menu "$name" || fail "$name's management menu did not open"
  xdotool mousemove --sync $((X + WIDTH - 50)) $((Y + 241)) click 1
  wait_for 10 find_window "$name" -eq 308 322 || fail "$name's meeting settings did not open"
  geometry "$found"
  xdotool mousemove --sync $((X + 36)) $((Y + 204)) click 1
  xdotool mousemove --sync $((X + 191)) $((Y + 278)) click 1
}

# tip_shown NAME: a tip of the client is on the screen.
tip_shown() {
  local w WIDTH HEIGHT X Y SCREEN WINDOW
  local -x DISPLAY="${display_of[$1]}"
  for w in $(xdotool search --all --onlyvisible --pid "${pid[$1]}" --name '' 2>/dev/null); do
    window_geometry "$w" || continue
    [ "$HEIGHT" -eq 52 ] && [ "$WIDTH" -le 200 ] && return 0
  done
  return 1
}

# bar_down NAME: the full-screen bar of NAME is down at the top edge.
bar_down() {
  local -x DISPLAY="${display_of[$1]}"
  find_window "$1" -eq 448 60 || return 1
  window_geometry "$found" || return 1
  [ "$Y" -eq 10 ]
}

# end_share_from_bar NAME: the first button of NAME's full-screen bar, brought
# down at the top edge, ends NAME's share (his log says so after his mark).
end_share_from_bar() {
  local -x DISPLAY="${display_of[$1]}"
  bar_folded() { ! find_window "$1" -eq 448 60; }
  wait_for 20 bar_folded "$1" || fail "$1's full-screen bar does not fold up"
  xdotool mousemove --sync 450 5
  wait_for 20 bar_down "$1" || fail "$1's full-screen bar does not come down at the top edge"
  geometry "$found"
  xdotool mousemove --sync $((X + 68)) $((Y + 30)) click 1
  wait_for 20 since_mark_has "$1" "system message: 桌面共享已结束" || fail "$1's share did not end from the bar"
}

# until_shows NAME SINCE_MS SHOT: waits until NAME's screen shows what his
# road's shows() looks for; past 40 s (scaled) from SINCE_MS the last picture
# goes to SHOT in the output folder and it returns 1.
until_shows() {
  until shows "$1"; do
    if (($(now_ms) - $2 > 40000 * wait_scale)); then
      cp "$work/$1.png" "$out/$3"
      return 1
    fi
    sleep 0.2
  done
}

show_fields() {
  local w="${2:-1280}" h="${3:-800}"
  convert -size "${w}x${h}" xc:red -fill lime -draw "rectangle $((w / 2)),0 $((w - 1)),$((h - 1))" "$work/fields.png"
  DISPLAY="${display_of[$1]}" display -geometry "+${4:-0}+${5:-0}" "$work/fields.png" &
  pids+=($!)
}

# ask_chairman NAME WINDOW PASSWORD: asks for the chairman role with PASSWORD.
ask_chairman() {
  local name="$1" X Y WIDTH HEIGHT SCREEN WINDOW
  local -x DISPLAY="${display_of[$name]}"
  geometry "$2"
  wait_for 30 log_has "$name" "control bar pop-ups created" || fail "$name's control bar made no pop-ups"
  xdotool mousemove --sync $((X + WIDTH - 50)) $((Y + 50)) click 1
  wait_for 10 management_menu "$name" || fail "$name's management menu did not open"
  xdotool mousemove --sync $((X + WIDTH - 50)) $((Y + 85)) click 1
  wait_for 10 find_window "$name" -eq 332 122 || fail "$name was not asked for the chairman password"
  xdotool type --delay 20 "$3"
  xdotool key Return
}

declare -A mark=()
since_mark() { tail -n +"$((${mark[$1]:-0} + 1))" "$(log_of "$1")"; }
since_mark_has() { since_mark "$1" | grep -- "$2" >/dev/null; }
account_login() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  mark[$1]="$(wc -l <"$(log_of "$1")")"
  wait_for 10 find_window "$1" -eq 680 500 || fail "no login window of 680 x 500"
  geometry "$found"
  xdotool mousemove --sync $((X + 503)) $((Y + 191)) click 1 key ctrl+a BackSpace type "$1"
  xdotool mousemove --sync $((X + 503)) $((Y + 247)) click 1 key ctrl+a BackSpace type "$1-pw"
  xdotool key Return
  wait_for 20 since_mark_has "$1" "room list shown" || fail "the login did not reach the room list"
  wait_for 10 find_window "$1" -eq 768 521 || fail "no room list window"
}
# log_stamp NAME PATTERN: the time (ms) of NAME's first log line since his
# mark that holds PATTERN.
log_stamp() {
  local line
  # The whole log is read (grep -m 1 would leave the writer to a broken pipe,
  # which pipefail takes for a failure).
  line="$(since_mark "$1" | grep -a -- "$2")" || return 1
  line="${line%%$'\n'*}"
  echo $(($(date -d "${line:0:19}" +%s) * 1000 + 10#${line:20:3}))
}
# seconds_between FROM TO: TO - FROM (ms) in seconds, with one decimal.
seconds_between() { printf '%d.%d' $((($2 - $1) / 1000)) $((($2 - $1) % 1000 / 100)); }
# log_span NAME FROM TO: ms from the first line with FROM to the first with TO
# after mark[NAME].
log_span() { echo $(($(log_stamp "$1" "$3") - $(log_stamp "$1" "$2"))); }

can_cut_connections() {
  command -v ss >/dev/null && python3 - <<'PY'
import socket, subprocess, sys
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen()
c = socket.create_connection(s.getsockname()); a, _ = s.accept()
subprocess.run(["ss", "-K", "dst", "127.0.0.1", "sport", "=", ":%d" % c.getsockname()[1]], capture_output=True)
c.settimeout(2)
try:
    c.recv(1)
except socket.timeout:
    sys.exit(1)
except OSError:
    sys.exit(0)
sys.exit(1)
PY
}

cut_connections() {
  local lport
  for lport in $(ss -tnpH state established "( dport = :$port )" | grep "pid=${pid[$1]}," |
    awk '{ n = split($3, a, ":"); print a[n] }'); do
    ss -K state established "( dport = :$port and sport = :$lport )" >/dev/null 2>&1
  done
}

# start_three: the service with $work/service.ini, then alice, bob and carol,
# each on a display of its own (screen[NAME]); waits until each lists the
# other two and has its meeting window (win[NAME]). The caller declares the
# associative arrays screen and win.
start_three() {
  local name
  for name in alice bob carol; do start_display "screen[$name]"; done
  start_service "$work/service.ini"
  for name in alice bob carol; do start_client "$name" "${screen[$name]}"; done
  wait_for 30 log_has carol "LoadUserList 当前有3个用户" || fail "carol does not list three participants"
  for name in alice bob; do
    wait_for 30 log_has "$name" "用户名carol" || fail "$name did not see carol enter"
  done
  for name in alice bob carol; do DISPLAY="${screen[$name]}" main_window "win[$name]" "$name"; done
}
