#!/usr/bin/env bash
# The Windows program starts under Wine on the X display, shows its window and
# paints the editor: pixels of two known areas have their panel colours.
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
    [[ ${#failures[@]} -eq 0 ]] && { echo "editor painted in the theme's colours"; exit 0; }
    sleep 0.5
done
printf '%s\n' "${failures[@]}"
exit 1
