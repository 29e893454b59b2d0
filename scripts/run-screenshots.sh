#!/usr/bin/env bash
# Runs every screenshot program of a build folder under Xvfb; the PNG files go to
# <build>/screenshots/.
set -euo pipefail
build=${1:-build}
out="$build/screenshots"
mkdir -p "$out"
shopt -s nullglob
found=0
for program in "$build"/screenshots/*_shots; do
  found=1
  echo "== $(basename "$program")"
  # A message box prints to standard error instead of waiting for a click no one gives.
  VELCURIN_NO_DIALOG=1 QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1600x1300x24" "$program" "$out"
done
[ $found -eq 1 ] || echo "no screenshot programs built yet"
