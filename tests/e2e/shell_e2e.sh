#!/usr/bin/env bash
# End-to-end test of the graphics shell on SDL: runs shell_probe under its own
# Xvfb (1920 x 1080), drives it with xdotool, and reads the input state the
# probe prints. Checks the default client size and placement, key codes, typed
# characters, pointer and buttons with the wheel, that Alt+F4 does not close
# the window, and that closing it ends the program with status 0.
# Usage: shell_e2e.sh PATH/TO/shell_probe PATH/TO/x11_close
set -uo pipefail
probe=$1
x11_close=$2
source "$(dirname "$0")/xvfb.sh"
fail() {
  echo "FAIL: $*" >&2
  echo "--- probe output:" >&2; cat "$tmp/probe.log" >&2
  echo "--- probe errors:" >&2; cat "$tmp/probe.err" >&2
  exit 1
}

start_xvfb

"$probe" >"$tmp/probe.log" 2>"$tmp/probe.err" &
app_pid=$!

lines() { wc -l <"$tmp/probe.log"; }
# wait_for AFTER LINE: waits up to 10 s for LINE among the probe's lines after line AFTER.
wait_for() {
  for _ in $(seq 100); do
    tail -n +"$(($1 + 1))" "$tmp/probe.log" | grep -qxF -- "$2" && return 0
    kill -0 "$app_pid" 2>/dev/null || fail "probe ended while waiting for '$2'"
    sleep 0.1
  done
  fail "no line '$2'"
}

# The window: 0.6 of the 1920 x 1080 screen, centred on the pointer (Xvfb starts it
# at the centre), found by its title.
wait_for 0 "window 1151 647"
window=$(find_window '^shell probe$' 20)
[ -n "$window" ] || fail "window not found"
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$WIDTH" = 1151 ] && [ "$HEIGHT" = 647 ] || fail "client size ${WIDTH}x${HEIGHT}"
[ "$X" = 385 ] && [ "$Y" = 217 ] || fail "window at $X,$Y, expected 385,217"

# Pointer in client pixels; no button yet.
n=$(lines); xdotool mousemove 500 400; wait_for "$n" "mouse 115 183 0"

# Keys by their virtual-key codes: held while down, pressed once.
check_key() {  # xdotool key name, expected "keys ..." line, first code
  local n; n=$(lines)
  xdotool keydown "$1"
  wait_for "$n" "$2"
  wait_for "$n" "pressed $3"
  n=$(lines)
  xdotool keyup "$1"
  wait_for "$n" "keys"
}
check_key a "keys 65" 65
check_key 7 "keys 55" 55
check_key F1 "keys 112" 112
check_key Left "keys 37" 37
check_key Down "keys 40" 40
check_key Prior "keys 33" 33
check_key Next "keys 34" 34
check_key KP_Add "keys 107" 107
check_key KP_Subtract "keys 109" 109
check_key Delete "keys 46" 46
check_key space "keys 32" 32
check_key Tab "keys 9" 9
check_key Shift_L "keys 16 160" 16
check_key Control_L "keys 17 162" 17
check_key Alt_L "keys 18 164" 18

# Typed characters arrive in order.
n=$(lines); xdotool type "hi"
wait_for "$n" "typed 104"; wait_for "$n" "typed 105"

# Buttons: left 1, right 2, middle 16; a wheel notch shows for one frame (4 forward, 8 back).
n=$(lines); xdotool mousedown 1; wait_for "$n" "mouse 115 183 1"
n=$(lines); xdotool mouseup 1; wait_for "$n" "mouse 115 183 0"
n=$(lines); xdotool mousedown 3; wait_for "$n" "mouse 115 183 2"
n=$(lines); xdotool mouseup 3; wait_for "$n" "mouse 115 183 0"
n=$(lines); xdotool mousedown 2; wait_for "$n" "mouse 115 183 16"
n=$(lines); xdotool mouseup 2; wait_for "$n" "mouse 115 183 0"
n=$(lines); xdotool click 4; wait_for "$n" "mouse 115 183 4"; wait_for "$n" "mouse 115 183 0"
n=$(lines); xdotool click 5; wait_for "$n" "mouse 115 183 8"; wait_for "$n" "mouse 115 183 0"
n=$(lines); xdotool mousemove 1000 700; wait_for "$n" "mouse 615 483 0"

# Alt+F4 is not a close: Alt is a command key of the program.
n=$(lines); xdotool key alt+F4; wait_for "$n" "pressed 115"
sleep 0.5
kill -0 "$app_pid" 2>/dev/null || fail "Alt+F4 closed the window"
# A window manager turns Alt+F4 into a close message that arrives while Alt is
# down: that one is ignored too.
n=$(lines); xdotool keydown Alt_L; wait_for "$n" "keys 18 164"
"$x11_close" "$window" || fail "could not send the close message"
sleep 0.5
kill -0 "$app_pid" 2>/dev/null || fail "a close with Alt held closed the window"
n=$(lines); xdotool keyup Alt_L; wait_for "$n" "keys"

# Closing the window ends the program at once, with status 0, inside the shell.
"$x11_close" "$window" || fail "could not send the close message"
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "probe still running after close"
wait "$app_pid"
status=$?
app_pid=""
[ "$status" = 0 ] || fail "exit status $status after close"
grep -qx quit "$tmp/probe.log" && fail "the frame loop ended instead of the shell"
echo "shell e2e: all checks passed"
