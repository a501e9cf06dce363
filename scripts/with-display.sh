#!/usr/bin/env bash
# Runs a command on a private virtual X display. -noreset: by default Xvfb
# resets whenever its last client leaves, and a client that connects during
# the reset is dropped (its next write dies of SIGPIPE); with many short test
# processes side by side that happens now and then.
set -euo pipefail
exec xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" "$@"
