#!/usr/bin/env bash
# Runs on a private X display of its own: Ardour's GUI, under a window
# manager as on a desktop, opens the session with Velmora's editor open; the
# source is renamed by typing into the editor and the session is saved.
# Usage: rename_in_editor.sh <session folder> <new name>
# Succeeds when the saved session holds the new name.
set -euo pipefail

session=$1
name=$2
here=$(cd "$(dirname "$0")" && pwd)

pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    sleep 1
    for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

# Polls a command once a second for up to `seconds`.
wait_for() {
    local seconds=$1; shift
    for _ in $(seq "$seconds"); do
        "$@" && return 0
        sleep 1
    done
    return 1
}

# The window manager first: windows it finds already mapped behave otherwise.
openbox >/dev/null 2>&1 &
pids+=($!)
has_window_manager() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wait_for 30 has_window_manager || { echo "the window manager did not start"; exit 1; }

ardour -n -a "$session/velmora.ardour" >"$session/../ardour-gui.log" 2>&1 &
pids+=($!)

editor_window() { xdotool search --name 'Velmora.*\[VST3\]' 2>/dev/null | head -n 1; }
has_editor_window() { [[ -n "$(editor_window)" ]]; }
wait_for 90 has_editor_window || { echo "Ardour opened no editor window"; exit 1; }

# The plug-in's own 1440 x 900 window inside Ardour's window, in screen pixels.
editor_origin() {
    xwininfo -tree -id "$(editor_window)" \
        | awk '$0 ~ / 1440x900\+0\+0 / { split (substr ($NF, 2), a, "+"); x = a[1]; y = a[2] } END { if (x != "") print x, y }'
}
has_editor_origin() { [[ -n "$(editor_origin)" ]]; }
wait_for 30 has_editor_origin || { echo "the editor did not show its window"; exit 1; }
sleep 2
read -r x y < <(editor_origin)

# Double click on the source name (design 1192, 137, 228 x 40), then type:
# a wrong letter taken back with Backspace, and Return.
xdotool mousemove --sync $((x + 1250)) $((y + 157))
xdotool click --repeat 2 --delay 80 1
sleep 1
xdotool type --delay 60 "${name}x"
xdotool key --delay 60 BackSpace Return
sleep 1

# Save from Ardour's own window, until the saved session holds the name.
main=$(xdotool search --name ' - Ardour$' | head -n 1)
saved() {
    timeout 5 xdotool windowactivate --sync "$main" 2>/dev/null || true
    xdotool key --clearmodifiers ctrl+s
    sleep 2
    python3 "$here/vst3_state.py" "$session/velmora.ardour" | grep -q "trackName=\"$name\""
}
wait_for 5 saved || { echo "the saved session does not hold the typed name"; exit 1; }
