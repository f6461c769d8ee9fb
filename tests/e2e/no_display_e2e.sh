#!/usr/bin/env bash
# End-to-end test of the coil designer without a display: with DISPLAY unset,
# and with DISPLAY naming a server that does not exist, SDL would fall back to a
# video driver that shows nothing. The designer must refuse it as a failed window
# creation: "Window Creation Error." on standard error and in graphics_error.log,
# exit status 1, within 10 s. Asked for by name (SDL_VIDEODRIVER=dummy), that
# driver is taken, and its lack of OpenGL is reported as the pixel format.
# Usage: no_display_e2e.sh PATH/TO/coil-designer
set -uo pipefail
designer=$1
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "FAIL: $*" >&2
  echo "--- designer errors:" >&2; cat "$tmp/err" >&2
  exit 1
}

# A display number no X server listens on (":99" unless one happens to).
missing=99
while [ -e "/tmp/.X11-unix/X$missing" ] || [ -e "/tmp/.X$missing-lock" ]; do missing=$((missing + 1)); done

# run CASE ENV...: runs the designer in a fresh directory under `env -u DISPLAY
# -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ENV...`, at most 10 s; sets status.
run() {
  local name=$1; shift
  mkdir "$tmp/$name"
  (cd "$tmp/$name" && timeout 10 env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$@" "$designer" \
     >"$tmp/out" 2>"$tmp/err")
  status=$?
  [ "$status" = 124 ] && fail "$name: still running after 10 s"
}

for case in unset missing; do
  if [ "$case" = unset ]; then run "$case"; else run "$case" DISPLAY=":$missing"; fi
  [ "$status" = 1 ] || fail "$case: exit status $status, expected 1"
  grep -qF "Oh sod it: Window Creation Error." "$tmp/err" || fail "$case: no 'Window Creation Error.' on stderr"
  grep -q " Window Creation Error\.$" "$tmp/$case/graphics_error.log" 2>/dev/null ||
    fail "$case: no log entry: $(cat "$tmp/$case/graphics_error.log" 2>/dev/null)"
done

run dummy SDL_VIDEODRIVER=dummy
[ "$status" = 1 ] || fail "dummy: exit status $status, expected 1"
grep -qF "Oh sod it: Can't Find A Suitable PixelFormat." "$tmp/err" || fail "dummy: no pixel format message"
echo "no-display e2e: all checks passed"
