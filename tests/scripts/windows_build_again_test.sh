#!/usr/bin/env bash
# `make windows` run again, as a user does:
#  1. after a configure-only (or interrupted) first run in a new folder, the
#     third-party libraries still configure and build;
#  2. a library configured again (its options changed) leaves its installed
#     headers as they were, so nothing of ours that includes them recompiles;
#  3. on a built folder a second run configures without asking the archive
#     or printing anything, and would compile nothing.
#   windows_build_again_test.sh SOURCE BUILD
set -euo pipefail
source=$1
build=$2

# The Makefile's own configure step, as `make windows` runs it; not the job
# server of the make that may have started these tests.
unset MAKEFLAGS MFLAGS MAKELEVEL
configure() {
    make --no-print-directory -C "$source" WINDOWS_BUILD="$1" windows-configure > "$2" 2>&1 \
        || { cat "$2"; echo "FAIL: make windows-configure failed in $1"; exit 1; }
}

fresh=$build/build-again
trap 'rm -rf "$fresh"' EXIT
rm -rf "$fresh"
# The Debian sources this folder already fetched, so nothing is downloaded again.
for cache in "$build"/third-party/*/debian-sources; do
    name=$(basename "$(dirname "$cache")")
    mkdir -p "$fresh/third-party/$name"
    cp -a "$cache" "$fresh/third-party/$name/"
done

configure "$fresh" "$fresh/configure-1.log"
configure "$fresh" "$fresh/configure-2.log"
cmake --build "$fresh" --target third_party_jpeg > "$fresh/jpeg.log" 2>&1 \
    || { tail -n 40 "$fresh/jpeg.log"; echo "FAIL: a library does not build after a second configure"; exit 1; }
echo "ok    a library builds after a configure-only first run"

headers() { find "$fresh/third-party/install/include" -type f -printf '%P %T@\n' | sort; }
before=$(headers)
rm "$fresh"/third-party/jpeg/src/third_party_jpeg-stamp/third_party_jpeg-configure
cmake --build "$fresh" --target third_party_jpeg > "$fresh/jpeg-again.log" 2>&1 \
    || { tail -n 40 "$fresh/jpeg-again.log"; echo "FAIL: the library does not build when configured again"; exit 1; }
changed=$(diff <(echo "$before") <(headers) || true)
[[ -z $changed ]] || { echo "$changed"; echo "FAIL: configured again, the library touched its installed headers"; exit 1; }
echo "ok    a library configured again leaves its installed headers as they were"

# What a second `make windows` would do, without doing it. Its configure
# fetches nothing: an apt-get that only notes its calls stands in for apt's.
shim=$fresh/shim
mkdir -p "$shim"
printf '#!/bin/sh\necho "apt-get $*" >> "%s"\nexit 1\n' "$fresh/apt-get.log" > "$shim/apt-get"
chmod +x "$shim/apt-get"
PATH="$shim:$PATH" configure "$build" "$fresh/configure-built.log"
[[ ! -s $fresh/apt-get.log ]] || { cat "$fresh/apt-get.log"; echo "FAIL: a configure that changes nothing asked the archive"; exit 1; }
[[ ! -s $fresh/configure-built.log ]] || { cat "$fresh/configure-built.log"; echo "FAIL: a configure that changes nothing printed"; exit 1; }
echo "ok    a configure that changes nothing fetches and prints nothing"
work=$(cmake --build "$build" --target velmora_windows_archive -- -n 2>&1 \
    | grep -oE '"(Performing|Building|Linking|Generating) [^"]*"' || true)
[[ -z $work ]] || { echo "$work"; echo "FAIL: a second make windows would build again"; exit 1; }
echo "ok    a second make windows compiles nothing"
