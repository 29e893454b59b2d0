#!/usr/bin/env bash
# Runs every benchmark program of a build folder; each prints its figures beside
# its reference and the ratio, and states its one target, which the closing
# table (scripts/bench_table.py) lists with its figure and met or missed. The
# programs' JSON output and printed lines stay in $build/bench-results/.
set -euo pipefail
build=${1:-build-bench}
shopt -s nullglob
# The large company file the benchmarks run on; made once and reused.
export VELCURIN_BIG_COMPANY=${VELCURIN_BIG_COMPANY:-$build/big_company.db}
if [ ! -s "$VELCURIN_BIG_COMPANY" ] && [ -x "$build/bench/make_big_company" ]; then
  "$build/bench/make_big_company" "$VELCURIN_BIG_COMPANY.tmp"
  mv "$VELCURIN_BIG_COMPANY.tmp" "$VELCURIN_BIG_COMPANY"
fi
results="$build/bench-results"
rm -rf "$results"
mkdir -p "$results"
found=0
for bench in "$build"/bench/*_bench; do
  found=1
  name=$(basename "$bench")
  echo "== $name"
  # A program that fails still leaves its table row ("no output").
  "$bench" --benchmark_counters_tabular=true --benchmark_out="$results/$name.json" --benchmark_out_format=json 2>&1 \
    | tee "$results/$name.txt" || echo "$name failed"
done
[ $found -eq 1 ] || echo "no benchmark programs built yet"

# The Persian text check over the tree beside one grep -rP and one plain grep -r
# of the same files (target < 10 s).
echo "== persian_text check"
root=$(cd "$(dirname "$0")/.." && pwd)
t0=$(date +%s.%N)
/usr/bin/python3 "$root/scripts/persian_text.py" check "$root" >/dev/null || true
t1=$(date +%s.%N)
LC_ALL=C.UTF-8 grep -rP '[\x{0600}-\x{06FF}]' "$root/src" "$root/tests" "$root/bench" "$root/screenshots" "$root/packaging" \
  "$root/docs" "$root/README.md" >/dev/null || true
t2=$(date +%s.%N)
LC_ALL=C.UTF-8 grep -r 'می' "$root/src" "$root/tests" "$root/bench" "$root/screenshots" "$root/packaging" \
  "$root/docs" "$root/README.md" >/dev/null || true
t3=$(date +%s.%N)
awk -v a="$t0" -v b="$t1" -v c="$t2" -v d="$t3" \
  'BEGIN { ours = (b - a) * 1000; ref = (c - b) * 1000; plain = (d - c) * 1000;
           printf "check %.0f ms, grep -rP %.0f ms, ratio %.1f; grep -r %.0f ms, ratio %.1f; target < 10000 ms\n",
                  ours, ref, ours / ref, plain, ours / plain;
           printf "verdict: check %.0f 10000 ms %s\n", ours, ours <= 10000 ? "met" : "missed" }' \
  | tee "$results/persian_text.txt"

# The report site page in Chromium (tests/web/bench.mjs). The site it opens is
# written by the test program of the regular build (make build).
echo "== report site page (Chromium)"
services_tests=${VELCURIN_SERVICES_TESTS:-$root/build/tests/services_tests}
if [ -x "$services_tests" ] && [ -x /usr/bin/chromium ] && [ -d "$root/tests/web/node_modules/playwright-core" ]; then
  VELCURIN_SERVICES_TESTS="$services_tests" VELCURIN_TEST_DATA="$root/tests/data" node "$root/tests/web/bench.mjs" 2>&1 \
    | tee "$results/report_site_page.txt" || echo "report site page failed"
else
  echo "skipped: needs $services_tests (make build), /usr/bin/chromium and tests/web/node_modules (make deps)" \
    | tee "$results/report_site_page.txt"
fi

echo
echo "== every benchmark, its figure and its one target"
/usr/bin/python3 "$root/scripts/bench_table.py" "$results"
