#!/usr/bin/env bash
# The Windows archive holds the bundle in its Windows layout, the program, the
# note on where to copy them and the Debian source revisions linked, the texts
# with Windows line endings; both binaries lack debug sections and carry a
# version resource with the version in its strings and its fixed fields:
# check_archive.sh ARCHIVE VERSION
set -euo pipefail
archive=$1
version=$2
dll=Velmora.vst3/Contents/x86_64-win/Velmora.vst3
listing=$(unzip -Z1 "$archive")
status=0
fail() { echo "$*"; status=1; }

for entry in "$dll" Velmora.exe Installing-on-Windows.txt Library-sources.txt; do
    grep -qx "$entry" <<< "$listing" || fail "missing in $(basename "$archive"): $entry"
done
[[ $status -eq 0 ]] || exit $status

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
unzip -q "$archive" -d "$unpacked"

grep -q 'C:\\Program Files\\Common Files\\VST3' "$unpacked/Installing-on-Windows.txt" \
    || fail "the note does not name the VST3 folder"
for text in Installing-on-Windows.txt Library-sources.txt; do
    lf_only=$(grep -c $'[^\r]$\|^$' "$unpacked/$text" || true)
    [[ $lf_only -eq 0 ]] || fail "$text: $lf_only lines end without CR"
done
for package in libogg libvorbis flac libpng1.6 libjpeg-turbo expat; do
    grep -qE "^[a-z]+: Debian source package $package [0-9:.+~a-z]+-[0-9.+~a-z]+"$'\r$' \
        "$unpacked/Library-sources.txt" || fail "Library-sources.txt names no revision of $package"
done

# The fixed fields of a version resource (VS_FIXEDFILEINFO): after its
# signature FEEF04BD come the structure version, the file version and the
# product version, each as two little-endian words of two numbers.
fixed_versions() {
    local bytes
    bytes=$(od -An -v -t x1 "$1" | tr -s ' \n' ' ')
    [[ $bytes == *" bd 04 ef fe "* ]] || { echo "none"; return; }
    read -r -a b <<< "${bytes#* bd 04 ef fe }"
    number() { echo $((16#${b[$1]}${b[$1 - 1]})); }
    echo "file $(number 7).$(number 5).$(number 11).$(number 9)" \
         "product $(number 15).$(number 13).$(number 19).$(number 17)"
}
IFS=. read -r major minor patch build <<< "$version"
four="$major.${minor:-0}.${patch:-0}.${build:-0}"

for binary in "$dll" Velmora.exe; do
    file="$unpacked/$binary"
    debug=$(x86_64-w64-mingw32-objdump -h "$file" | awk '$2 ~ /^\.debug/ { print $2 }' | tr '\n' ' ')
    [[ -z $debug ]] || fail "$binary keeps debug sections: $debug"
    # The version resource's strings are UTF-16, each name followed by its value.
    x86_64-w64-mingw32-objcopy -O binary --only-section=.rsrc "$file" "$unpacked/rsrc.bin"
    resource=$(x86_64-w64-mingw32-strings -el "$unpacked/rsrc.bin" | tr '\n' '|')
    for pair in "CompanyName|Tolvane" "ProductName|Velmora" "ProductVersion|$version" "FileVersion|$version"; do
        [[ $resource == *"|$pair|"* ]] || fail "$binary: the version resource lacks $pair"
    done
    fixed=$(fixed_versions "$unpacked/rsrc.bin")
    [[ $fixed == "file $four product $four" ]] \
        || fail "$binary: the fixed version fields read $fixed, not file $four product $four"
done

echo "$(basename "$archive"): $(stat -c %s "$archive") bytes"
exit $status
