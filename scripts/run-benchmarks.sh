#!/usr/bin/env bash
# Runs every benchmark program of a build folder; each prints its figures beside
# its reference and the ratio.
set -euo pipefail
build=${1:-build-bench}
shopt -s nullglob
found=0
for bench in "$build"/bench/*_bench; do
  found=1
  echo "== $(basename "$bench")"
  "$bench" --benchmark_counters_tabular=true
done
[ $found -eq 1 ] || echo "no benchmark programs built yet"
