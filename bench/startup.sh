#!/usr/bin/env bash
# The start-up cost of one small run: the time of a whole process that
# converts 1 KiB, for two builds of the tool side by side, with an empty
# statically linked program (one that only returns) as the floor.
#
#   bench/startup.sh PROGRAM_A PROGRAM_B
#
# for example the release packages' fully static program against the
# default build's (C library shared, C++ runtime linked in):
#   bench/startup.sh build/package/dorvanel build/tool/dorvanel
#
# Each round runs A, B and the empty program, in an order that turns with
# every round, each timed alone (bash's clock, no process started to read
# it); printed are the medians of each and of the per-round ratios. Each
# time includes bash's own fork, the same for all three: what a program
# takes beyond the empty one is its own start and run. Where hyperfine is
# installed (Debian: hyperfine), it times the three again, started without
# a shell, for a second opinion.
# Environment: ROUNDS (default 2001), WORKDIR (the input and outputs;
# default /dev/shm, a tmpfs), PIN (a CPU list: the whole script runs under
# taskset; default none). Needs a C compiler (cc) for the empty program.
set -euo pipefail
if [ -n "${PIN:-}" ] && [ -z "${DORVANEL_STARTUP_PINNED:-}" ]; then
  DORVANEL_STARTUP_PINNED=1 exec taskset -c "$PIN" "$0" "$@"
fi
[ $# -eq 2 ] || { echo "usage: bench/startup.sh PROGRAM_A PROGRAM_B" >&2; exit 2; }
a=$1 b=$2
rounds=${ROUNDS:-2001}
for program in "$a" "$b"; do
  [ -x "$program" ] || { echo "missing $program: build it first" >&2; exit 2; }
done
. "$(dirname "$0")/../scripts/scratch.sh"
make_scratch "${WORKDIR:-/dev/shm}" dorvanel-startup

printf 'int main(void) { return 0; }\n' > "$scratch/empty.c"
cc -O2 -static -o "$scratch/empty" "$scratch/empty.c"
# 1 KiB of text: lines of 31 bytes and an LF, the last one cut short.
for i in $(seq 1 32); do printf 'line %02d of the start-up input..\n' "$i"; done | head -c 1024 > "$scratch/in.txt"

now() { echo "${EPOCHREALTIME/[.,]/}"; }  # microseconds
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
time_one() {  # time_one NAME COMMAND...: its microseconds, appended to NAME's file
  local name=$1 start end
  shift
  start=$(now)
  "$@" > /dev/null
  end=$(now)
  echo $((end - start)) >> "$scratch/$name"
}
run() {
  case "$1" in
    a) time_one a "$a" "$scratch/in.txt" "$scratch/out-a.txt" ;;
    b) time_one b "$b" "$scratch/in.txt" "$scratch/out-b.txt" ;;
    e) time_one e "$scratch/empty" ;;
  esac
}
# Warm-up: the programs and the input in the page cache, the outputs made.
for _ in 1 2 3; do run a; run b; run e; done
cmp -s "$scratch/out-a.txt" "$scratch/out-b.txt" || { echo "the two programs' outputs differ" >&2; exit 1; }
: > "$scratch/a"; : > "$scratch/b"; : > "$scratch/e"
orders=("a b e" "b e a" "e a b" "b a e" "a e b" "e b a")
for ((i = 0; i < rounds; i++)); do
  for which in ${orders[i % 6]}; do run "$which"; done
done

ma=$(median < "$scratch/a")
mb=$(median < "$scratch/b")
me=$(median < "$scratch/e")
ratio_ab=$(paste "$scratch/a" "$scratch/b" | awk '{ print $1 / $2 }' | median)
ratio_ae=$(paste "$scratch/a" "$scratch/e" | awk '{ print $1 / $2 }' | median)
ratio_be=$(paste "$scratch/b" "$scratch/e" | awk '{ print $1 / $2 }' | median)
echo "rounds: $rounds; pinned: ${PIN:-no}; input: 1024 bytes; medians in microseconds"
printf 'A %s: %s us, %.2f of the empty program\n' "$a" "$ma" "$ratio_ae"
printf 'B %s: %s us, %.2f of the empty program\n' "$b" "$mb" "$ratio_be"
printf 'empty static program: %s us\n' "$me"
printf 'A / B, median of the per-round ratios: %.3f\n' "$ratio_ab"
printf 'beyond the empty program: A %s us, B %s us\n' "$((ma - me))" "$((mb - me))"

if command -v hyperfine > /dev/null; then
  hyperfine --shell=none --style=none --warmup 50 --runs "$rounds" --export-json "$scratch/hyperfine.json" \
    "$a $scratch/in.txt $scratch/out-a.txt" "$b $scratch/in.txt $scratch/out-b.txt" "$scratch/empty" > /dev/null 2>&1
  echo "hyperfine, no shell, $rounds runs each: medians, and each against the empty program's"
  python3 -c 'import json, sys
results = json.load(open(sys.argv[1]))["results"]
empty = results[2]["median"]
for name, result in zip(["A", "B"], results):
    print("  %s: %.0f us, %.2f of the empty program, %.0f us beyond it"
          % (name, result["median"] * 1e6, result["median"] / empty, (result["median"] - empty) * 1e6))
print("  empty: %.0f us" % (empty * 1e6))' "$scratch/hyperfine.json"
fi
