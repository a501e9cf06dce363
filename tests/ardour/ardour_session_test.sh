#!/usr/bin/env bash
# Drives the built plug-in in a real third-party host: Ardour 7, headless,
# with its dummy audio backend. Usage: ardour_session_test.sh <Velmora.vst3>
set -euo pipefail

bundle=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap '[[ -n "${KEEP:-}" ]] || rm -rf "$work"' EXIT

# A private home, so Ardour's config, plug-in cache and search path are ours.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
mkdir -p "$HOME/.vst3"
cp -r "$bundle" "$HOME/.vst3/Velmora.vst3"
# Ardour trusts its cache only when it is newer than the module.
find "$HOME/.vst3" -exec touch -d '1 hour ago' {} +

# Ardour keys its cache by the absolute bundle path.
VST3_PATH="$HOME/.vst3" LD_LIBRARY_PATH=/usr/lib/ardour7 \
    /usr/lib/ardour7/ardour-vst3-scanner -q "$HOME/.vst3/Velmora.vst3"

export VELMORA_SESSION_DIR="$work/session" VELMORA_EXPORT_DIR="$work/export"

run_create() {
    rm -rf "$VELMORA_SESSION_DIR" "$VELMORA_EXPORT_DIR"
    mkdir -p "$VELMORA_EXPORT_DIR"
    timeout 180 ardour7-lua "$here/create_session.lua" 2>&1 | grep -v -E "encoder is not available|Falling back" || true
    [[ -f "$VELMORA_EXPORT_DIR/render.wav" && -f "$VELMORA_SESSION_DIR/velmora.ardour" ]]
}

# Ardour itself occasionally crashes around export: allow one retry.
run_create || { echo "retrying session creation"; run_create; } || { echo "FAIL: no session or export"; exit 1; }

# The rendered room, not silence and not the dry input. The input is white
# noise, whose neighbouring samples are unrelated; the room (air absorption,
# damped reverberation, fractional delays) makes them strongly alike.
read -r level similarity < <(sox "$VELMORA_EXPORT_DIR/render.wav" -t dat - remix 1 | awk '
    /^;/ { next }
    { x = $2; sum2 += x * x; lag += x * prev; prev = x; n++ }
    END { printf "%f %f\n", sqrt (sum2 / n), (sum2 > 0 ? lag / sum2 : 0) }')
echo "export: RMS $level, neighbour similarity $similarity (white noise: about 0, within 0.01)"
awk -v r="$level" 'BEGIN { exit !(r > 0.001) }' || { echo "FAIL: exported audio is silent"; exit 1; }
awk -v s="$similarity" 'BEGIN { exit !(s > 0.15) }' || { echo "FAIL: exported audio looks like the dry input"; exit 1; }

status=0
timeout 180 ardour7-lua "$here/reopen_session.lua" 2>&1 | grep -v -E "encoder is not available|Falling back" || status=$?
status=${PIPESTATUS[0]}
if [[ $status -ne 0 ]]; then
    echo "FAIL: parameter did not come back (status $status)"
    exit 1
fi
echo "1 passed, 0 failed"
