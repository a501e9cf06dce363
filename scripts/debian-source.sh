#!/usr/bin/env bash
# Debian source packages for the Windows libraries.
#   debian-source.sh fetch PACKAGE VERSION CACHE  downloads one version into CACHE
#   debian-source.sh PACKAGE VERSION DEST          unpacks it, with Debian's patches, into DEST
# The downloads stay in CACHE (beside DEST when unpacking), so a rebuilt
# folder does not fetch them again.
set -euo pipefail

fetch() {
    local package=$1 version=$2 cache=$3
    local stamp="${package}_${version#*:}.fetched"
    mkdir -p "$cache"
    cd "$cache"
    [[ -f "$stamp" ]] && return 0
    # apt's own errors (a 404 names the file) go to stderr as they are; only
    # its note on downloading as root is dropped.
    local status=0
    apt-get source -qq --download-only "$package=$version" 2> >(grep -v 'unsandboxed as root' >&2) > /dev/null \
        || status=$?
    wait
    if [[ $status -ne 0 ]]; then
        echo "apt-get source $package=$version failed (exit $status)" >&2
        return 1
    fi
    touch "$stamp"
}

if [[ $1 == fetch ]]; then
    fetch "$2" "$3" "$4"
    exit
fi

package=$1
version=$2
dest=$3
cache="$(dirname "$dest")/debian-sources"
fetch "$package" "$version" "$cache"
rm -rf "$dest"
dpkg-source --no-check -q -x "${package}_${version#*:}.dsc" "$dest" > /dev/null
