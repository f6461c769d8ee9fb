#!/usr/bin/env bash
# End-to-end test of the real coil designer under its own Xvfb (1920 x 1080),
# driven with xdotool in an empty working directory: a quick Ctrl+S writes
# coils.txt with the default coil's line and takes no screenshot; S (one press,
# held over many frames) saves one 1151 x 647 screenshot whose orange field
# curve passes where the view mapping puts B(1.0 m) = 2.7763 T of the default
# coil; Escape ends the program with status 0. Waits are generous so the test
# holds on a loaded machine.
# Usage: designer_e2e.sh PATH/TO/coil-designer PATH/TO/bmp_pixel
set -uo pipefail
designer=$1
bmp_pixel=$2
source "$(dirname "$0")/xvfb.sh"
fail() {
  echo "FAIL: $*" >&2
  echo "--- designer errors:" >&2; cat "$tmp/app.err" >&2
  exit 1
}
# wait_file PATH: up to 30 s for PATH to exist and stop growing.
wait_file() {
  for _ in $(seq 300); do
    if [ -s "$1" ]; then sleep 0.3; return 0; fi
    kill -0 "$app_pid" 2>/dev/null || fail "designer ended while waiting for $1"
    sleep 0.1
  done
  fail "no file $1"
}
shots() { ls screenshot*.bmp 2>/dev/null | wc -l; }

start_xvfb

mkdir "$tmp/work"
cd "$tmp/work"
"$designer" >"$tmp/app.out" 2>"$tmp/app.err" &
app_pid=$!

window=$(find_window '^On-axis solenoid field for block coils' 30)
[ -n "$window" ] || fail "window not found"
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$WIDTH" = 1151 ] && [ "$HEIGHT" = 647 ] || fail "client size ${WIDTH}x${HEIGHT}"

# Pointer to the bottom-right corner of the window, away from the curve.
xdotool mousemove --window "$window" 1100 630
sleep 0.5

# Keys are tapped: down and up again at once, between two frames. The frame
# after sees the tap, though a snapshot of the keyboard taken then finds the
# keys up.
press() { xdotool key "$@"; }

# The window shows before the start-up (fonts, particle file) is over, and the
# start-up's messages take the keys that arrive meanwhile. Ctrl+S is tapped
# until coils.txt appears, which also shows the frame loop runs; a second save
# from a tap still under way writes the same file.
rm -f coils.txt
for _ in $(seq 30); do
  press ctrl+s
  for _ in $(seq 20); do [ -s coils.txt ] && break 2; sleep 0.1; done
  kill -0 "$app_pid" 2>/dev/null || fail "designer ended before saving"
done
wait_file coils.txt
[ "$(sed -n 2p coils.txt)" = "$(printf '0.15\t1\t-0.1\t0.3\t50000000')" ] || fail "coils.txt: $(cat coils.txt)"

# One press of S held over many frames gives one screenshot, named from the clock.
[ "$(shots)" = 0 ] || fail "Ctrl+S took a screenshot"
xdotool keydown s; sleep 0.5; xdotool keyup s
for _ in $(seq 300); do [ "$(shots)" != 0 ] && break; sleep 0.1; done
shot=$(ls screenshot*.bmp 2>/dev/null | head -n1)
[ -n "$shot" ] || fail "no screenshot"
wait_file "$shot"
[ -s "${shot%.bmp}.png" ] || fail "no PNG beside the BMP"
# xc = 575, yc = 323, b_scale = 0.4 * 647 / 20: B = 2.7763 T at y = 287.
out=$("$bmp_pixel" "$shot" 575 287 574 287 576 287 575 286 575 288) || fail "bmp_pixel: $out"
[ "$(echo "$out" | head -n1)" = "1151 647" ] || fail "screenshot size: $(echo "$out" | head -n1)"
echo "$out" | tail -n +2 | grep -qx ffa000 || fail "no orange field curve at (575, 287): $(echo "$out" | tail -n +2 | tr '\n' ' ')"

# One tap of Ctrl+S, now that the loop surely runs: it saves, and takes no
# screenshot.
rm -f coils.txt
press ctrl+s
wait_file coils.txt
[ "$(sed -n 2p coils.txt)" = "$(printf '0.15\t1\t-0.1\t0.3\t50000000')" ] || fail "coils.txt after the second save: $(cat coils.txt)"
[ "$(shots)" = 1 ] || fail "$(shots) screenshots: S held gave more than one, or Ctrl+S took one"

xdotool keydown Escape
for _ in $(seq 300); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "designer still running after Escape"
wait "$app_pid"
status=$?
app_pid=""
[ "$status" = 0 ] || fail "exit status $status after Escape"
echo "designer e2e: all checks passed"
