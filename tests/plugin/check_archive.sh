#!/usr/bin/env bash
# The Windows archive holds the bundle in its Windows layout, the program and
# the note on where to copy them.
set -euo pipefail
archive=$1
listing=$(unzip -Z1 "$archive")
status=0
for entry in Velmora.vst3/Contents/x86_64-win/Velmora.vst3 Velmora.exe Installing-on-Windows.txt; do
    grep -qx "$entry" <<< "$listing" || { echo "missing in $(basename "$archive"): $entry"; status=1; }
done
grep -q 'C:\\Program Files\\Common Files\\VST3' <(unzip -p "$archive" Installing-on-Windows.txt) \
    || { echo "the note does not name the VST3 folder"; status=1; }
echo "$(basename "$archive"): $(stat -c %s "$archive") bytes"
exit $status
