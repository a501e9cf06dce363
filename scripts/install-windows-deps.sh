#!/usr/bin/env bash
# Installs what the Windows cross-build needs, and with --tests also what its
# Wine tests need, and gives apt the deb-src lines (derived from the machine's
# own sources) that the third-party libraries are built from. Runs apt only
# when something is missing.
set -euo pipefail

# JUCE's juceaide comes prebuilt in juce-modules-source and nothing else is
# compiled for Linux, so no native compiler; googletest is the source that
# the Windows test programs are built from.
packages=(
    cmake make ccache patch dpkg-dev
    juce-modules-source googletest
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 libz-mingw-w64-dev lld
)
if [[ ${1:-} == --tests ]]; then
    packages+=(wine wine64 xvfb xauth xdotool imagemagick unzip)
fi

sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)

need_update=0
if ! grep -rqsE '^(deb-src|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    # The same archives, suites, components and keys as the binary sources.
    tmp=$(mktemp)
    for f in /etc/apt/sources.list.d/*.sources; do
        [[ -f $f ]] || continue
        awk 'BEGIN { RS = ""; ORS = "\n\n" }
             /(^|\n)Types:[^\n]*deb/ && /debian/ && !/Enabled: *no/ {
                 sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f" >> "$tmp"
    done
    [[ -s "$tmp" ]] && "${sudo_cmd[@]}" install -m 644 "$tmp" /etc/apt/sources.list.d/velmora-deb-src.sources
    if [[ -f /etc/apt/sources.list ]]; then
        sed -n 's/^deb \(.*debian.*\)/deb-src \1/p' /etc/apt/sources.list > "$tmp"
        [[ -s "$tmp" ]] && "${sudo_cmd[@]}" install -m 644 "$tmp" /etc/apt/sources.list.d/velmora-deb-src.list
    fi
    rm -f "$tmp"
    need_update=1
fi
# apt-get source needs the source indexes.
compgen -G '/var/lib/apt/lists/*_Sources*' > /dev/null || need_update=1

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] || need_update=1

export DEBIAN_FRONTEND=noninteractive
[[ $need_update -eq 0 ]] || "${sudo_cmd[@]}" apt-get update -qq
[[ ${#missing[@]} -eq 0 ]] && exit 0
echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
