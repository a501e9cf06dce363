#!/usr/bin/env bash
# Unpacks one version of a Debian source package, with Debian's patches, into
# a folder: debian-source.sh PACKAGE VERSION DEST. The downloads stay beside
# DEST, so a rebuilt folder does not fetch them again.
set -euo pipefail
package=$1
version=$2
dest=$3
cache="$(dirname "$dest")/debian-sources"
mkdir -p "$cache"
cd "$cache"
dsc="${package}_${version#*:}.dsc"
if [[ ! -f "$dsc" ]]; then
    apt-get source -qq --download-only "$package=$version" 2>&1 | grep -v 'unsandboxed as root' >&2 || true
    [[ -f "$dsc" ]] || { echo "apt-get source $package=$version failed (deb-src lines missing? run scripts/install-windows-deps.sh)" >&2; exit 1; }
fi
rm -rf "$dest"
dpkg-source --no-check -q -x "$dsc" "$dest" > /dev/null
