#!/usr/bin/env bash
# Installs what building, running and testing Tallyvane need on Debian 12,
# skipping whatever is already there. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  g++ cmake make pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libbrotli-dev nlohmann-json3-dev libglib2.0-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev webkit2gtk-driver
  xvfb xauth dbus
  chromium poppler-utils qpdf zbar-tools
  fonts-urw-base35  # AFM metrics of Helvetica's metric twin, read by the text width tests
  clang libclang-rt-14-dev
  locales libc-l10n  # locale sources; the system's messages in German, for the desktop test
)
command -v node >/dev/null 2>&1 || packages+=(nodejs npm)

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The desktop test runs the app under a German and an English locale.
locales="$(locale -a)"
for name in de_DE en_US; do
  if ! grep -qix "$name.utf8" <<<"$locales"; then
    echo "setup: generating the locale $name.UTF-8"
    $sudo localedef -i "$name" -f UTF-8 "$name.UTF-8"
  fi
done

# Reinstall the interface's packages only when the lock file changed since the last install.
stamp=ui/node_modules/.tallyvane-lock
if [ ! -f "$stamp" ] || ! cmp -s ui/package-lock.json "$stamp"; then
  (cd ui && npm ci --no-audit --no-fund)
  cp ui/package-lock.json "$stamp"
fi
