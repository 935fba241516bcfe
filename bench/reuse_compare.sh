#!/usr/bin/env bash
# Connection reuse beside curl's own: SENDS sequential GETs over http (default 2,000) and HTTPS_SENDS
# over https (default 200) to a loopback server that keeps every connection open
# (bench/keepalive_server.py), each pair timed with farm-bench (the two commands in turn, RUNS runs
# each, min/median/max and the ratio pair by pair):
#   before  quillmox-cli send --repeat N                        a fresh connection for every send
#   after   quillmox-cli send --repeat N --reuse-connections    one connection for the run
#   curl    one curl invocation with the same URL N times       curl's reuse of its connection
#
# What makes the comparison fair: the same server and URL for all three; one process for the N
# sends on each side (start-up counted in both); both sequential, one request at a time (curl
# without --parallel); curl sends the program's own request headers (taken from --print-curl, so
# they stay in step), so the requests are the same bytes but the target; both write everything to
# /dev/null. Over https both verify the server against the system's store, into which the
# script's CA goes for its own processes only (a mount namespace, as in bench/https_compare.sh).
# The program writes a log of five lines per send where curl writes the body: its cost is in the
# figures.
#
# Usage: bench/reuse_compare.sh [BUILD_DIR] [RUNS] [SENDS] [HTTPS_SENDS]   (default build/dev 5 2000 200)
set -euo pipefail
if [ "${QUILLMOX_BENCH_NAMESPACE:-}" != 1 ]; then
  isolate=(unshare --mount --propagation private)
  [ "$(id -u)" = 0 ] || isolate=(unshare --map-root-user --mount --propagation private)
  exec env QUILLMOX_BENCH_NAMESPACE=1 "${isolate[@]}" "$0" "$@"
fi
cd "$(dirname "$0")/.."
build=${1:-build/dev}
runs=${2:-5}
sends=${3:-2000}
https_sends=${4:-200}
cli=$(realpath "$build/src/cli/quillmox-cli")
unset http_proxy https_proxy HTTPS_PROXY no_proxy NO_PROXY
work=$(mktemp -d)
servers=()
trap 'for fd in "${servers[@]}"; do exec {fd}>&-; done; wait 2>/dev/null; rm -rf "$work"' EXIT

# The CA, the server's certificate and the system's store with the CA added (bench_ca.sh).
source bench/bench_ca.sh
bench_trusted_ca "$work"

# start_server VARIABLE [ARGS...]: a keep-alive server that ends when the script closes its standard
# input; its port into VARIABLE.
start_server() {
  local -n port_of=$1
  shift
  local pipe="$work/server-$1"
  mkfifo "$pipe.in" "$pipe.out"
  python3 bench/keepalive_server.py --seconds 3600 "${@:2}" <"$pipe.in" >"$pipe.out" &
  local to from
  exec {to}>"$pipe.in" {from}<"$pipe.out"
  servers+=("$to")
  read -r port_of <&"$from"
}
start_server http_port plain
start_server https_port tls --cert "$work/server.pem" --key "$work/server.key"
mkdir "$work/dir"

# compare NAME URL N: before and after, each against curl.
compare() {
  local name=$1 url=$2 count=$3
  # curl's configuration: the program's header lines, then the URL N times, each into /dev/null.
  local config="$work/$name.curl"
  "$cli" send --dir "$work/dir" --url "$url" --print-curl | sed -n "s/^  -H '\(.*\)' \\\\$/header = \"\1\"/p" >"$config"
  [ "$url" = "${url#https}" ] || echo 'http1.1' >>"$config"
  for _ in $(seq "$count"); do printf 'url = "%s"\noutput = "/dev/null"\n' "$url"; done >>"$config"
  "$cli" send --dir "$work/dir" --url "$url" --repeat 3 --reuse-connections >/dev/null ||
    { echo "quillmox-cli cannot send to $url" >&2; exit 1; }
  curl -s -f -K "$config" >/dev/null || { echo "curl cannot send to $url" >&2; exit 1; }
  local ours="exec $cli send --dir $work/dir --url $url --repeat $count"
  local theirs="sh -c 'exec curl -s -f -K $config >/dev/null'"
  echo "== $name, $count sends: before (a connection per send) against curl"
  farm-bench -n "$runs" --timeout 600 --vs "$theirs" -- sh -c "$ours >/dev/null"
  echo "== $name, $count sends: after (--reuse-connections) against curl"
  farm-bench -n "$runs" --timeout 600 --vs "$theirs" -- sh -c "$ours --reuse-connections >/dev/null"
}
compare http "http://127.0.0.1:$http_port/" "$sends"
compare https "https://127.0.0.1:$https_port/" "$https_sends"
