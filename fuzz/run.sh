#!/usr/bin/env bash
# Runs every fuzz target for SECONDS seconds (default 60) from its seed
# corpus, and prints how many inputs each one tried. Build them first:
#   cmake --workflow --preset fuzz && fuzz/run.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
. scripts/scratch.sh
make_scratch "${TMPDIR:-/tmp}" dorvanel-fuzz
status=0
while read -r target; do
  mkdir -p "$scratch/$target"
  # New inputs go to a scratch corpus; the seeds in the repository stay as they are.
  if build/fuzz/${target}_fuzzer -max_total_time="$seconds" -print_final_stats=1 \
       -artifact_prefix="$scratch/$target-" "$scratch/$target" "fuzz/corpus/$target" \
       >"$scratch/$target.log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch/$target.log")
    echo "fuzz $target: $runs inputs in ${seconds}s, no failure"
  else
    echo "fuzz $target: FAILED"
    tail -n 40 "$scratch/$target.log"
    for crash in "$scratch/$target"-*; do
      [ -e "$crash" ] && { echo "failing input (hex):"; od -A x -t x1z "$crash" | head -20; }
    done
    status=1
  fi
done < fuzz/targets.txt
exit $status
