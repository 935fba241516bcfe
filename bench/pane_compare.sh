#!/usr/bin/env bash
# The result panes under huge texts: the text pane beside the QPlainTextEdit pane it replaced, in one
# run, each case in a process of its own (offscreen). A case of the old pane that does not finish
# within the limit is stopped and reported as such.
# Usage: bench/pane_compare.sh [BUILD_DIR] [LIMIT_SECONDS]
set -uo pipefail
build=${1:-build/dev}
limit=${2:-150}
bench="$build/bench/bench_text_pane"
export QT_QPA_PLATFORM=offscreen LANG=C.UTF-8
run() {  # prints the case's figures, or that it was stopped
  local out status
  out=$(timeout "$limit" "$bench" "$@" 2>/dev/null)
  status=$?
  if [ "$status" = 124 ]; then echo "$* : stopped after $limit s (did not finish)"; else echo "$out"; fi
}
for kind in lines100 base64_20 single40; do
  run append new "$kind"
  run append old "$kind"
done
for size in 0.25 0.5 40; do
  for codec in base64 url; do
    run convert new "$size" "$codec"
    run convert old "$size" "$codec"
  done
done
run paste new 5
run paste old 5
run type new
run type old
run find 100
