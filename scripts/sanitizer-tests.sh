#!/usr/bin/env bash
# Builds the unit tests, the VST3 bundle and the SDK host's tests with the
# given sanitizers in their own folder and runs them: a bundle built with a
# sanitizer loads only into a host built with the same one.
set -euo pipefail
build=$1
sanitizers=$2
scripts="$(cd "$(dirname "$0")" && pwd)"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_SANITIZE="$sanitizers" \
      -DVELMORA_TESTS=ON -DVELMORA_BENCHMARKS=OFF > /dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target velmora_unit_tests vst3_sdk_host_tests
cd "$build"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
exec "$scripts/with-display.sh" ctest --output-on-failure -j "${JOBS:-$(nproc)}" -L 'unit|host'
