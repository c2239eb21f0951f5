# Busy processes for the benches' loaded rows, sourced after tests/e2e/lib.sh
# (whose cleanup ends them too, through pids).
#   start_busy [N]  N shell loops spinning at normal priority (8 unless told)
#   stop_busy       ends them and waits for them
busy=()
start_busy() {
  local i
  for i in $(seq "${1:-8}"); do
    bash -c 'while :; do :; done' &
    busy+=($!)
    pids+=($!)
  done
}
stop_busy() {
  [ "${#busy[@]}" -gt 0 ] || return 0
  kill "${busy[@]}" 2>/dev/null
  wait "${busy[@]}" 2>/dev/null
  busy=()
}
