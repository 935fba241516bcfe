#!/usr/bin/env bash
# What hostile input costs quillmox-cli, in wall time and peak resident memory (/usr/bin/time):
#   hash of a 1 GiB file in the page cache beside md5sum;
#   expand of '#rd<count>#';
#   stream mode on a gzip answer whose text is near the answer cap, and on an endless plain answer
#   (beside raw mode on the same).
# Cookie storing is measured by bench_cookies: curl takes at most 300 KB of headers per answer,
# which keeps the cookies of one answer to some 10,000.
# Usage: bench/hostile_compare.sh [BUILD_DIR]   (default build/dev; QUILLMOX_CLI=path measures
# another build of quillmox-cli, for example one made from an older commit)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/dev}
cli=${QUILLMOX_CLI:-$build/src/cli/quillmox-cli}
rd_count=${RD_COUNT:-100000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# "seconds peak-MiB" of one run of "$@"; the exit status is ignored.
measure() {
  /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>"$work/stderr" || true
  tail -n 1 "$work/time" | awk '{ printf "%.2f s, %.0f MiB", $1, $2 / 1024 }'
}

echo "== hash of a 1 GiB file (warm page cache)"
head -c 1073741824 /dev/urandom >"$work/1GiB.bin"
sync  # written back first, so that no contender shares the time with the write-back
cat "$work/1GiB.bin" >/dev/null
echo "quillmox-cli hash: $(measure "$cli" hash "$work/1GiB.bin")"
echo "md5sum:            $(measure md5sum "$work/1GiB.bin")"
rm -f "$work/1GiB.bin"

echo "== expand '#rd$rd_count#'"
echo "quillmox-cli expand: $(measure "$cli" --dir "$work" expand --params "#rd$rd_count#")"
echo "  standard error: $(head -c 300 "$work/stderr")"

coproc SERVER { python3 bench/hostile_server.py --file "$work/text.gz"; }
trap 'exec {SERVER[1]}>&-; rm -rf "$work"' EXIT
read -r port <&"${SERVER[0]}"
url="http://127.0.0.1:$port"

echo "== stream mode, gzip answer"
# Base64 lines hold no NUL, so the whole inflated text is kept: about 945 MiB of text under the
# 1 GiB answer cap.
head -c 734003200 /dev/urandom | base64 | gzip -1 >"$work/text.gz"
echo "gzip answer $(($(stat -c %s "$work/text.gz") / 1048576)) MiB, text $((734003200 / 3 * 4 / 1048576)) MiB and more for line ends"
echo "quillmox-cli send --mode stream: $(measure "$cli" --dir "$work" send --url "$url/file" --mode stream)"
rm -f "$work/text.gz"

echo "== endless plain answer"
echo "quillmox-cli send --mode stream: $(measure "$cli" --dir "$work" send --url "$url/endless" --mode stream)"
echo "quillmox-cli send --mode raw:    $(measure "$cli" --dir "$work" send --url "$url/endless" --mode raw)"
