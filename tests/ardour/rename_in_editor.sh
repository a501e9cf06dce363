#!/usr/bin/env bash
# Runs on a private X display of its own: Ardour's GUI, under a window
# manager as on a desktop, opens the session with Velmora's editor open; the
# source is renamed by typing into the editor, then nudged with an arrow key
# after a click on it on the stage, and the session is saved.
# Usage: rename_in_editor.sh <session folder> <new name>
# Succeeds when the saved session holds the new name and the source's "x"
# moved to the right.
set -euo pipefail

session=$1
name=$2
here=$(cd "$(dirname "$0")" && pwd)
# Pictures of the name box, kept beside the session (and Ardour's log).
shots=$session/../shots
mkdir -p "$shots"

pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    gone() { for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null && return 1; done; return 0; }
    wait_for 5 gone || true
    for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

source "$here/../support/wait_for.sh"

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
read -r x y < <(editor_origin)

# The source name's box (design 1192, 137, 228 x 40) as shown on the screen;
# its left edge shows the text field's frame when the field is open, and the
# window's background otherwise (the name starts 5 pixels in).
shot() {
    import -silent -window root -crop "228x40+$((x + 1192))+$((y + 137))" +repage "$shots/$1.png"
    convert "$shots/$1.png" -crop 3x40+0+0 +repage "$shots/$1-edge.png"
}
differ() { [[ "$(compare -metric AE "$shots/$1.png" "$shots/$2.png" null: 2>&1 || true)" != 0 ]]; }
# Drawn: not one flat colour, and the same in two pictures a moment apart.
drawn() {
    shot previous
    sleep 0.3
    shot name
    [[ "$(identify -format '%k' "$shots/name.png")" -gt 1 ]] && ! differ previous name
}
wait_for 30 drawn || { echo "the editor did not draw the source name"; exit 1; }

# Double click on the source name: the text field opens over it.
xdotool mousemove --sync $((x + 1250)) $((y + 157))
xdotool click --repeat 2 --delay 80 1
field_open() { shot field; differ name-edge field-edge; }
wait_for 10 field_open || { echo "double-clicking the source name opened no text field"; exit 1; }

# Typed once: a wrong letter taken back with Backspace, and Return; the field
# closes on the new name.
xdotool type --delay 60 "${name}x"
xdotool key --delay 60 BackSpace Return
renamed() { shot renamed; ! differ name-edge renamed-edge && differ name renamed; }
wait_for 10 renamed || { echo "the field did not close on a new name after typing"; exit 1; }

main=$(xdotool search --name ' - Ardour$' | head -n 1)
[[ -n "$main" ]] || { echo "Ardour's main window is not there"; exit 1; }

# The arrow keys after a click on the stage: the user works in Ardour's
# window, comes back with a click on the source on the stage and presses
# shift and the right arrow: the source moves right.
saved_x() { python3 "$here/vst3_state.py" "$session/velmora.ardour" | sed -n 's/.*<PARAM id="x" value="\([^"]*\)".*/\1/p'; }
x_before=$(saved_x)
[[ -n "$x_before" ]] || { echo "the session holds no \"x\" of the source"; exit 1; }
area() { import -silent -window root -crop "$1" +repage "$shots/$2.png"; }
# Pixels that differ between two pictures.
changed_pixels() { compare -metric AE "$shots/$1.png" "$shots/$2.png" null: 2>&1 | awk '{ printf "%d\n", $1 }' || true; }

# "Focus source" (design 1002, 88, 108 x 26) brings the source to the middle
# of the stage (design 672, 469).
xdotool mousemove --sync $((x + 1056)) $((y + 101)) click 1
timeout 5 xdotool windowactivate --sync "$main" || echo "Ardour's window did not report being activated"
xdotool mousemove --sync $((x + 672)) $((y + 469)) click 1

# The key once the stage has settled after the click (a level dot may still
# flicker); then the source and its name tag move 10 pixels.
stage="240x240+$((x + 552))+$((y + 349))"
settled() { area "$stage" stage; sleep 0.3; area "$stage" stage-now; (($(changed_pixels stage stage-now) < 100)); }
wait_for 10 settled || { echo "the stage kept changing after the click"; exit 1; }
xdotool key shift+Right
moved() { area "$stage" stage-now; (($(changed_pixels stage stage-now) > 1000)); }
wait_for 10 moved || echo "the stage did not change after shift and the right arrow"

# Save from Ardour's own window once, wait until the session file is written,
# then look for the name and the place in it.
written() { stat -c '%i %s %.9Y' "$session/velmora.ardour"; }
before=$(written)
timeout 5 xdotool windowactivate --sync "$main" || echo "Ardour's window did not report being activated"
xdotool key --clearmodifiers ctrl+s
changed() { [[ "$(written)" != "$before" ]]; }
wait_for 30 changed || { echo "Ardour did not save the session on Ctrl+S"; exit 1; }
# Ardour writes a temporary file and renames it over the session: once renamed
# it is complete.
python3 "$here/vst3_state.py" "$session/velmora.ardour" | grep -q "trackName=\"$name\"" \
    || { echo "the saved session does not hold the typed name"; exit 1; }
x_after=$(saved_x)
awk -v a="$x_before" -v b="$x_after" 'BEGIN { exit !(b > a + 0.001) }' \
    || { echo "shift and the right arrow after a click on the source did not move it: \"x\" $x_before, then $x_after"; exit 1; }
echo "nudged with shift and the right arrow after a click on the stage: \"x\" $x_before, then $x_after"
