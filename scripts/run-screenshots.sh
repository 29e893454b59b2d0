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
      # The record forms are shot on the small laptop screen on which they were cut.
      screen=1600x1300
      [ "$page" != forms ] || screen=1366x768
      if ! VELCURIN_NO_DIALOG=1 QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 ${screen}x24" "$program" "${args[@]}"; then
        failed+=("$page $theme $scale%")
      fi
    done
  done
done
if [ ${#failed[@]} -gt 0 ]; then
  printf 'screenshots failed: %s\n' "${failed[@]}" >&2
  exit 1
fi
