#!/usr/bin/env bash
# Runs the whole suite of one build folder with ctest; GUI-touching tests get
# a virtual X display.
set -euo pipefail
build=${1:-build}
cd "$build"
exec xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure -j "$(nproc)"
