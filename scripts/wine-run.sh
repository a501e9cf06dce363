#!/usr/bin/env bash
# Runs a Windows program of the cross-build under Wine:
#   wine-run.sh PREFIX PROGRAM [ARGS...]
# The prefix is made on first use (one process makes it, others wait);
# without a program, the script makes the prefix and ends. Console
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
    [[ $# -gt 0 ]] || exit 0
    # The first program a prefix's server runs starts Wine's own background
    # processes, which keep that program's files open until the last program
    # in the prefix has ended: its output, so that its ctest test would last
    # as long as all the others, and this lock. A program of no consequence
    # starts them, with neither to keep.
    wine cmd /c exit < /dev/null > /dev/null 2>&1 9>&- || true
) 9> "$WINEPREFIX.lock"

[[ $# -gt 0 ]] || exit 0
exec wine "$@"
