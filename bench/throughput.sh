#!/usr/bin/env bash
# Whole-process throughput of dorvanel against its I/O floor and against
# the plain copy `dd bs=8192`. The floor (dorvanel_io_floor) is the tool's
# own reads and writes of the same input and the same output size with the
# conversion left out: what the tool takes beyond it is the conversion.
# dd makes the same 8192-byte reads and writes, but where the output is
# larger than the input (one CR per LF run), the floor lies above dd.
#
#   bench/throughput.sh [BUILD_DIR]      (default: build/default)
#
# Each pair runs the tool and the floor in turn, which goes first
# alternating, then dd; the ratios are the medians of the per-pair ratios.
# Environment: PAIRS (pairs per corpus, at least 7; default 21),
# WORKDIR (where the corpora go; default /dev/shm, a tmpfs), PIN (a CPU
# list for taskset; default none).
# Needs GNU time (/usr/bin/time) for peak memory; uses hyperfine if it is
# installed (Debian: apt-get install hyperfine time) for a second opinion.
set -euo pipefail

build=${1:-build/default}
tool=$build/dorvanel
maker=$build/dorvanel_make_corpus
form=$build/dorvanel_span_form
floor=$build/dorvanel_io_floor
pairs=${PAIRS:-21}
[ "$pairs" -ge 7 ] || { echo "PAIRS must be at least 7" >&2; exit 2; }
for binary in "$tool" "$maker" "$form" "$floor"; do
  [ -x "$binary" ] || { echo "missing $binary: build first (cmake --workflow --preset default)" >&2; exit 2; }
done
. "$(dirname "$0")/../scripts/scratch.sh"
make_scratch "${WORKDIR:-/dev/shm}" dorvanel-bench

now() { echo "${EPOCHREALTIME/[.,]/}"; }  # microseconds, without starting a process
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

pin=()
if [ -n "${PIN:-}" ]; then pin=(taskset -c "$PIN"); fi
run_tool() { "${pin[@]}" "$tool" "$1" "$scratch/out-tool" >/dev/null; }
run_dd() { "${pin[@]}" dd if="$1" of="$scratch/out-dd" bs=8192 status=none; }
run_floor() { "${pin[@]}" "$floor" "$1" "$2" "$scratch/out-floor" "$3"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { print a / b }'; }
seconds() { median | awk '{ printf "%.3f", $1 / 1e6 }'; }

# Median seconds of `runs` runs of a command.
time_runs() {
  local runs=$1; shift
  for ((i = 0; i < runs; i++)); do
    local start=$(now); "$@"; local end=$(now)
    echo $((end - start))
  done | median | awk '{ printf "%.3f", $1 / 1e6 }'
}

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(uname -sr)"
echo "date: $(date -u '+%Y-%m-%d %H:%M UTC'), $pairs alternating pairs per corpus, files in $scratch${PIN:+, pinned to CPU $PIN}"
echo "conversion form: $("$form")"
echo
echo "| corpus | size | dorvanel s | I/O floor s | dd bs=8192 s | dorvanel / floor | dorvanel / dd | floor / dd | peak RSS KiB | sed s | perl s |"
echo "|---|---|---|---|---|---|---|---|---|---|---|"
for corpus in text:250000000 lf-pairs:100000000 random:100000000; do
  kind=${corpus%%:*} size=${corpus##*:}
  input=$scratch/$kind
  "$maker" "$kind" "$size" "$input"
  run_tool "$input"; run_dd "$input"  # warm the caches once
  output_size=$(wc -c < "$scratch/out-tool")
  run_floor "$input" "$size" "$output_size"
  floor_ratios=() dd_ratios=() floor_dd_ratios=() tool_times=() floor_times=() dd_times=()
  for ((pair = 0; pair < pairs; pair++)); do
    # The tool and its floor in turn, which goes first alternating, so
    # that neither always runs on a warmer machine; dd after them.
    if ((pair % 2 == 0)); then
      t0=$(now); run_tool "$input"; t1=$(now); run_floor "$input" "$size" "$output_size"; t2=$(now)
      tool_us=$((t1 - t0)) floor_us=$((t2 - t1))
    else
      t0=$(now); run_floor "$input" "$size" "$output_size"; t1=$(now); run_tool "$input"; t2=$(now)
      floor_us=$((t1 - t0)) tool_us=$((t2 - t1))
    fi
    t0=$(now); run_dd "$input"; t1=$(now)
    dd_us=$((t1 - t0))
    tool_times+=("$tool_us") floor_times+=("$floor_us") dd_times+=("$dd_us")
    floor_ratios+=("$(ratio "$tool_us" "$floor_us")")
    dd_ratios+=("$(ratio "$tool_us" "$dd_us")")
    floor_dd_ratios+=("$(ratio "$floor_us" "$dd_us")")
  done
  floor_ratio=$(printf '%s\n' "${floor_ratios[@]}" | median)
  dd_ratio=$(printf '%s\n' "${dd_ratios[@]}" | median)
  floor_dd_ratio=$(printf '%s\n' "${floor_dd_ratios[@]}" | median)
  tool_s=$(printf '%s\n' "${tool_times[@]}" | seconds)
  floor_s=$(printf '%s\n' "${floor_times[@]}" | seconds)
  dd_s=$(printf '%s\n' "${dd_times[@]}" | seconds)
  rss=n/a
  if [ -x /usr/bin/time ]; then
    rss=$(/usr/bin/time -f %M "$tool" "$input" "$scratch/out-tool" 2>&1 >/dev/null | tail -n 1)
  fi
  sed_s=$(time_runs 3 sh -c 'sed "s/\$/\r/" "$1" > "$2"' sh "$input" "$scratch/out-sed")
  perl_s=n/a
  if command -v perl >/dev/null; then
    perl_s=$(time_runs 3 sh -c 'perl -pe "s/\n/\r\n/" "$1" > "$2"' sh "$input" "$scratch/out-perl")
  fi
  printf '| %s | %s MB | %s | %s | %s | %.2f | %.2f | %.2f | %s | %s | %s |\n' "$kind" $((size / 1000000)) \
    "$tool_s" "$floor_s" "$dd_s" "$floor_ratio" "$dd_ratio" "$floor_dd_ratio" "$rss" "$sed_s" "$perl_s"
  if command -v hyperfine >/dev/null; then
    hyperfine -N --warmup 1 --runs "$pairs" --export-json "$scratch/$kind.json" \
      "${pin[*]} $tool $input $scratch/out-tool" \
      "${pin[*]} $floor $input $size $scratch/out-floor $output_size" \
      "${pin[*]} dd if=$input of=$scratch/out-dd bs=8192 status=none" >/dev/null
    awk -v kind="$kind" '/"median"/ { m[++n] = $2 + 0 }
      END { printf "  hyperfine %s: dorvanel / floor %.2f, dorvanel / dd %.2f\n", kind, m[1] / m[2], m[1] / m[3] }' \
      "$scratch/$kind.json" >&2
  fi
  rm -f "$input" "$scratch"/out-*
done
