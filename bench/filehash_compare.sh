#!/usr/bin/env bash
# The whole report of a dropped file (quillmox-cli hash: MD5, SHA-1 and CRC-32 in one pass of
# ordinary reads into reused buffers, the three digests on their own threads) against md5sum alone
# on the same 1 GiB file, and against md5sum, sha1sum and cksum run one after another. Best of three
# each, warm page cache. Then many small files in one call: `quillmox-cli hash F1 ... F10000` against
# `md5sum F1 ... F10000` on 10,000 files of 4 KiB, RUNS alternating runs (default 5) and their medians.
# Usage: bench/filehash_compare.sh [BUILD_DIR] [RUNS]   (default build/dev 5)
# BEFORE_CLI=PATH adds another quillmox-cli (an earlier build) to the small files' runs; SMALL_ONLY=1
# leaves out the 1 GiB file.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/dev}
runs=${2:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

. bench/timing.sh
three_tools() { md5sum "$1" && sha1sum "$1" && cksum "$1"; }

if [ -z "${SMALL_ONLY:-}" ]; then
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
fi

echo "== Reports of 10,000 files of 4 KiB in one call"
mkdir "$work/small"
python3 - "$work/small" <<'PY'
import os, sys
for i in range(10000):
    with open(os.path.join(sys.argv[1], "f%05d.bin" % i), "wb") as f:
        f.write(os.urandom(4096))
PY
small=("$work"/small/f*.bin)
cat "${small[@]}" >/dev/null
cli=$build/src/cli/quillmox-cli
[ "$("$cli" hash "${small[@]}" | sed -n 's/^MD5：//p' | tr A-F a-f)" = "$(md5sum "${small[@]}" | cut -d' ' -f1)" ] \
  || { echo "MD5 of the small files differs"; exit 1; }
ms_of() { local start end; start=$(date +%s%N); "$@" >/dev/null; end=$(date +%s%N); echo $(((end - start) / 1000000)); }
: >"$work/runs"
for run in $(seq "$runs"); do
  line="run $run: quillmox-cli $(ms_of "$cli" hash "${small[@]}") ms"
  [ -z "${BEFORE_CLI:-}" ] || line+=", before $(ms_of "$BEFORE_CLI" hash "${small[@]}") ms"
  line+=", md5sum $(ms_of md5sum "${small[@]}") ms"
  echo "$line" | tee -a "$work/runs"
done
median() { sed -n "s/.*$1 \([0-9]*\) ms.*/\1/p" "$work/runs" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ours_ms=$(median quillmox-cli) md5_ms=$(median md5sum)
awk -v a="$ours_ms" -v b="$md5_ms" 'BEGIN { printf "medians: quillmox-cli hash %d ms, md5sum %d ms, ratio %.2f (goal <= 1.2)\n", a, b, a / b }'
if [ -n "${BEFORE_CLI:-}" ]; then
  before_ms=$(median before)
  awk -v a="$before_ms" -v b="$md5_ms" 'BEGIN { printf "  before %d ms, ratio %.2f\n", a, a / b }'
fi
