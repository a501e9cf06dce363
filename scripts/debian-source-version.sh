#!/usr/bin/env bash
# Lists the source versions of PACKAGE that apt offers within one upstream
# series, newest first: debian-source-version.sh PACKAGE SERIES [SHOWSRC_FILE].
# Reads the output of `apt-cache showsrc PACKAGE` from the file or stdin.
# SERIES is an upstream prefix such as 1.6: 1.6.39-2+deb12u5 and 1:1.6.40-1
# belong to it, 1.7.0-1 and 1.60-1 do not.
# Exit status: 0 with at least one version, 2 when apt lists no source for
# PACKAGE, 3 when every listed version lies outside the series.
set -euo pipefail
package=$1
series=$2
input=${3:-/dev/stdin}

# Stanzas are separated by blank lines; only those of PACKAGE itself count
# (apt-cache also answers for a binary package's source under another name).
mapfile -t listed < <(awk -v pkg="$package" '
    /^Package: / { name = $2 }
    /^Version: / { if (name == pkg) print $2 }
    /^$/ { name = "" }' "$input" | sort -u)

if [[ ${#listed[@]} -eq 0 ]]; then
    cat >&2 <<EOF
apt lists no source package "$package". apt-get source needs deb-src lines
beside the deb lines of this Debian 12 machine, for example
  deb-src http://deb.debian.org/debian bookworm main
  deb-src http://deb.debian.org/debian bookworm-updates main
  deb-src http://deb.debian.org/debian-security bookworm-security main
scripts/install-deps.sh windows adds them (as /etc/apt/sources.list.d/velmora-deb-src.sources)
and runs apt-get update.
EOF
    exit 2
fi

in_series=()
outside=()
for v in "${listed[@]}"; do
    upstream=${v#*:}
    upstream=${upstream%-*}
    if [[ $upstream == "$series" || $upstream == "$series".* ]]; then
        in_series+=("$v")
    else
        outside+=("$v")
    fi
done

if [[ ${#in_series[@]} -eq 0 ]]; then
    cat >&2 <<EOF
apt offers $package only as ${outside[*]}, outside the upstream series $series.x
that the Windows build is written for. Check the new upstream release (its
build options, its changes to the API the code uses, Debian's patches) against
scripts/WindowsBuild.cmake, then change the series there.
EOF
    exit 3
fi

# Newest first, in Debian's version order (epochs, ~, +debNuM).
sorted=()
for v in "${in_series[@]}"; do
    placed=()
    inserted=0
    for s in "${sorted[@]}"; do
        if [[ $inserted -eq 0 ]] && dpkg --compare-versions "$v" gt "$s"; then
            placed+=("$v")
            inserted=1
        fi
        placed+=("$s")
    done
    [[ $inserted -eq 1 ]] || placed+=("$v")
    sorted=("${placed[@]}")
done
printf '%s\n' "${sorted[@]}"
