#!/usr/bin/env bash
# Drives the built plug-in in a real third-party host: Ardour 7, headless,
# with its dummy audio backend. Usage: ardour_session_test.sh <Velmora.vst3>
#
# 1. A new session: noise into Velmora, "Room balance" 0.9, saved, rendered.
# 2. The saved session is patched as if the user had loaded an impulse
#    response and switched "Use imported IR" on.
# 3. Reopened: the parameters come back and a second rendering, started at
#    once, carries the response.
# 4. Ardour's GUI, under a window manager on a private X display, reopens the
#    session with Velmora's editor open; the source is renamed by typing into
#    the editor, and the saved session holds the new name.
#
# Renderings are Ardour's track bounce (render_track.lua), not its session
# export, which crashes Ardour 7.3 itself now and then.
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

fail() { echo "FAIL: $*"; exit 1; }

# Each step Ardour runs, once: a failure, a crash above all, is a fault to find.
step() {
    local what=$1; shift
    local status=0
    "$@" || status=$?
    ((status <= 128)) || echo "$what crashed with signal $(kill -l $((status - 128)) 2>/dev/null || echo $((status - 128)))"
    return "$status"
}

# Ardour keys its cache by the absolute bundle path.
scan() {
    VST3_PATH="$HOME/.vst3" LD_LIBRARY_PATH=/usr/lib/ardour7 \
        /usr/lib/ardour7/ardour-vst3-scanner -q "$HOME/.vst3/Velmora.vst3"
}
step "the plug-in scan" scan || fail "the plug-in scan failed"

export VELMORA_SESSION_DIR="$work/session" VELMORA_RENDER_DIR="$work/render" VELMORA_SCRIPT_DIR="$here"

# Passes Ardour's exit status on (124: it ran out of time).
ardour_lua() {
    local status=0
    timeout 180 ardour7-lua "$1" >"$work/lua.log" 2>&1 || status=$?
    grep -v -E "encoder is not available|Falling back|Butler drops pool trash" "$work/lua.log" || true
    ((status == 0)) || echo "ardour7-lua $(basename "$1") exited with status $status"
    return "$status"
}

# Prints RMS, neighbour similarity and the similarity at the response's echo
# lag (see add_impulse_response.py), each normalised by the signal's energy.
echo_lag=12000
measure() {
    sox -V1 "$1" -t dat - remix 1 | awk -v lag=$echo_lag '
        /^;/ { next }
        { x[n++] = $2 }
        END {
            for (i = 0; i < n; i++) {
                sum2 += x[i] * x[i]
                if (i >= 1) near += x[i] * x[i - 1]
                if (i >= lag) far += x[i] * x[i - lag]
            }
            printf "%f %f %f\n", sqrt (sum2 / n), (sum2 > 0 ? near / sum2 : 0), (sum2 > 0 ? far / sum2 : 0)
        }'
}

above() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }

run_create() {
    rm -rf "$VELMORA_SESSION_DIR" "$VELMORA_RENDER_DIR"
    mkdir -p "$VELMORA_RENDER_DIR"
    ardour_lua "$here/create_session.lua" || return
    [[ -f "$VELMORA_RENDER_DIR/render.wav" && -f "$VELMORA_SESSION_DIR/velmora.ardour" ]]
}

step "session creation" run_create || fail "no session or rendering"

# The rendered room, not silence and not the dry input. The input is white
# noise, whose neighbouring samples are unrelated; the room (air absorption,
# damped reverberation, fractional delays) makes them strongly alike. Samples
# a quarter of a second apart stay unrelated in the room.
read -r level similarity echo_room < <(measure "$VELMORA_RENDER_DIR/render.wav")
echo "rendering: RMS $level, neighbour similarity $similarity (white noise: about 0, within 0.01), at ${echo_lag} samples $echo_room"
above "$level" 0.001 || fail "rendered audio is silent"
above "$similarity" 0.15 || fail "rendered audio looks like the dry input"
above 0.1 "$echo_room" || fail "the room alone repeats the sound ${echo_lag} samples later"

python3 "$here/add_impulse_response.py" "$VELMORA_SESSION_DIR/velmora.ardour" "$work/response.wav" \
    || fail "could not patch the saved session"
cp -r "$VELMORA_SESSION_DIR" "$work/saved-session"

export VELMORA_REOPEN_RENDER=reopened
run_reopen() {
    rm -f "$VELMORA_RENDER_DIR/reopened.wav"
    local status=0
    reopen_log=$(ardour_lua "$here/reopen_session.lua") || status=$?
    echo "$reopen_log"
    ((status == 0)) || return "$status"
    [[ -f "$VELMORA_RENDER_DIR/reopened.wav" ]]
}
step "reopening" run_reopen || fail "reopened session did not render"

read -r _ balance _ use_ir _ < <(grep '^restored' <<< "$reopen_log") || fail "no restored parameters"
read -r level similarity echo_ir < <(measure "$VELMORA_RENDER_DIR/reopened.wav")
echo "reopened rendering: RMS $level, at ${echo_lag} samples $echo_ir (room alone: $echo_room)"
awk -v v="$balance" 'BEGIN { exit !(v > 0.899 && v < 0.901) }' || fail "\"Room balance\" came back as $balance"
awk -v v="$use_ir" 'BEGIN { exit !(v == 1) }' || fail "\"Use imported IR\" came back as $use_ir"
above "$level" 0.001 || fail "reopened rendering is silent"
# The response repeats the direct sound 0.25 s later: with "Room balance" 0.9
# the rendering is direct + 0.9 x repeat, 0.9 / (1 + 0.81) = 0.5 alike at
# that lag, and the lag spans 7/8 of it: about 0.44 in all.
above "$echo_ir" 0.25 || fail "reopened rendering does not carry the imported response"

# Ardour's GUI: the dummy backend shown and started without asking, no
# first-run wizard.
mkdir -p "$XDG_CONFIG_HOME/ardour7"
touch "$XDG_CONFIG_HOME/ardour7/.a7"
cat > "$XDG_CONFIG_HOME/ardour7/config" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="try-autostart-engine" value="1"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="Normal Speed" device="Silence" input-device="" output-device=""
               sample-rate="48000" buffer-size="1024" n-periods="0" input-latency="0" output-latency="0" lm-input=""
               lm-output="" active="1" use-buffered-io="0" midi-option="1 in, 1 out, Silence" lru="1"/>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
EOF

new_name=Violas
run_rename() {
    rm -rf "$work/gui-session"
    cp -r "$work/saved-session" "$work/gui-session"
    python3 "$here/open_editor_window.py" "$work/gui-session/velmora.ardour" || return
    local status=0
    timeout 180 xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" "$here/rename_in_editor.sh" "$work/gui-session" "$new_name" \
        || status=$?
    if ((status != 0)); then
        echo "the GUI step exited with status $status; the end of Ardour's log:"
        tail -n 30 "$work/ardour-gui.log" 2>/dev/null || true
    fi
    return "$status"
}
# Never retried: a lost click or key is a fault to find.
run_rename || fail "typing into the editor in Ardour's window did not rename the source"
echo "renamed by typing in Ardour's GUI: $new_name"

echo "1 passed, 0 failed"
