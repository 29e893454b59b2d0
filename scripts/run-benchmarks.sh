#!/usr/bin/env bash
# Runs every benchmark program of a build folder; each prints its figures beside
# its reference and the ratio.
set -euo pipefail
build=${1:-build-bench}
shopt -s nullglob
# The large company file the benchmarks run on; made once and reused.
export VELCURIN_BIG_COMPANY=${VELCURIN_BIG_COMPANY:-$build/big_company.db}
if [ ! -s "$VELCURIN_BIG_COMPANY" ] && [ -x "$build/bench/make_big_company" ]; then
  "$build/bench/make_big_company" "$VELCURIN_BIG_COMPANY.tmp"
  mv "$VELCURIN_BIG_COMPANY.tmp" "$VELCURIN_BIG_COMPANY"
fi
found=0
for bench in "$build"/bench/*_bench; do
  found=1
  echo "== $(basename "$bench")"
  "$bench" --benchmark_counters_tabular=true
done
[ $found -eq 1 ] || echo "no benchmark programs built yet"
