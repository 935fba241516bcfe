#!/usr/bin/env bash
# 2,000 sequential sends of 'id=#xhs1##xhe2000#' against a loopback server that closes every
# connection, in one run: through quillmox-cli, through curl sending the same 2,000 requests, and
# through the window (bench_window_run, offscreen, the log pane filling).
# Usage: bench/request_compare.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build/dev}
here=$(cd "$(dirname "$0")" && pwd)
coproc SERVER { exec python3 "$here/close_server.py" --seconds 300; }
server=$SERVER_PID
# The server ends as soon as its standard input closes; the script waits for that, so the server
# never outlives it.
trap 'exec {SERVER[1]}>&-; wait "$server" || true' EXIT
read -r port <&"${SERVER[0]}"
url="http://127.0.0.1:$port/?"
now() { date +%s.%N; }
for round in 1 2 3; do
  t0=$(now)
  "$build/src/cli/quillmox-cli" send --url "$url" --params 'id=#xhs1##xhe2000#' >/dev/null
  t1=$(now)
  curl -s -o /dev/null "http://127.0.0.1:$port/?id=[1-2000]"
  t2=$(now)
  window=$(QT_QPA_PLATFORM=offscreen "$build/bench/bench_window_run" loop "$port" 2000 2>/dev/null)
  window_s=$(sed 's/.*sends: \([0-9.]*\) s.*/\1/' <<<"$window")
  stall=$(sed 's/.*stall \([0-9]*\) ms.*/\1/' <<<"$window")
  awk -v a="$t0" -v b="$t1" -v c="$t2" -v w="$window_s" -v s="$stall" -v r="$round" 'BEGIN {
    printf "round %d: quillmox-cli %.3f s, curl %.3f s (cli/curl %.2f); window %.3f s (window/cli %.2f), longest event-loop stall %d ms\n",
      r, b - a, c - b, (b - a) / (c - b), w, w / (b - a), s
  }'
done
