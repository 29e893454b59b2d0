#!/usr/bin/env bash
# Installs what Velcurin needs to build, run and test on Debian 12.
# Idempotent: checks first and does nothing when everything is present.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git
  qt6-base-dev qt6-svg-dev libgl-dev qt6-translations-l10n
  libsqlite3-dev sqlite3
  libssl-dev openssl
  libcurl4-openssl-dev nlohmann-json3-dev
  libzip-dev zipcmp zipmerge ziptool libdeflate-dev
  libexpat1-dev libxml2-dev
  libxlsxwriter-dev libfreexl-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xauth x11-utils openbox xdotool fonts-noto-ui-core fonts-noto-color-emoji
  cups-daemon cups-client poppler-utils
  python3 python3-openpyxl python3-xlwt python3-cryptography xlsx2csv
  python3-pyftpdlib python3-openssl vsftpd php-cli
  nodejs npm chromium
)

VAZIRMATN_VERSION=33.0.3

missing=()
for p in "${PACKAGES[@]}"; do
  # nodejs from another origin may bring its own npm; accept the command.
  if [ "$p" = npm ] && command -v npm >/dev/null 2>&1; then continue; fi
  if [ "$p" = nodejs ] && command -v node >/dev/null 2>&1; then continue; fi
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  # cups-daemon's and vsftpd's installations would start system services: tests
  # run private ones of their own, so the system ones are kept from starting here.
  made_policy=""
  if [ ! -e /usr/sbin/policy-rc.d ]; then
    printf '#!/bin/sh\nexit 101\n' | $sudo_cmd tee /usr/sbin/policy-rc.d >/dev/null
    $sudo_cmd chmod 755 /usr/sbin/policy-rc.d
    made_policy=1
  fi
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
  if [ -n "$made_policy" ]; then $sudo_cmd rm -f /usr/sbin/policy-rc.d; fi
fi

# The tests run vsftpd themselves on loopback; the system service stays off.
if [ -x /etc/init.d/vsftpd ] && command -v update-rc.d >/dev/null 2>&1; then
  rc_cmd=""
  [ "$(id -u)" -ne 0 ] && rc_cmd="sudo"
  if ls /etc/rc[2-5].d/S*vsftpd >/dev/null 2>&1; then
    $rc_cmd update-rc.d vsftpd disable >/dev/null 2>&1 || true
  fi
fi

fonts="$here/resources/fonts"
# Two faces of one family: "Vazirmatn UI FD" draws every digit in Persian (the
# interface), "Vazirmatn UI" keeps Latin digits Latin (user names, file names, paths).
if ! ls "$fonts"/Vazirmatn-UI-FD-*.ttf >/dev/null 2>&1 || [ ! -f "$fonts/Vazirmatn-UI-Regular.ttf" ] \
   || [ ! -f "$fonts/OFL.txt" ]; then
  echo "install-deps: fetching the Vazirmatn UI fonts (npm vazirmatn@$VAZIRMATN_VERSION)"
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  (cd "$work" && npm pack --silent "vazirmatn@$VAZIRMATN_VERSION" >/dev/null && tar xzf vazirmatn-*.tgz)
  mkdir -p "$fonts"
  cp "$work"/package/misc/UI-Farsi-Digits/fonts/ttf/Vazirmatn-UI-FD-*.ttf "$fonts/"
  cp "$work"/package/misc/UI/fonts/ttf/Vazirmatn-UI-*.ttf "$fonts/"
  cp "$work"/package/OFL.txt "$fonts/OFL.txt"
fi

# The report site's browser tests drive the system Chromium through npm's
# playwright-core, pinned by tests/web/package-lock.json; no browser is downloaded.
web="$here/tests/web"
want=$(sed -n 's/.*"playwright-core": "\([0-9.]*\)".*/\1/p' "$web/package.json")
have=$(sed -n 's/^  "version": "\([0-9.]*\)".*/\1/p' "$web/node_modules/playwright-core/package.json" 2>/dev/null || true)
if [ "$have" != "$want" ]; then
  echo "install-deps: installing playwright-core@$want into tests/web"
  (cd "$web" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --silent)
fi
