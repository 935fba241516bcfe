#!/usr/bin/env bash
# Measures the core against standard tools in one run and prints the figures of bench/README.md:
#   MD5FileHex on a 1 GiB file against md5sum (time ratio, best of three each, warm page cache);
#   AES-128-CBC over 64 MiB against OpenSSL with AES-NI off (the reference), and with SSSE3 off too
#   (its table code), throughput ratios for encryption and decryption;
#   the codecs at 8, 64 and 128 MiB (time ratios; linear growth is about 8 and 2);
#   the whole drop report of a 1 GiB file, through bench/filehash_compare.sh.
# Usage: bench/compare.sh [BUILD_DIR]   (default build/dev; build it with the dev preset first)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/dev}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

. bench/timing.sh

echo "== MD5 of a 1 GiB file"
head -c 1073741824 /dev/urandom >"$work/1GiB.bin"
cat "$work/1GiB.bin" >/dev/null  # into the page cache for both
ours=$("$build/bench/bench_md5file" "$work/1GiB.bin" | cut -d' ' -f1)
theirs=$(md5sum "$work/1GiB.bin" | cut -d' ' -f1)
[ "${ours,,}" = "$theirs" ] || { echo "digests differ: $ours $theirs"; exit 1; }
t_ours=$(best_of_three "$build/bench/bench_md5file" "$work/1GiB.bin")
t_md5sum=$(best_of_three md5sum "$work/1GiB.bin")
printf 'MD5FileHex %.3f s, md5sum %.3f s, ratio %.2f (goal <= 1.00)\n' "$t_ours" "$t_md5sum" "$(calc "$t_ours / $t_md5sum")"
rm -f "$work/1GiB.bin"

echo "== AES-128-CBC, 64 MiB"
"$build/bench/bench_crypto" --benchmark_filter=Aes --benchmark_format=csv 2>/dev/null >"$work/aes.csv"
ours_enc=$(awk -F, '/BM_Aes128CbcEncrypt/ {print $6}' "$work/aes.csv")
ours_dec=$(awk -F, '/BM_Aes128CbcDecrypt/ {print $6}' "$work/aes.csv")
openssl_speed() {  # bytes per second of OpenSSL's AES-128-CBC on 16 KiB blocks, capability mask $mask
  OPENSSL_ia32cap="$mask" openssl speed -evp aes-128-cbc -bytes 16384 -seconds 3 "$@" 2>/dev/null |
    awk '/^(AES-128-CBC|aes-128-cbc)/ {v=$2; sub(/k$/, "", v); print v * 1000}'
}
# AES-NI off; OpenSSL then takes its SSSE3 vector path (vpaes, and bit-sliced bsaes for decryption).
mask="~0x200000200000000"
ssl_enc=$(openssl_speed)
ssl_dec=$(openssl_speed -decrypt)
printf 'encrypt: ours %.1f MB/s, openssl %.1f MB/s, ratio %.2f (goal >= 0.60)\n' \
  "$(calc "$ours_enc / 1000000")" "$(calc "$ssl_enc / 1000000")" "$(calc "$ours_enc / $ssl_enc")"
printf 'decrypt: ours %.1f MB/s, openssl %.1f MB/s, ratio %.2f (goal >= 0.60)\n' \
  "$(calc "$ours_dec / 1000000")" "$(calc "$ssl_dec / 1000000")" "$(calc "$ours_dec / $ssl_dec")"

# SSSE3 off as well: OpenSSL's own scalar table code, the same kind of implementation as ours.
mask="~0x200020200000000"
tab_enc=$(openssl_speed)
tab_dec=$(openssl_speed -decrypt)
printf 'scalar tables (SSSE3 off too): openssl encrypt %.1f MB/s (ratio %.2f), decrypt %.1f MB/s (ratio %.2f)\n' \
  "$(calc "$tab_enc / 1000000")" "$(calc "$ours_enc / $tab_enc")" "$(calc "$tab_dec / 1000000")" "$(calc "$ours_dec / $tab_dec")"

echo "== Codecs, 64 MiB against 8 MiB"
"$build/bench/bench_codecs" --benchmark_format=csv 2>/dev/null >"$work/codecs.csv"
awk -F, 'NR > 1 {
  gsub(/"/, "", $1); split($1, name, "/");
  if (name[2] == 8388608) small[name[1]] = $3; else if (name[2] == 67108864) large[name[1]] = $3; else huge[name[1]] = $3
  order[name[1]] = NR
}
END {
  for (n in order) printf "%-24s 8 MiB %8.1f ms, 64 MiB %8.1f ms (ratio %.2f, linear: about 8), 128 MiB %8.1f ms (ratio to 64 MiB %.2f, linear: 2)\n", n, small[n], large[n], large[n] / small[n], huge[n], huge[n] / large[n]
}' "$work/codecs.csv" | sort

"$(dirname "$0")/filehash_compare.sh" "$build"
