#!/usr/bin/env bash
# Runs every fuzz target for SECONDS seconds (default 60) from its seed
# corpus, and prints how many inputs each one tried. Build them first:
#   cmake --workflow --preset fuzz && fuzz/run.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
scratch_parent=$(cd "${TMPDIR:-/tmp}" && pwd -P)
work=$(mktemp -d "$scratch_parent/dorvanel-fuzz.XXXXXX")
# Removes the scratch directory, and only that: a directory made above,
# directly in the parent, under its own name.
remove_scratch() {
  case "$work" in "$scratch_parent"/dorvanel-fuzz.??????) ;; *) return ;; esac
  [ -d "$work" ] && [ ! -L "$work" ] && rm -rf -- "$work"
}
trap remove_scratch EXIT
status=0
while read -r target; do
  mkdir -p "$work/$target"
  # New inputs go to a scratch corpus; the seeds in the repository stay as they are.
  if build/fuzz/${target}_fuzzer -max_total_time="$seconds" -print_final_stats=1 \
       -artifact_prefix="$work/$target-" "$work/$target" "fuzz/corpus/$target" \
       >"$work/$target.log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$target.log")
    echo "fuzz $target: $runs inputs in ${seconds}s, no failure"
  else
    echo "fuzz $target: FAILED"
    tail -n 40 "$work/$target.log"
    for crash in "$work/$target"-*; do
      [ -e "$crash" ] && { echo "failing input (hex):"; od -A x -t x1z "$crash" | head -20; }
    done
    status=1
  fi
done < fuzz/targets.txt
exit $status
