#!/usr/bin/env bash
# The desktop end-to-end test: a private X server (Xvfb) and a private D-Bus session,
# so that nothing of the machine's own desktop is touched.
#
#   run-e2e.sh <tallyvane executable> <fake_file_manager executable> <artefact folder>
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
mkdir -p "$3"
export TALLYVANE_E2E_APP="$(realpath "$1")" TALLYVANE_E2E_FILE_MANAGER="$(realpath "$2")" TALLYVANE_E2E_OUT="$(realpath "$3")"
exec xvfb-run -a -s "-screen 0 1920x1200x24 -nolisten tcp" \
  dbus-run-session -- node --test --test-reporter=spec "$here/e2e.test.mjs"
