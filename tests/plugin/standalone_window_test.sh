#!/usr/bin/env bash
# The Windows program starts under Wine on the X display, shows its window and
# paints the editor: pixels of two known areas have their panel colours. Then
# it keeps painting: a click on "Top view" changes the stage on screen. Then
# "Save track" goes through the system's own save dialog: a name typed with
# another extension is saved with ".velmora" instead, the dialog asks nothing
# itself, and once the file exists every way of declining leaves it as it was.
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

# How long the program and Wine may take to answer a step. A window or dialog
# of Wine's can take tens of seconds to appear on a busy machine; only a hang
# takes a minute.
patience=60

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
wait_for "$patience" find_window || { echo "no window titled Velmora within $patience s of the start"; exit 1; }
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
wait_for "$patience" painted || { printf '%s\n' "${failures[@]}"; exit 1; }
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
wait_for "$patience" still || { echo "the stage kept changing before the click"; exit 1; }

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
wait_for "$patience" redrawn || {
    echo "the stage did not change within $patience s of the click on Top view: $changed of $((884 * 686)) pixels differ, $needed needed"
    exit 1
}
echo "the stage changed after the click ($changed pixels)"

# Says what failed and leaves the screen as it was in the screenshot's place.
fail() { echo "$1"; import -window root "$screenshot" 2>/dev/null || true; exit 1; }

# Saving. Files go to a folder of this test's own, typed as a full path (Wine's
# drive Z: is the root of the file system).
saves="${screenshot%.png}-saves"
rm -rf "$saves"
mkdir -p "$saves"
preset="$saves/mytrack.velmora"
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# x y width height of a window, from the window system.
window_geometry()
{
    xwininfo -id "$1" | awk -F: '
        $1 ~ /Absolute upper-left X/ { x = $2 } $1 ~ /Absolute upper-left Y/ { y = $2 }
        $1 ~ /^ *Width/ { w = $2 } $1 ~ /^ *Height/ { h = $2 }
        END { print x + 0, y + 0, w + 0, h + 0 }'
}

windows_named() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true; }
dialog=
dialog_open() { dialog=$(windows_named 'Save current track preset' | head -n 1); [[ -n "$dialog" ]]; }
dialog_closed() { [[ -z "$(windows_named 'Save current track preset')" ]]; }
question=
question_open() { question=$(windows_named 'Save track' | head -n 1); [[ -n "$question" ]]; }
question_closed() { ! question_open; }

# Clicks "Save track", types the name into the dialog's name field and
# closes the dialog with the key (Return saves, Escape cancels).
save_as()
{
    local name=$1 key=$2
    xdotool mousemove --sync $((origin_x + 782)) $((origin_y + 26)) click 1
    wait_for "$patience" dialog_open || fail "no save dialog within $patience s of the click on Save track"
    # Typing starts once the dialog stays where it is and has finished drawing
    # itself (it fills in its folder view after it appears).
    local geometry_before= geometry_now= dx dy dw dh
    local before="${screenshot%.png}-dialog-before.png" now="${screenshot%.png}-dialog.png"
    dialog_picture()
    {
        geometry_now=$(window_geometry "$dialog")
        read -r dx dy dw dh <<< "$geometry_now"
        import -window root "$screenshot" && convert "$screenshot" -crop "${dw}x${dh}+${dx}+${dy}" +repage "$1"
    }
    dialog_still()
    {
        sleep 0.3
        dialog_picture "$now"
        [[ "$geometry_now" == "$geometry_before" && "$(differing "$before" "$now")" == 0 ]] && return 0
        cp "$now" "$before"
        geometry_before=$geometry_now
        return 1
    }
    dialog_picture "$before"
    geometry_before=$geometry_now
    wait_for "$patience" dialog_still || fail "the save dialog kept changing for $patience s"

    # The name field, where Wine's dialog lays it out from its bottom left.
    local field="320x18+$((dx + 272))+$((dy + dh - 52))"
    field_picture() { import -window root "$screenshot" && convert "$screenshot" -crop "$field" +repage "$1"; }
    field_picture "$before"
    xdotool mousemove --sync $((dx + 426)) $((dy + dh - 43)) click 1
    xdotool key End shift+Home BackSpace
    xdotool type --delay 20 "$(windows_path "$saves/$name")"
    # More than a blinking caret: the typed path fills the field.
    field_typed() { field_picture "$now"; (( $(differing "$before" "$now") > 300 )); }
    wait_for "$patience" field_typed || fail "saving \"$name\": what was typed did not reach the dialog's name field"
    xdotool key "$key"
    if ! wait_for "$patience" dialog_closed; then
        (( $(windows_named 'Save current track preset' | wc -l) > 1 )) \
            && fail "saving \"$name\": the dialog asked a question of its own"
        fail "saving \"$name\": the dialog did not close within $patience s of $key"
    fi
}

# Clicks "OK" or "Cancel" in the editor's "Replace it?" question.
answer_question()
{
    wait_for "$patience" question_open || fail "no \"Replace it?\" question within $patience s"
    local qx qy qw qh offset=-52
    [[ $1 == Cancel ]] && offset=37
    read -r qx qy qw qh <<< "$(window_geometry "$question")"
    # Both buttons sit centred at its foot, "OK" left of "Cancel".
    xdotool mousemove --sync $((qx + qw / 2 + offset)) $((qy + qh - 38)) click 1
    wait_for "$patience" question_closed || fail "the question did not close within $patience s of the click on $1"
}

saved() { grep -q '<VelmoraState' "$preset" 2>/dev/null; }
unchanged() { [[ "$(cat "$preset")" == kept ]] || fail "$1 changed the file"; }

save_as mytrack.txt Return
wait_for "$patience" saved || fail "\"mytrack.txt\" did not give mytrack.velmora within $patience s: $(ls "$saves")"
[[ "$(ls "$saves")" == mytrack.velmora ]] || fail "\"mytrack.txt\" wrote: $(ls "$saves")"
echo "\"mytrack.txt\" was saved as mytrack.velmora"

printf kept > "$preset"
save_as mytrack.txt Return
answer_question Cancel
unchanged "\"Cancel\" to replacing it from \"mytrack.txt\""
save_as mytrack.velmora Return
answer_question Cancel
unchanged "\"Cancel\" to replacing it from \"mytrack.velmora\""
save_as mytrack.velmora Escape
# The next dialog opens only after the cancelled one's outcome was handled.
save_as mytrack Return
unchanged "The dialog's Cancel"
answer_question OK
wait_for "$patience" saved || fail "\"OK\" did not replace mytrack.velmora within $patience s"
[[ "$(ls "$saves")" == mytrack.velmora ]] || fail "saving wrote: $(ls "$saves")"
echo "an existing preset was replaced only on \"OK\""
