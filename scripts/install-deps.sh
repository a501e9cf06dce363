#!/usr/bin/env bash
# Installs the Debian 12 packages of the given sets, skipping those already
# present; runs apt only when something is missing.
#   install-deps.sh SET...
#   program        building and running the Linux program and plug-in
#   tests          the Linux tests and benchmarks, on top of program
#   windows        the Windows cross-build; also gives apt the deb-src lines
#                  (derived from the machine's own sources) that its
#                  third-party libraries are built from
#   windows-tests  the Windows tests under Wine, on top of windows
set -euo pipefail

packages=()
windows=0
for set in "$@"; do
    case $set in
    program)
        # JUCE's modules and the system libraries it builds against.
        packages+=(
            build-essential cmake pkg-config ccache patch
            juce-modules-source
            libasound2-dev libfreetype-dev libx11-dev libxext-dev libxinerama-dev
            libxrandr-dev libxcursor-dev libxcomposite-dev libpng-dev libjpeg-dev libgl-dev
            libflac-dev libvorbis-dev libogg-dev libexpat1-dev) ;;
    tests)
        # GoogleTest and Benchmark; a virtual display for everything that opens
        # windows; Ardour with sox and python3 for the session test, which
        # drives Ardour's GUI under openbox with xdotool, x11-utils (xprop,
        # xwininfo) and ImageMagick's screenshots.
        packages+=(
            libgtest-dev libgmock-dev libbenchmark-dev
            xvfb xauth xdotool x11-utils imagemagick
            ardour sox python3 openbox) ;;
    windows)
        # JUCE's juceaide comes prebuilt in juce-modules-source and nothing
        # else is compiled for Linux, so no native compiler; dpkg-dev unpacks
        # the Debian sources of the libraries.
        packages+=(
            cmake make ccache patch dpkg-dev
            juce-modules-source
            g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 libz-mingw-w64-dev lld)
        windows=1 ;;
    windows-tests)
        # googletest is the source the Windows test programs are built from;
        # the archive check unpacks with unzip; the window test screenshots
        # Wine's window on a virtual display.
        packages+=(googletest wine wine64 unzip xvfb xauth xdotool x11-utils imagemagick) ;;
    *)
        echo "install-deps.sh: unknown set '$set' (program, tests, windows, windows-tests)" >&2
        exit 2 ;;
    esac
done

as_root=()
[[ $(id -u) -eq 0 ]] || as_root=(sudo)
# sudo clears the environment, so apt's setting goes on its command line.
apt=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get)

need_update=0
if [[ $windows -eq 1 ]]; then
    if ! grep -rqsE '^(deb-src|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
        # The same archives, suites, components and keys as the binary sources.
        tmp=$(mktemp)
        for f in /etc/apt/sources.list.d/*.sources; do
            [[ -f $f ]] || continue
            awk 'BEGIN { RS = ""; ORS = "\n\n" }
                 /(^|\n)Types:[^\n]*deb/ && /debian/ && !/Enabled: *no/ {
                     sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f" >> "$tmp"
        done
        [[ -s "$tmp" ]] && "${as_root[@]}" install -m 644 "$tmp" /etc/apt/sources.list.d/velmora-deb-src.sources
        if [[ -f /etc/apt/sources.list ]]; then
            sed -n 's/^deb \(.*debian.*\)/deb-src \1/p' /etc/apt/sources.list > "$tmp"
            [[ -s "$tmp" ]] && "${as_root[@]}" install -m 644 "$tmp" /etc/apt/sources.list.d/velmora-deb-src.list
        fi
        rm -f "$tmp"
        echo "Added deb-src entries for the Windows libraries' sources under /etc/apt/sources.list.d/"
        need_update=1
    fi
    # apt-get source needs the source indexes.
    compgen -G '/var/lib/apt/lists/*_Sources*' > /dev/null || need_update=1
fi

missing=()
for p in $(printf '%s\n' "${packages[@]}" | sort -u); do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] || need_update=1

[[ $need_update -eq 0 ]] || "${apt[@]}" update -qq
[[ ${#missing[@]} -eq 0 ]] && exit 0
echo "Installing: ${missing[*]}"
"${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"
