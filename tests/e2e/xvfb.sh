# Shared by the end-to-end scripts (sourced): a scratch directory $tmp, an X server of
# our own on a free display number (1920 x 1080), and clean-up of both and of the
# program under test ($app_pid) on exit. The sourcing script defines fail().
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
tmp=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

# Starts Xvfb, which reports its display number itself, and exports DISPLAY.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
  [ -s "$tmp/display" ] || { cat "$tmp/xvfb.log" >&2; echo "FAIL: Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$(head -n1 "$tmp/display")"
}

# find_window NAME_REGEX SECONDS: prints the first window whose name matches, searching
# again until one does; a window that vanishes in the middle of a search (a probe window
# of the program under test) makes xdotool fail, so each search is simply repeated.
find_window() {
  local found=""
  for _ in $(seq $(( $2 * 10 ))); do
    found=$(xdotool search --name "$1" 2>/dev/null | head -n1)
    [ -n "$found" ] && break
    sleep 0.1
  done
  echo "$found"
}
