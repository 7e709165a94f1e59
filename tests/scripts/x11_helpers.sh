# Shared by the scripts that run programs on a private X server (source it; it starts
# nothing by itself). The caller keeps a work folder in $work and kills $xvfb_pid on exit.

fail() {
  echo "FAIL: $*"
  exit 1
}

# wait_until SECONDS COMMAND...: polls the command every 0.1 s until it succeeds.
wait_until() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# start_xvfb WIDTHxHEIGHT: a private Xvfb on a display number it chooses itself (written to
# fd 3 once it accepts clients); sets xvfb_pid and exports DISPLAY. -noreset: by default an
# X server resets when its last client leaves, and a program started during that reset
# finds no display.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  wait_until 20 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  export DISPLAY=":$(head -n1 "$work/display")"
}
