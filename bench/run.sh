#!/usr/bin/env bash
# Runs every benchmark program of the release build once, with a short
# minimum time per benchmark, and prints one table of the ratios that
# bench/ratios.tsv names (figure, baseline, ratio, goal, whether it holds).
# It builds nothing: build the release preset first
#   cmake --preset release && cmake --build --preset release
#
#   bench/run.sh [--wall] [--results DIR] [--min-time SECONDS]
#
# --wall         judge the goals by wall time instead of CPU time
# --results DIR  keep each program's JSON output and log in DIR
# --min-time S   minimum time per benchmark (default 0.2 seconds)
# TQDX_BENCH_BIN names another folder of benchmark programs.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bin=${TQDX_BENCH_BIN:-$here/../build/release/bin}
min_time=0.2
results=""
table_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --wall) table_args+=(--wall) ;;
    --results) results=${2:?--results needs a folder}; shift ;;
    --min-time) min_time=${2:?--min-time needs seconds}; shift ;;
    *) echo "usage: $0 [--wall] [--results DIR] [--min-time SECONDS]" >&2; exit 2 ;;
  esac
  shift
done

programs=("$bin"/*_bench)
if [ ! -x "${programs[0]}" ]; then
  echo "no benchmark programs in $bin: build the release preset first" >&2
  exit 1
fi
if [ -z "$results" ]; then
  results=$(mktemp -d "${TMPDIR:-/tmp}/tqdx-bench.XXXXXX")
  trap 'rm -rf "$results"' EXIT
fi
mkdir -p "$results"

for program in "${programs[@]}"; do
  name=$(basename "$program")
  echo "running $name" >&2
  if ! "$program" --benchmark_min_time="$min_time" --benchmark_out="$results/$name.json" \
      --benchmark_out_format=json >"$results/$name.log" 2>&1; then
    echo "$name failed; its log:" >&2
    tail -n 5 "$results/$name.log" >&2
  fi
done
echo >&2

python3 "$here/ratio_table.py" --table "$here/ratios.tsv" --results "$results" "${table_args[@]}"
