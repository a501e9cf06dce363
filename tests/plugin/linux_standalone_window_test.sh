#!/usr/bin/env bash
# The Linux program on a 1366 x 768 desktop with a window manager and a panel
# along one side: its window opens inside the work area the window manager
# reports (_NET_WORKAREA), clear of the panel on every edge: the title bar
# with "Options" and close at the top, the status bar and the resize corner
# at the bottom. One run per side, each with a fresh settings folder.
#   linux_standalone_window_test.sh PROGRAM PANEL SCREENSHOTS
# PANEL is the test's desktop panel (DesktopPanel.cpp); screenshots of each
# side go to SCREENSHOTS. Runs on a display of its own, started by CMake's
# command for it.
set -euo pipefail
program=$1
panel=$2
shots=$3

source "$(dirname "$0")/../support/wait_for.sh"
mkdir -p "$shots"
work=$(mktemp -d)

pids=()
stop() { kill "$1" 2>/dev/null || true; gone() { ! kill -0 "$1" 2>/dev/null; }; wait_for 10 gone "$1" || kill -9 "$1" 2>/dev/null || true; }
cleanup()
{
    for pid in "${pids[@]}"; do stop "$pid"; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "$1"; exit 1; }

# The window manager first, as on a desktop.
openbox >/dev/null 2>&1 &
pids+=($!)
has_window_manager() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wait_for 30 has_window_manager || fail "the window manager did not start"

read -r screen_width screen_height < <(xwininfo -root | awk -F: '/^ *Width/ { w = $2 } /^ *Height/ { h = $2 } END { print w + 0, h + 0 }')
echo "screen $screen_width x $screen_height"

work_area() { xprop -root _NET_WORKAREA 2>/dev/null | awk -F'= ' '{ split ($2, a, ", "); print a[1] + 0, a[2] + 0, a[3] + 0, a[4] + 0 }'; }

# x y width height of a window as placed on the screen, its frame included.
window_rect()
{
    local x y w h extents left right top bottom
    read -r x y w h < <(xwininfo -id "$1" | awk -F: '
        /Absolute upper-left X/ { x = $2 } /Absolute upper-left Y/ { y = $2 }
        /^ *Width/ { w = $2 } /^ *Height/ { h = $2 } END { print x + 0, y + 0, w + 0, h + 0 }')
    extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | awk -F'= ' 'NF > 1 { gsub (/,/, "", $2); print $2 }')
    read -r left right top bottom <<< "${extents:-0 0 0 0}"
    echo $((x - left)) $((y - top)) $((w + left + right)) $((h + top + bottom))
}

cases=("bottom 48" "top 32" "left 64" "right 64")
for case in "${cases[@]}"; do
    read -r side thickness <<< "$case"
    case $side in
        bottom) expected="0 0 $screen_width $((screen_height - thickness))" ;;
        top) expected="0 $thickness $screen_width $((screen_height - thickness))" ;;
        left) expected="$thickness 0 $((screen_width - thickness)) $screen_height" ;;
        right) expected="0 0 $((screen_width - thickness)) $screen_height" ;;
    esac

    "$panel" "$side" "$thickness" &
    panel_pid=$!
    pids+=("$panel_pid")
    reserved() { [[ "$(work_area)" == "$expected" ]]; }
    wait_for 10 reserved || fail "$side panel: the work area is \"$(work_area)\", not \"$expected\""
    read -r ax ay aw ah <<< "$expected"

    HOME="$work/home-$side" "$program" > "$work/program-$side.log" 2>&1 &
    program_pid=$!
    pids+=("$program_pid")

    window=
    shown() { window=$(xdotool search --onlyvisible --name '^Velmora$' 2>/dev/null | head -n 1); [[ -n "$window" ]]; }
    wait_for 60 shown || fail "$side panel: no window titled Velmora within 60 s"

    # Placed and painted: the same place and picture twice, 0.3 s apart, with
    # the editor's many colours in it.
    shot="$shots/standalone-$side.png"
    rect= previous=
    settled()
    {
        rect=$(window_rect "$window")
        read -r wx wy ww wh <<< "$rect"
        import -silent -window root "$shot"
        convert "$shot" -crop "${ww}x${wh}+${wx}+${wy}" +repage "$work/now.png"
        local colours
        colours=$(identify -format '%k' "$work/now.png")
        if [[ "$rect" == "$previous" && $colours -gt 100 ]] && compare -metric AE "$work/now.png" "$work/before.png" null: 2>/dev/null; then
            return 0
        fi
        previous=$rect
        cp "$work/now.png" "$work/before.png"
        sleep 0.3
        return 1
    }
    wait_for 30 settled || fail "$side panel: the window did not settle within 30 s (at $rect)"
    read -r wx wy ww wh <<< "$rect"
    echo "$side panel of $thickness: work area $expected, window $ww x $wh at $wx,$wy"

    ((wx >= ax && wy >= ay && wx + ww <= ax + aw && wy + wh <= ay + ah)) \
        || fail "$side panel: the window ($ww x $wh at $wx,$wy) reaches out of the work area ($aw x $ah at $ax,$ay)"

    # The panel stays above ordinary windows: any of its red inside the window
    # is a part of the window the user cannot reach.
    red=$(convert "$work/now.png" -fill black +opaque '#ff0000' -fill white -opaque '#ff0000' -format '%[fx:round(mean*w*h)]' info:)
    ((red == 0)) || fail "$side panel: $red pixels of the window lie under the panel"

    stop "$program_pid"
    stop "$panel_pid"
done
echo "the window opened inside the work area beside a panel on each side"
