#!/usr/bin/env bash
# What an open editor costs: the CPU time of every thread of the program over
# 20 s, as a share of one core, leaving out the framework's timer thread
# ("JUCE Timer"), which only wakes the others and costs about 2% alone.
#   idle        the standalone program, nothing playing, nothing moving
#   automation  a small host with 4 instances, the first one's editor open in
#               "DAW tracks" mode, the second one's "x" automated at 30 Hz;
#               it also reports the stage updates per second
# Runs on a virtual display of its own.
#   scripts/editor-cpu.sh [build folder] [Release|Debug]
set -euo pipefail
build=${1:-build}
type=${2:-Release}
scripts="$(cd "$(dirname "$0")" && pwd)"
if [[ -z "${VELMORA_ON_DISPLAY:-}" ]]; then
    VELMORA_ON_DISPLAY=1 exec "$scripts/with-display.sh" "$0" "$@"
fi

warmup=4
window=20
ticks=$(getconf CLK_TCK)

# One line per thread: "tid cpu-ticks comm".
threads() {
    local pid=$1 task
    for task in /proc/"$pid"/task/*; do
        local stat comm
        stat=$(cat "$task/stat" 2>/dev/null) || continue
        comm=$(cat "$task/comm" 2>/dev/null) || continue
        local fields=(${stat##*) })
        echo "${task##*/} $((fields[11] + fields[12])) $comm"
    done
}

# measure NAME ENDS COMMAND...: starts the command, samples its threads after
# the warm-up and again 20 s later, then stops it ("kill") or waits until it
# ends by itself ("wait").
measure() {
    local name=$1 ends=$2
    shift 2
    "$@" > "/tmp/velmora-cpu-$name.$$" 2>&1 &
    local pid=$!
    sleep "$warmup"
    local before after
    before=$(threads "$pid")
    sleep "$window"
    after=$(threads "$pid")
    echo "== $name"
    awk -v ticks="$ticks" -v window="$window" '
        NR == FNR { start[$1] = $2; next }
        {
            comm = $3; for (i = 4; i <= NF; ++i) comm = comm " " $i
            used = ($2 - start[$1]) / ticks / window * 100
            if (used >= 0.05) printf "   %6.1f%%  %s\n", used, comm
            if (comm != "JUCE Timer") total += used
        }
        END { printf "   %6.1f%% of a core, every thread but the framework timer\n", total }
    ' <(echo "$before") <(echo "$after")
    if [[ "$ends" == kill ]]; then
        kill "$pid" 2>/dev/null || true
    fi
    wait "$pid" 2>/dev/null || true
    grep -h "stage updates" "/tmp/velmora-cpu-$name.$$" | sed 's/^/   /' || true
    rm -f "/tmp/velmora-cpu-$name.$$"
}

measure idle kill "$build/plugin/Velmora_artefacts/$type/Standalone/Velmora"
measure automation wait "$build/bench/velmora_editor_host" --automate --instances 4 --seconds $((warmup + window + 1))
