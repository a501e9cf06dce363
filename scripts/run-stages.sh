#!/usr/bin/env bash
# Runs `make test`'s stages one after another, each as a make target of its
# own, after a set-up target every stage needs (the packages of them all, so
# that sudo asks once, at the start):
#   run-stages.sh --before SETUP STAGE...
# A failing stage stops the run, and the run says which stages did not run;
# given -k (make -k test), every stage runs and the run ends with the stages
# that failed. Called from the Makefile, with MAKE set to the make that runs it.
set -uo pipefail
make=${MAKE:-make}
[[ $1 == --before ]] || { echo "usage: run-stages.sh --before SETUP STAGE..." >&2; exit 2; }
setup=$2
shift 2
stages=("$@")

# GNU make puts its one-letter options first in MAKEFLAGS, without a dash:
# "k" for -k or --keep-going ("ks", "k -- JOBS=4", ...).
flags=${MAKEFLAGS:-}
flags=${flags%% *}
keep_going=0
[[ $flags != -* && $flags == *k* ]] && keep_going=1

# "a", "a and b", "a, b and c".
listed() {
    local n=$#
    ((n == 0)) && return
    ((n == 1)) && { printf '%s' "$1"; return; }
    printf '%s' "${*:1:n-1}" | sed 's/ /, /g'
    printf ' and %s' "${!n}"
}

say() { printf '\nmake test: %s\n' "$*" >&2; }

if ! "$make" --no-print-directory "$setup"; then
    say "installing the packages failed; no stage ran ($(listed "${stages[@]}"))."
    exit 1
fi

passed=()
failed=()
for ((i = 0; i < ${#stages[@]}; ++i)); do
    stage=${stages[i]}
    if "$make" --no-print-directory "$stage"; then
        passed+=("$stage")
        continue
    fi
    failed+=("$stage")
    if ((keep_going == 0)); then
        rest=("${stages[@]:i+1}")
        if ((${#rest[@]} > 0)); then
            say "$stage failed; $(listed "${rest[@]}") did not run. \`make -k test\` runs every stage whatever fails."
        else
            say "$stage failed."
        fi
        exit 1
    fi
done

if ((${#failed[@]} > 0)); then
    if ((${#passed[@]} > 0)); then
        say "$(listed "${failed[@]}") failed; $(listed "${passed[@]}") passed."
    else
        say "every stage failed: $(listed "${failed[@]}")."
    fi
    exit 1
fi
say "every stage passed: $(listed "${passed[@]}")."
