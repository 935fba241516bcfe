#!/usr/bin/env bash
# 2,000 sequential sends of 'id=#xhs1##xhe2000#' through quillmox-cli against a loopback server that
# closes every connection, beside curl sending the same 2,000 requests, in one run.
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
  awk -v a="$t0" -v b="$t1" -v c="$t2" -v r="$round" \
    'BEGIN { printf "round %d: quillmox-cli %.3f s, curl %.3f s, ratio %.2f\n", r, b - a, c - b, (b - a) / (c - b) }'
done
