#!/usr/bin/env bash
# Two builds of the tool, run in turn on the same files: the median of the
# per-pair ratios of their wall times (B / A), a small and a large input,
# each replacing an existing output (or making a new one). For what a change
# of the tool costs as a whole process, such as syncing the output before
# its rename.
#
#   bench/paired_runs.sh TOOL_A TOOL_B [WORKDIR]   (WORKDIR: where the files go; default /dev/shm)
#
# Environment: PAIRS (default 21); OUTPUT=new for an output that does not
# exist before each run (removed untimed), default OUTPUT=replaced.
set -euo pipefail
tool_a=$1 tool_b=$2
pairs=${PAIRS:-21}
output=${OUTPUT:-replaced}
case "$output" in replaced | new) ;; *) echo "OUTPUT must be replaced or new" >&2; exit 2 ;; esac
. "$(dirname "$0")/../scripts/scratch.sh"
make_scratch "${3:-/dev/shm}" dorvanel-paired

now() { echo "${EPOCHREALTIME/[.,]/}"; }  # microseconds
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

head -c 1024 /dev/zero | tr '\0' 'a' | fold -w 40 > "$scratch/small.txt"
yes 'a line of text of about fifty bytes, as prose has' | head -c 100000000 > "$scratch/large.txt" || true  # yes ends by SIGPIPE
printf '%-8s %12s %12s %8s\n' input "A median s" "B median s" "B / A"
for input in small large; do
  : > "$scratch/a.times"; : > "$scratch/b.times"; : > "$scratch/ratios"
  echo old > "$scratch/out-a"; echo old > "$scratch/out-b"
  for ((i = 0; i < pairs + 1; i++)); do
    [ "$output" = new ] && rm -f -- "$scratch/out-a"
    t0=$(now); "$tool_a" "$scratch/$input.txt" "$scratch/out-a" > /dev/null; t1=$(now)
    [ "$output" = new ] && rm -f -- "$scratch/out-b"
    t2=$(now); "$tool_b" "$scratch/$input.txt" "$scratch/out-b" > /dev/null; t3=$(now)
    [ "$i" -eq 0 ] && continue  # a warm-up pair
    echo $((t1 - t0)) >> "$scratch/a.times"; echo $((t3 - t2)) >> "$scratch/b.times"
    awk -v a=$((t1 - t0)) -v b=$((t3 - t2)) 'BEGIN { print b / a }' >> "$scratch/ratios"
  done
  printf '%-8s %12.4f %12.4f %8.3f\n' "$input" "$(median < "$scratch/a.times" | awk '{ print $1 / 1e6 }')" \
    "$(median < "$scratch/b.times" | awk '{ print $1 / 1e6 }')" "$(median < "$scratch/ratios")"
done
