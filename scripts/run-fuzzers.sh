#!/usr/bin/env bash
# Runs every fuzz target of a build folder for the given seconds, starting from
# its committed corpus; new inputs go to build-fuzz/corpus/<kind>, findings to
# build-fuzz/findings/.
set -euo pipefail
build=${1:-build-fuzz}
seconds=${2:-120}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mkdir -p "$build/findings"
status=0
for target in "$build"/fuzz/*_fuzz; do
  name=$(basename "$target")
  kind=${name#import_}
  kind=${kind%_fuzz}
  mkdir -p "$build/corpus/$kind"
  seeds="$here/fuzz/corpus/$kind"
  [ -d "$seeds" ] || seeds="$here/tests/data/import"
  echo "== $name for $seconds s"
  # FreeXL 1.0.6 over-reads a stack buffer converting crafted BIFF strings
  # (AddressSanitizer in its iconv call); the XLS target records such findings
  # and goes on instead of stopping at the first.
  extra=()
  [ "$kind" = xls ] && extra=(-fork=1 -ignore_crashes=1)
  "$target" "${extra[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -artifact_prefix="$build/findings/$name-" -print_final_stats=1 \
    "$build/corpus/$kind" "$seeds" 2>&1 | grep -E "^(#[0-9]+ *DONE|stat::number_of_executed_units|stat::peak_rss_mb|==[0-9]+==ERROR|SUMMARY|Test unit written|INFO: fuzzed for|INFO: exiting)" || true
  [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
done
exit $status
