#!/usr/bin/env bash
# Runs a Windows program of the cross-build under Wine:
#   wine-run.sh PREFIX PROGRAM [ARGS...]
# The prefix is made on first use (one process makes it, others wait). Console
# programs run without a display; VELMORA_WINE_DISPLAY=1 keeps $DISPLAY for
# programs that open windows. Those get a prefix of their own: Wine's desktop
# process, shared by a prefix, keeps the display (or none) it started with.
set -euo pipefail
export WINEPREFIX=$1
shift
if [[ "${VELMORA_WINE_DISPLAY:-0}" == 1 ]]; then
    WINEPREFIX+=-display
else
    unset DISPLAY
fi
export WINEDEBUG=-all
# No Mono or Gecko installer dialogs while the prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml="

mkdir -p "$(dirname "$WINEPREFIX")"
(
    flock 9
    if [[ ! -f "$WINEPREFIX/.velmora-ready" ]]; then
        rm -rf "$WINEPREFIX"
        DISPLAY= wineboot --init > /dev/null 2>&1
        wineserver --wait
        touch "$WINEPREFIX/.velmora-ready"
    fi
) 9> "$WINEPREFIX.lock"

exec wine "$@"
