#!/usr/bin/env bash
# One send per process, as scripts call the program: `quillmox-cli send --url URL` started PROCESSES
# times in a row (default 50) against `curl -s -o /dev/null URL` as often, to the same loopback server
# (bench/close_server.py, one short answer per connection). RUNS alternating runs (default 5); prints
# each run's time per process and the medians.
# Usage: bench/send_process_compare.sh [BUILD_DIR] [PROCESSES] [RUNS]   (default build/dev 50 5)
# BEFORE_CLI=PATH adds another quillmox-cli (an earlier build) to each run, for before/after figures.
set -euo pipefail
build=${1:-build/dev}
processes=${2:-50}
runs=${3:-5}
here=$(cd "$(dirname "$0")" && pwd)
cli=$build/src/cli/quillmox-cli
before=${BEFORE_CLI:-}
work=$(mktemp -d)
coproc SERVER { exec python3 "$here/close_server.py" --seconds 600; }
server=$SERVER_PID
# The server ends as soon as its standard input closes.
trap 'exec {SERVER[1]}>&-; wait "$server" || true; rm -rf "$work"' EXIT
read -r port <&"${SERVER[0]}"
url="http://127.0.0.1:$port/"

ours() { for _ in $(seq "$processes"); do "$1" send --dir "$work" --url "$url" >/dev/null || return 1; done; }
curl_each() { for _ in $(seq "$processes"); do curl -s -f -o /dev/null "$url" || return 1; done; }
per_process() {  # per_process COMMAND...: the wall time of the command over PROCESSES, in ms
  local start end
  start=$(date +%s%N)
  "$@" || { echo "failed: $*" >&2; exit 1; }
  end=$(date +%s%N)
  awk -v t=$((end - start)) -v n="$processes" 'BEGIN { printf "%.2f", t / n / 1e6 }'
}
: >"$work/runs"
for run in $(seq "$runs"); do
  line="run $run: quillmox-cli $(per_process ours "$cli") ms"
  [ -z "$before" ] || line+=", before $(per_process ours "$before") ms"
  line+=", curl $(per_process curl_each) ms"
  echo "$line" | tee -a "$work/runs"
done
median() { sed -n "s/.*$1 \([0-9.]*\) ms.*/\1/p" "$work/runs" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ours_ms=$(median quillmox-cli) curl_ms=$(median curl)
awk -v a="$ours_ms" -v c="$curl_ms" -v n="$runs" 'BEGIN {
  printf "medians of %d runs, per process: quillmox-cli %.2f ms, curl %.2f ms, ratio %.2f (goal <= 1.5)\n", n, a, c, a / c
}'
if [ -n "$before" ]; then
  awk -v b="$(median before)" -v c="$curl_ms" 'BEGIN { printf "  before %.2f ms, ratio %.2f\n", b, b / c }'
fi
