#!/usr/bin/env bash
# SENDS HTTPS sends (default 200), each on a new connection with a full handshake, to a local
# `openssl s_server -www` whose certificate comes from a CA of the script's own: through
# `quillmox-cli send --repeat SENDS`, through bench_https_client (plain OpenSSL that loads the trust
# store once for all its connections) and through curl run SENDS times. RUNS alternating runs
# (default 5); prints each run and the medians.
#
# The CA is trusted the way the system trusts one: the script runs in a mount namespace of its own
# (unshare; as root, or as a user through a user namespace), where a copy of /etc/ssl/certs with the
# CA added (to the bundle, and as a hashed link) is mounted over /etc/ssl/certs. Nothing outside the
# script's processes sees it.
#
# Usage: bench/https_compare.sh [BUILD_DIR] [SENDS] [RUNS]   (default build/dev 200 5)
# BEFORE_CLI=PATH adds another quillmox-cli (an earlier build) to each run, for before/after figures.
set -euo pipefail
if [ "${QUILLMOX_BENCH_NAMESPACE:-}" != 1 ]; then
  isolate=(unshare --mount --propagation private)
  [ "$(id -u)" = 0 ] || isolate=(unshare --map-root-user --mount --propagation private)
  exec env QUILLMOX_BENCH_NAMESPACE=1 "${isolate[@]}" "$0" "$@"
fi
cd "$(dirname "$0")/.."
build=${1:-build/dev}
sends=${2:-200}
runs=${3:-5}
cli=$build/src/cli/quillmox-cli
client=$build/bench/bench_https_client
before=${BEFORE_CLI:-}
bundle=/etc/ssl/certs/ca-certificates.crt
work=$(mktemp -d)
server=
trap '[ -z "$server" ] || kill "$server" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT

# The CA, the server's certificate and the system's store with the CA added (bench_ca.sh).
source bench/bench_ca.sh
bench_trusted_ca "$work"

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
openssl s_server -quiet -www -accept "127.0.0.1:$port" -cert "$work/server.pem" -key "$work/server.key" \
  </dev/null >/dev/null 2>&1 &
server=$!
url="https://127.0.0.1:$port/"
for _ in $(seq 100); do curl -s -o /dev/null "$url" && break; sleep 0.05; done
mkdir "$work/dir"

now() { date +%s%N; }
ms_of() {  # ms_of COMMAND...: runs it, fails the script when it fails, prints its wall time in ms
  local start end
  start=$(now)
  "$@" >/dev/null || { echo "failed: $*" >&2; exit 1; }
  end=$(now)
  echo $(((end - start) / 1000000))
}
ours() { "$1" send --dir "$work/dir" --url "$url" --repeat "$sends"; }
curl_loop() { for _ in $(seq "$sends"); do curl -s -f -o /dev/null "$url" || return 1; done; }

: >"$work/runs"
for run in $(seq "$runs"); do
  line="run $run: quillmox-cli $(ms_of ours "$cli") ms"
  [ -z "$before" ] || line+=", before $(ms_of ours "$before") ms"
  line+=", C client $(ms_of "$client" 127.0.0.1 "$port" "$sends" "$bundle" /etc/ssl/certs) ms"
  line+=", curl $(ms_of curl_loop) ms"
  echo "$line" | tee -a "$work/runs"
done
median() {  # median NAME: the median of the figures named so in the runs
  sed -n "s/.*$1 \([0-9]*\) ms.*/\1/p" "$work/runs" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
ours_ms=$(median quillmox-cli) client_ms=$(median "C client") curl_ms=$(median curl)
echo "medians of $runs runs, $sends sends each:"
awk -v a="$ours_ms" -v c="$client_ms" -v d="$curl_ms" 'BEGIN {
  printf "  quillmox-cli %d ms, C client %d ms, curl %d ms; quillmox-cli/C client %.2f (goal <= 1.3), quillmox-cli/curl %.2f\n", a, c, d, a / c, a / d
}'
if [ -n "$before" ]; then
  before_ms=$(median before)
  awk -v a="$before_ms" -v c="$client_ms" -v o="$ours_ms" 'BEGIN {
    printf "  before %d ms, before/C client %.2f; before/quillmox-cli %.2f\n", a, a / c, a / o
  }'
fi
