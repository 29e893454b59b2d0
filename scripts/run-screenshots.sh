#!/usr/bin/env bash
# Runs velcurin_shots of a build folder for every page it lists, light and dark,
# at 100% and 150% display scale, each run under its own Xvfb; the PNG files go
# to <build>/screenshots/. Fails when any run failed (after trying them all).
set -euo pipefail
build=${1:-build}
program="$build/screenshots/velcurin_shots"
out="$build/screenshots"
if [ ! -x "$program" ]; then
  echo "no screenshot program built yet"
  exit 0
fi
mkdir -p "$out"
pages=$("$program" --list)
failed=()
for page in $pages; do
  for theme in light dark; do
    for scale in 100 150; do
      args=("$page" --scale "$scale" --out "$out")
      [ "$theme" = light ] || args+=(--dark)
      echo "== $page $theme $scale%"
      # A message box prints to standard error instead of waiting for a click no one gives.
      # The record forms are shot on the small laptop screen on which they were cut,
      # the narrow pictures (the login's, the bill import's) on a screen 800 by
      # 800 at the run's scale (1200 by 1200 pixels at 150%).
      screen=1600x1300
      [ "$page" != forms ] || screen=1366x768
      side=$((800 * scale / 100))
      case "$page" in *_narrow) screen=${side}x${side} ;; esac
      if ! VELCURIN_NO_DIALOG=1 QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 ${screen}x24" "$program" "${args[@]}"; then
        failed+=("$page $theme $scale%")
      fi
    done
  done
done
# The report site page at a phone's width, light and dark (tests/web/shots.mjs),
# on the site the build's test program writes.
root=$(cd "$(dirname "$0")/.." && pwd)
if [ -x "$build/tests/services_tests" ] && [ -x /usr/bin/chromium ] && [ -d "$root/tests/web/node_modules/playwright-core" ]; then
  echo "== report site page"
  if ! VELCURIN_SERVICES_TESTS="$(cd "$build" && pwd)/tests/services_tests" VELCURIN_TEST_DATA="$root/tests/data" \
      node "$root/tests/web/shots.mjs" "$out"; then
    failed+=("report site page")
  fi
else
  echo "report site page skipped: needs $build/tests/services_tests, /usr/bin/chromium and tests/web/node_modules (make deps)"
fi
if [ ${#failed[@]} -gt 0 ]; then
  printf 'screenshots failed: %s\n' "${failed[@]}" >&2
  exit 1
fi
