#!/usr/bin/env bash
# Installs what the Windows cross-build and its Wine tests need, and gives apt
# the deb-src lines (derived from the machine's own sources) that the
# third-party libraries are built from. Runs apt only when something is missing.
set -euo pipefail

packages=(
    g++-mingw-w64-x86-64-posix libz-mingw-w64-dev
    lld llvm dpkg-dev zip
    wine wine64
    xdotool imagemagick
)

sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)

src_list=/etc/apt/sources.list.d/velmora-deb-src.sources
added_sources=0
if ! grep -rqsE '^(deb-src|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; then
    # Same archives, suites and keys as the enabled binary sources.
    tmp=$(mktemp)
    for f in /etc/apt/sources.list.d/*.sources; do
        [[ -f $f ]] || continue
        awk 'BEGIN { RS = ""; ORS = "\n\n" }
             /(^|\n)Types:[^\n]*deb/ && /debian/ && !/Enabled: *no/ {
                 sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f" >> "$tmp"
    done
    if [[ -f /etc/apt/sources.list ]]; then
        sed -n 's/^deb \(.*debian.*\)/deb-src \1/p' /etc/apt/sources.list > "$tmp.list"
        [[ -s "$tmp.list" ]] && "${sudo_cmd[@]}" install -m 644 "$tmp.list" /etc/apt/sources.list.d/velmora-deb-src.list
        rm -f "$tmp.list"
    fi
    [[ -s "$tmp" ]] && "${sudo_cmd[@]}" install -m 644 "$tmp" "$src_list"
    rm -f "$tmp"
    added_sources=1
fi

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

# apt-get source needs the source indexes once.
if [[ $added_sources -eq 1 || ! -n "$(ls /var/lib/apt/lists/*_Sources 2>/dev/null)" || ${#missing[@]} -gt 0 ]]; then
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -qq
fi

[[ ${#missing[@]} -eq 0 ]] && exit 0
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
