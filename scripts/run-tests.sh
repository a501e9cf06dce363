#!/usr/bin/env bash
# Runs the whole suite of one build folder with ctest; GUI-touching tests get
# a virtual X display.
set -euo pipefail
build=${1:-build}
scripts="$(cd "$(dirname "$0")" && pwd)"
cd "$build"
exec "$scripts/with-display.sh" ctest --output-on-failure -j "${JOBS:-$(nproc)}"
