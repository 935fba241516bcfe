#!/usr/bin/env bash
# Paired runs of bench_expansion: the constants templates (100 KB and 1 MB, 20,000 constants; the
# 100 KB one also with values that name later constants) and 1 MiB of "#md5x#" tokens, a build of
# the commit before a change against this one, round by round; then the medians of both, and of
# this build against the one-pass reference (BM_TemplateReference, the same code in both builds,
# so run in this one only).
# Usage: bench/expansion_compare.sh BEFORE_BUILD_DIR [BUILD_DIR] [ROUNDS]
#   BEFORE_BUILD_DIR: a dev build of the earlier commit whose bench/ExpansionBench.cpp is this one
#   (copy the file over before building); BUILD_DIR defaults to build/dev, ROUNDS to 3.
set -euo pipefail
cd "$(dirname "$0")/.."
before=${1:?usage: bench/expansion_compare.sh BEFORE_BUILD_DIR [BUILD_DIR] [ROUNDS]}
after=${2:-build/dev}
rounds=${3:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run() {  # build, filter, output file: the wall time in ms of each benchmark, one "name ms" a line
  "$1/bench/bench_expansion" --benchmark_filter="$2" --benchmark_format=csv 2>/dev/null |
    awk -F, 'NR > 1 { gsub(/"/, "", $1); print $1, $3 }' >>"$3"
}

for round in $(seq "$rounds"); do
  echo "round $round of $rounds" >&2
  run "$before" 'BM_(TemplateConstants|TemplateValuesNamingLater|Md5Tokens)' "$work/before"
  run "$after" 'BM_(TemplateConstants|TemplateValuesNamingLater|TemplateReference|Md5Tokens)' "$work/after"
done

median() {  # the median time of benchmark $1 in file $2
  awk -v name="$1" '$1 == name { print $2 }' "$2" | sort -g |
    awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

printf '%-40s %14s %14s %9s %14s %12s\n' benchmark "before (ms)" "after (ms)" speed-up "reference (ms)" "after / ref"
for size in 100000 1000000; do
  name="BM_TemplateConstants/bytes:$size"
  b=$(median "$name" "$work/before")
  a=$(median "$name" "$work/after")
  r=$(median "BM_TemplateReference/bytes:$size" "$work/after")
  awk -v n="$name" -v b="$b" -v a="$a" -v r="$r" \
    'BEGIN { printf "%-40s %14.2f %14.2f %8.0fx %14.2f %12.2f\n", n, b, a, b / a, r, a / r }'
done
for name in BM_TemplateValuesNamingLater/its:1 BM_TemplateValuesNamingLater/its:2 BM_Md5Tokens; do
  b=$(median "$name" "$work/before")
  a=$(median "$name" "$work/after")
  awk -v n="$name" -v b="$b" -v a="$a" 'BEGIN { printf "%-40s %14.2f %14.2f %8.1fx\n", n, b, a, b / a }'
done
echo "each figure: the median of $rounds paired rounds (wall time of one iteration)"
