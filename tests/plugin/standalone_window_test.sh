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

# Programs with a display run in a prefix of their own (see wine-run.sh), and
# this test stops that prefix's server: CMake passes a prefix for this test alone.
server_prefix=$prefix-display

source "$(dirname "$0")/../support/wait_for.sh"

# A first prefix takes Wine a minute or more: it is made before the program
# starts, on a deadline of its own.
VELMORA_WINE_DISPLAY=1 timeout 180 "$wine_run" "$prefix" cmd /c exit > /dev/null 2>&1 \
    || { echo "Wine could not make or start the prefix $server_prefix"; exit 1; }

VELMORA_WINE_DISPLAY=1 "$wine_run" "$prefix" "$program" > /dev/null 2>&1 &
pid=$!
finish()
{
    # The program (the process that owns the window, else the one started),
    # then the prefix's server with whatever else runs in the prefix.
    local program_pid=${window_pid:-$pid}
    kill "$program_pid" 2>/dev/null || true
    ended() { ! kill -0 "$program_pid" 2>/dev/null; }
    wait_for 10 ended || kill -9 "$program_pid" 2>/dev/null || true
    WINEPREFIX=$server_prefix wineserver -k 2>/dev/null || true
    WINEPREFIX=$server_prefix timeout 30 wineserver -w 2>/dev/null || echo "the Wine server of $server_prefix did not stop"
}
trap finish EXIT

window=
find_window()
{
    window=$(xdotool search --onlyvisible --name '^Velmora$' 2>/dev/null | head -n 1 || true)
    [[ -n "$window" ]] && return 0
    kill -0 "$pid" 2>/dev/null || { echo "the program ended before showing its window"; exit 1; }
    return 1
}
wait_for 60 find_window || { echo "no window titled Velmora within 60 s of the start"; exit 1; }
window_pid=$(xdotool getwindowpid "$window" 2>/dev/null || true)

# The window's own geometry. The editor (1440 x 900 at design size) spans its
# width between equal borders and ends one border above its bottom edge.
geometry=$(xwininfo -id "$window")
field() { awk -v key="$1" -F: '$1 ~ key { gsub (/ /, "", $2); print $2 }' <<< "$geometry"; }
X=$(field 'Absolute upper-left X') Y=$(field 'Absolute upper-left Y')
WIDTH=$(field '^ *Width') HEIGHT=$(field '^ *Height')
border=$(((WIDTH - 1440) / 2))
echo "window $WIDTH x $HEIGHT at $X,$Y (process ${window_pid:-unknown}), border $border"
((WIDTH >= 1440 && (WIDTH - 1440) % 2 == 0 && HEIGHT >= 900 + 2 * border)) \
    || { echo "the window cannot hold the 1440 x 900 editor between equal borders"; exit 1; }

# Points in design pixels: the footer and the left panel (the editor's
# painting), and the "Fit" button's face left of its text (the look and
# feel's resting text-button fill).
origin_x=$((X + border))
origin_y=$((Y + HEIGHT - border - 900))
check_points=(
    "footer     1080 880 164C4D"
    "left-panel  100 830 1C5552"
    "fit-button  944 101 EEE5D2"
)

pixel() { convert "$screenshot" -format "%[hex:p{$1,$2}]" info: | cut -c1-6; }

failures=()
painted()
{
    import -window root "$screenshot"
    failures=()
    local point name x y expected actual
    for point in "${check_points[@]}"; do
        read -r name x y expected <<< "$point"
        x=$((origin_x + x))
        y=$((origin_y + y))
        actual=$(pixel "$x" "$y")
        [[ "$actual" == "$expected" ]] || failures+=("$name at $x,$y: $actual, expected $expected")
    done
    [[ ${#failures[@]} -eq 0 ]]
}
wait_for 20 painted || { printf '%s\n' "${failures[@]}"; exit 1; }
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
# Still: the same in two pictures half a second apart.
still()
{
    sleep 0.5
    stage "$stage_now"
    [[ "$(differing "$stage_before" "$stage_now")" == 0 ]] && return 0
    cp "$stage_now" "$stage_before"
    return 1
}
wait_for 10 still || { echo "the stage kept changing before the click"; exit 1; }

xdotool click 1
# Top view redraws most of the stage; a hover mark or a caption is far less.
needed=$((884 * 686 / 5))
changed=0
redrawn()
{
    stage "$stage_now"
    changed=$(differing "$stage_before" "$stage_now")
    (( changed >= needed ))
}
wait_for 10 redrawn || {
    echo "the stage did not change within 10 s of the click on Top view: $changed of $((884 * 686)) pixels differ, $needed needed"
    exit 1
}
echo "the stage changed after the click ($changed pixels)"
