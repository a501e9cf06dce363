#!/usr/bin/env bash
# The Windows program starts under Wine on the X display, shows its window and
# paints the editor: pixels of two known areas have their panel colours. Then
# it keeps painting: a click on "Top view" changes the stage on screen.
#   standalone_window_test.sh WINE_RUN PREFIX PROGRAM SCREENSHOT
set -euo pipefail
wine_run=$1
prefix=$2
program=$3
screenshot=$4

VELMORA_WINE_DISPLAY=1 "$wine_run" "$prefix" "$program" > /dev/null 2>&1 &
pid=$!
finish()
{
    # Closing the window ends the program, as a user would.
    [[ -n "${window:-}" ]] && xdotool key --window "$window" alt+F4 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.2; done
    kill "$pid" 2>/dev/null || true
}
trap finish EXIT

window=
for _ in $(seq 120); do
    window=$(xdotool search --onlyvisible --name '^Velmora$' 2>/dev/null | head -n 1 || true)
    [[ -n "$window" ]] && break
    kill -0 "$pid" 2>/dev/null || { echo "the program ended before showing its window"; exit 1; }
    sleep 0.5
done
[[ -n "$window" ]] || { echo "no window titled Velmora"; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$window")"
echo "window $WIDTH x $HEIGHT at $X,$Y"

# The editor (1440 x 900 at design size) fills the bottom of the window's
# client area inside Wine's 4-pixel frame. Points in design pixels: the footer
# and the left panel (the editor's painting), and the "Fit" button's face left
# of its text (the look and feel's resting text-button fill).
origin_x=$((X + 4))
origin_y=$((Y + HEIGHT - 4 - 900))
check_points=(
    "footer     1080 880 164C4D"
    "left-panel  100 830 1C5552"
    "fit-button  944 101 EEE5D2"
)

pixel() { convert "$screenshot" -format "%[hex:p{$1,$2}]" info: | cut -c1-6; }

painted=false
for attempt in $(seq 40); do
    import -window root "$screenshot"
    failures=()
    for point in "${check_points[@]}"; do
        read -r name x y expected <<< "$point"
        x=$((origin_x + x))
        y=$((origin_y + y))
        actual=$(pixel "$x" "$y")
        [[ "$actual" == "$expected" ]] || failures+=("$name at $x,$y: $actual, expected $expected")
    done
    [[ ${#failures[@]} -eq 0 ]] && { painted=true; break; }
    sleep 0.5
done
$painted || { printf '%s\n' "${failures[@]}"; exit 1; }
echo "editor painted in the theme's colours"

# A first paint is not enough: Windows repaints follow the display's refresh.
# The stage (design 230,126 884 x 686) turns from the perspective to the top
# view when the "Top view" toggle (design 415,87 96 x 26) is clicked.
stage_geometry="884x686+$((origin_x + 230))+$((origin_y + 126))"
stage_before="${screenshot%.png}-stage-before.png"
stage_now="${screenshot%.png}-stage.png"
stage() { import -window root "$screenshot" && convert "$screenshot" -crop "$stage_geometry" +repage "$1"; }
# Pixels that differ between two crops; compare reports the count on stderr
# and exits with 1 when any differ, with 2 when it could not compare.
differing()
{
    local report status=0
    report=$(compare -metric AE "$1" "$2" null: 2>&1) || status=$?
    if (( status > 1 )); then
        echo "compare failed: $report" >&2
        echo -1
    else
        awk '{ printf "%d\n", $1 }' <<< "$report"
    fi
}

# The pointer rests on the toggle first, so whatever hovering does is done
# before the picture the click is measured against.
xdotool mousemove --sync $((origin_x + 415 + 48)) $((origin_y + 87 + 13))
stage "$stage_before"
still=false
for attempt in $(seq 20); do
    sleep 0.5
    stage "$stage_now"
    [[ "$(differing "$stage_before" "$stage_now")" == 0 ]] && { still=true; break; }
    cp "$stage_now" "$stage_before"
done
$still || { echo "the stage kept changing before the click"; exit 1; }

xdotool click 1
# Top view redraws most of the stage; a hover mark or a caption is far less.
needed=$((884 * 686 / 5))
changed=0
for attempt in $(seq 20); do
    sleep 0.5
    stage "$stage_now"
    changed=$(differing "$stage_before" "$stage_now")
    (( changed >= needed )) && { echo "the stage changed after the click ($changed pixels)"; exit 0; }
done
echo "the stage did not change in 20 screenshots after the click on Top view: $changed of $((884 * 686)) pixels differ, $needed needed"
exit 1
