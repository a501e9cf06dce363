# Sourced by the test scripts that drive programs on a display.
# wait_for SECONDS COMMAND...: polls the command every 0.2 s until it
# succeeds, or fails once SECONDS have passed.
wait_for()
{
    local seconds=$1; shift
    local end=$((SECONDS + seconds))
    until "$@"; do
        ((SECONDS < end)) || return 1
        sleep 0.2
    done
}
