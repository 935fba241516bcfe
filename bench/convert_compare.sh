#!/usr/bin/env bash
# quillmox-cli convert against the standard tools on 64 MiB and 256 MiB of random bytes, wall time and
# peak resident memory (/usr/bin/time -v), in paired rounds: each round runs the tool, the build
# before (when BEFORE_CLI names one) and this build one after another, and the medians are printed.
#   base64-encode --bytes  against base64 -w0
#   base64-decode --bytes  against base64 -d
#   md5 --bytes            against md5sum
#   url-encode --bytes     against a Python one-liner of the same output
#   aes-encrypt --bytes    against openssl enc -aes-128-cbc -a -A with the same key and IV
#   aes-decrypt --bytes    against openssl enc -d of the same
#   both AES cases again against OpenSSL with AES-NI off
# Every output is first checked against the tool's.
# Usage: bench/convert_compare.sh [BUILD_DIR]   (default build/dev; ROUNDS=5, SIZES="64 256" in MiB,
# BEFORE_CLI=path to another build of quillmox-cli)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/dev}
cli=$build/src/cli/quillmox-cli
before=${BEFORE_CLI:-}
rounds=${ROUNDS:-5}
sizes=${SIZES:-64 256}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

key_hex=$(printf 7e1c9a4f2b8d6053 | od -An -tx1 | tr -d ' \n')  # the default key and IV texts
url_encode='import sys, binascii
d = sys.stdin.buffer.read(); h = binascii.hexlify(d).upper(); o = bytearray(3 * len(d))
o[0::3] = b"%" * len(d); o[1::3] = h[0::2]; o[2::3] = h[1::2]; sys.stdout.buffer.write(o)'

# Each case: its name, its input file's suffix, the tool's command, the codec and its options.
cases=(
  "base64-encode|bin|base64 -w0|base64-encode --bytes"
  "base64-decode|b64|base64 -d|base64-decode --bytes"
  "md5|bin|md5sum|md5 --bytes"
  "url-encode|bin|python3 -c \"\$url_encode\"|url-encode --bytes"
  "aes-encrypt|bin|openssl enc -aes-128-cbc -K $key_hex -iv $key_hex -a -A|aes-encrypt --bytes"
  "aes-decrypt|aes|openssl enc -d -aes-128-cbc -K $key_hex -iv $key_hex -a -A|aes-decrypt --bytes"
  # The same without AES-NI: OpenSSL's vector-permutation code against the cipher's tables.
  "aes-enc-no-ni|bin|env OPENSSL_ia32cap=~0x200000200000000 openssl enc -aes-128-cbc -K $key_hex -iv $key_hex -a -A|aes-encrypt --bytes"
  "aes-dec-no-ni|aes|env OPENSSL_ia32cap=~0x200000200000000 openssl enc -d -aes-128-cbc -K $key_hex -iv $key_hex -a -A|aes-decrypt --bytes"
)

# "seconds KiB" of one run of the command line in $1, reading $2, output thrown away. The time is
# taken around /usr/bin/time (its own figure has hundredths only); the peak memory is its figure.
measure() {
  local command
  eval "command=($1)"  # run as it is, not through a shell, whose memory would count
  local start=$EPOCHREALTIME
  /usr/bin/time -v -o "$work/time" "${command[@]}" <"$2" >/dev/null 2>"$work/stderr" || {
    echo "failed: $1" >&2
    cat "$work/stderr" >&2
    exit 1
  }
  local end=$EPOCHREALTIME
  awk -F': ' -v s="$start" -v e="$end" '/Maximum resident set size/ { k = $2 } END { printf "%.4f %d\n", e - s, k }' \
    "$work/time"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

# Median seconds and MiB of a file of runs, or "-".
summary() {
  [ -s "$1" ] || {
    echo "-"
    return
  }
  printf '%.3f s, %.1f MiB' "$(cut -d' ' -f1 "$1" | median)" "$(cut -d' ' -f2 "$1" | median | awk '{ print $1 / 1024 }')"
}

for size in $sizes; do
  input=$work/input
  head -c $((size * 1048576)) /dev/urandom >"$input.bin"
  base64 -w0 "$input.bin" >"$input.b64"
  openssl enc -aes-128-cbc -K "$key_hex" -iv "$key_hex" -a -A -in "$input.bin" -out "$input.aes"
  cat "$input".* >/dev/null  # into the page cache
  echo "== $size MiB (load average $(cut -d' ' -f1-3 /proc/loadavg))"
  printf '%-14s %-22s %-22s %-22s %s\n' case "tool: s, MiB" "before: s, MiB" "after: s, MiB" "after/tool, after/before (time)"
  for entry in "${cases[@]}"; do
    IFS='|' read -r name suffix tool codec <<<"$entry"
    # Sameness first: md5sum adds "  -" and a line break, which the codec leaves out.
    eval "command=($tool)"
    "${command[@]}" <"$input.$suffix" | sed 's/  -$//' >"$work/want"
    [ "$name" = md5 ] && truncate -s 32 "$work/want"
    "$cli" convert $codec <"$input.$suffix" >"$work/got"
    cmp -s "$work/got" "$work/want" || { echo "$name: output differs from the tool's" >&2; exit 1; }
    : >"$work/tool" && : >"$work/before" && : >"$work/after"
    for ((r = 0; r < rounds; r++)); do
      measure "$tool" "$input.$suffix" >>"$work/tool"
      [ -n "$before" ] && measure "$before convert $codec" "$input.$suffix" >>"$work/before"
      measure "$cli convert $codec" "$input.$suffix" >>"$work/after"
    done
    t_tool=$(cut -d' ' -f1 "$work/tool" | median)
    t_after=$(cut -d' ' -f1 "$work/after" | median)
    ratios=$(awk -v a="$t_after" -v t="$t_tool" 'BEGIN { printf "%.2f", a / t }')
    if [ -s "$work/before" ]; then
      t_before=$(cut -d' ' -f1 "$work/before" | median)
      ratios="$ratios, $(awk -v a="$t_after" -v b="$t_before" 'BEGIN { printf "%.2f", a / b }')"
    fi
    printf '%-14s %-22s %-22s %-22s %s\n' "$name" "$(summary "$work/tool")" "$(summary "$work/before")" \
      "$(summary "$work/after")" "$ratios"
  done
  rm -f "$input".*
done
