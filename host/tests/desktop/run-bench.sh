#!/usr/bin/env bash
# The desktop benchmark on a private X server and D-Bus session; prints its figures.
#
#   run-bench.sh <tallyvane> <tallyvane_probe> <interface folder with the probe>
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
export TALLYVANE_BENCH_APP="$(realpath "$1")" TALLYVANE_BENCH_PROBE_APP="$(realpath "$2")" TALLYVANE_BENCH_UI="$(realpath "$3")"
exec xvfb-run -a -s "-screen 0 1920x1200x24 -nolisten tcp" dbus-run-session -- node "$here/bench.mjs"
