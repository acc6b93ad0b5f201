#!/usr/bin/env bash
# The desktop end-to-end test: a private X server (Xvfb) and a private D-Bus session,
# so that nothing of the machine's own desktop is touched. Started as root, it runs as
# an unprivileged user (nobody) with a private HOME: root passes every permission check,
# so file permissions could not be tested otherwise.
#
#   run-e2e.sh <tallyvane executable> <fake_file_manager executable> <swap_folders executable>
#              <plain_fs_launcher executable> <artefact folder>
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
mkdir -p "$5"
app="$(realpath "$1")" file_manager="$(realpath "$2")" swapper="$(realpath "$3")" plain_fs="$(realpath "$4")"
out="$(realpath "$5")"

if [ "$(id -u)" -eq 0 ]; then
  as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  # The checkout may lie where nobody cannot read (under /root): the test and the
  # executables run from a copy, the artefacts are copied back.
  stage="$(mktemp -d "${TMPDIR:-/tmp}/tallyvane-e2e-stage.XXXXXX")"
  home="$("${as_nobody[@]}" mktemp -d "${TMPDIR:-/tmp}/tallyvane-e2e-home.XXXXXX")"
  trap 'rm -rf "$stage" "$home"' EXIT
  chmod 755 "$stage"
  cp "$app" "$file_manager" "$swapper" "$plain_fs" "$here"/{run-e2e.sh,e2e.test.mjs,desktop.mjs,webdriver.mjs} "$stage/"
  "${as_nobody[@]}" mkdir "$home/out"
  status=0
  "${as_nobody[@]}" env -u XDG_RUNTIME_DIR -u XAUTHORITY HOME="$home" TMPDIR="$home" "$stage/run-e2e.sh" \
    "$stage/$(basename "$app")" "$stage/$(basename "$file_manager")" "$stage/$(basename "$swapper")" \
    "$stage/$(basename "$plain_fs")" "$home/out" ||
    status=$?
  cp -r "$home/out/." "$out/"
  exit "$status"
fi

export TALLYVANE_E2E_APP="$app" TALLYVANE_E2E_FILE_MANAGER="$file_manager" TALLYVANE_E2E_SWAPPER="$swapper" \
  TALLYVANE_E2E_PLAIN_FS="$plain_fs" TALLYVANE_E2E_OUT="$out"
exec xvfb-run -a -s "-screen 0 1920x1200x24 -nolisten tcp" \
  dbus-run-session -- node --test --test-reporter=spec "$here/e2e.test.mjs"
