#!/usr/bin/env bash
# scripts/debian-source-version.sh on a table of apt-cache showsrc answers.
set -uo pipefail
script=$1

# One apt-cache showsrc stanza, with the fields that could be mistaken for
# the ones read (Package-List, Binary, continuation lines).
stanza() {
    local package=${1%%=*} version=${1#*=}
    cat <<STANZA
Package: $package
Binary: ${package}-dev, ${package}-tools
Version: $version
Maintainer: Someone <someone@example.org>
Format: 3.0 (quilt)
Files:
 6f829786ac37c5299ccf3193dbab754d 2292 ${package}_${version#*:}.dsc
Package-List: 
 ${package}-dev deb libdevel optional arch=any
Directory: pool/main/x/$package
Section: misc

STANZA
}

# name | package | series | listed (package=version ...) | status | output, newest first | message contains
cases=(
    "two suites, two revisions|libogg|1.3|libogg=1.3.5-3 libogg=1.3.5-3+deb12u1|0|1.3.5-3+deb12u1 1.3.5-3|"
    "security revision listed beside the main one, main listed twice|libpng1.6|1.6|libpng1.6=1.6.39-2+deb12u5 libpng1.6=1.6.39-2+deb12u6 libpng1.6=1.6.39-2+deb12u5|0|1.6.39-2+deb12u6 1.6.39-2+deb12u5|"
    "epoch and backport tilde|libjpeg-turbo|2.1|libjpeg-turbo=1:2.1.5-2~bpo11+1 libjpeg-turbo=1:2.1.5-2 libjpeg-turbo=1:2.1.4-1|0|1:2.1.5-2 1:2.1.5-2~bpo11+1 1:2.1.4-1|"
    "numeric, not lexical, order|libvorbis|1.3|libvorbis=1.3.9-1 libvorbis=1.3.10-1|0|1.3.10-1 1.3.9-1|"
    "repacked upstream (+ds)|flac|1.4|flac=1.4.2+ds-2 flac=1.4.3+ds-1|0|1.4.3+ds-1 1.4.2+ds-2|"
    "newer upstream outside the series is left out|expat|2.5|expat=2.5.0-1+deb12u2 expat=2.6.1-1|0|2.5.0-1+deb12u2|"
    "only an upstream outside the series|libpng1.6|1.6|libpng1.6=1.7.0-1|3||outside the upstream series 1.6.x"
    "a prefix is not a series (1.60 is not 1.6.x)|libpng1.6|1.6|libpng1.6=1.60-1|3||scripts/WindowsBuild.cmake"
    "another package's source only|libpng|1.6|libpng1.6=1.6.39-2+deb12u5|2||deb-src http://deb.debian.org/debian bookworm main"
    "no source at all|expat|2.5||2||deb-src http://deb.debian.org/debian-security bookworm-security main"
)

failures=0
for row in "${cases[@]}"; do
    IFS='|' read -r name package series listed want_status want_output want_message <<< "$row"
    input=$(for entry in $listed; do stanza "$entry"; done)
    errors=$(mktemp)
    output=$("$script" "$package" "$series" <<< "$input" 2> "$errors")
    status=$?
    message=$(cat "$errors")
    rm -f "$errors"
    output=$(tr '\n' ' ' <<< "$output" | sed 's/ *$//')
    problems=()
    [[ $status == "$want_status" ]] || problems+=("exit status $status, expected $want_status")
    [[ $output == "$want_output" ]] || problems+=("printed '$output', expected '$want_output'")
    if [[ -n $want_message && $message != *"$want_message"* ]]; then
        problems+=("message lacks '$want_message': $message")
    fi
    if [[ $want_status == 0 && -n $message ]]; then
        problems+=("unexpected message: $message")
    fi
    if [[ ${#problems[@]} -eq 0 ]]; then
        echo "ok    $name"
    else
        echo "FAIL  $name"
        printf '      %s\n' "${problems[@]}"
        failures=$((failures + 1))
    fi
done
echo "$failures of ${#cases[@]} cases failed"
[[ $failures -eq 0 ]]
