#!/usr/bin/env bash
# The whole report of a dropped file (quillmox-cli hash: MD5, SHA-1 and CRC-32 in one pass of
# ordinary reads into reused buffers, the three digests on their own threads) against md5sum alone
# on the same 1 GiB file, and against md5sum, sha1sum and cksum run one after another. Best of three
# each, warm page cache.
# Usage: bench/filehash_compare.sh [BUILD_DIR]   (default build/dev)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/dev}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

. bench/timing.sh
three_tools() { md5sum "$1" && sha1sum "$1" && cksum "$1"; }

echo "== Report of a 1 GiB file (MD5, SHA-1, CRC-32)"
file="$work/1GiB.bin"
head -c 1073741824 /dev/urandom >"$file"
sync  # written back to disk first, so that no contender shares the time with the write-back
cat "$file" >/dev/null  # into the page cache for every contender
ours_md5=$("$build/src/cli/quillmox-cli" hash "$file" | sed -n 's/^MD5：//p')
[ "$ours_md5" = "$(md5sum "$file" | cut -d' ' -f1 | tr a-f A-F)" ] || { echo "MD5 differs"; exit 1; }
t_ours=$(best_of_three "$build/src/cli/quillmox-cli" hash "$file")
t_md5sum=$(best_of_three md5sum "$file")
t_three=$(best_of_three three_tools "$file")
printf 'quillmox-cli hash %.3f s, md5sum %.3f s, ratio %.2f (goal <= 1.00)\n' "$t_ours" "$t_md5sum" "$(calc "$t_ours / $t_md5sum")"
printf 'md5sum; sha1sum; cksum %.3f s, ratio %.2f\n' "$t_three" "$(calc "$t_ours / $t_three")"
