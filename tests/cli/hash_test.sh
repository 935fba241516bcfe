#!/usr/bin/env bash
# Runs quillmox-cli hash as a real process: reports against md5sum, sha1sum and a CRC-32 of
# Python's zlib, a directory and a missing file on standard error, the exit status.
# Usage: hash_test.sh PATH_TO_QUILLMOX_CLI
set -uo pipefail
cli=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

upper() { tr 'a-f' 'A-F'; }
crc32() { python3 -c 'import sys, zlib; print("%08X" % zlib.crc32(open(sys.argv[1], "rb").read()))' "$1"; }
report() {  # the expected five lines of a file
  local file=$1 date
  date=$(TZ=Asia/Shanghai LC_ALL=C python3 -c '
import os, sys, time
t = time.localtime(os.stat(sys.argv[1]).st_mtime)
print(time.strftime("%x" if (t.tm_hour, t.tm_min, t.tm_sec) == (0, 0, 0) else "%x %X", t))' "$file")
  printf '文件：%s\n日期：%s\nMD5：%s\nSHA1：%s\nCRC32：%s\n' "$file" "$date" \
    "$(md5sum "$file" | cut -d' ' -f1 | upper)" "$(sha1sum "$file" | cut -d' ' -f1 | upper)" "$(crc32 "$file")"
}

printf '0123456789' >"$work/ten bytes.bin"
touch -d '2018-12-17 13:20:00 +0800' "$work/ten bytes.bin"
: >"$work/empty"
touch -d '2018-12-17 00:00:00 +0800' "$work/empty"
head -c 20000000 /dev/urandom >"$work/large.bin"
mkdir "$work/folder"

# Three files: three reports with a blank line between them, exit 0.
TZ=Asia/Shanghai LC_ALL=C "$cli" hash "$work/ten bytes.bin" "$work/empty" "$work/large.bin" >"$work/out" 2>"$work/err"
rc=$?
{ report "$work/ten bytes.bin"; echo; report "$work/empty"; echo; report "$work/large.bin"; } >"$work/want"
[ "$rc" = 0 ] || fail "three files: exit $rc"
cmp -s "$work/out" "$work/want" || { fail "three files: reports differ"; diff "$work/want" "$work/out"; }
[ -s "$work/err" ] && fail "three files: standard error not empty"
grep -q '^日期：12/17/18 13:20:00$' "$work/out" || fail "the date line of the ten-byte file"
grep -q '^MD5：D41D8CD98F00B204E9800998ECF8427E$' "$work/out" || fail "the empty file's MD5"

# A directory and a missing file in between: named on standard error, the others go on, exit 1.
TZ=Asia/Shanghai LC_ALL=C "$cli" hash "$work/folder" "$work/ten bytes.bin" "$work/missing" "$work/empty" \
  >"$work/out" 2>"$work/err"
rc=$?
{ report "$work/ten bytes.bin"; echo; report "$work/empty"; } >"$work/want"
[ "$rc" = 1 ] || fail "directory: exit $rc (want 1)"
cmp -s "$work/out" "$work/want" || { fail "directory: reports differ"; diff "$work/want" "$work/out"; }
grep -qxF "quillmox-cli: hash: \"$work/folder\" 是目录, 无法 Hash。" "$work/err" || fail "directory: message on standard error"
grep -q "^quillmox-cli: hash: .*$work/missing" "$work/err" || fail "missing file: named on standard error"

# Many files in one call (hashed side by side): the same reports, in the same order, as each file
# hashed alone, with a directory and a missing file named in their places on standard error.
mkdir "$work/many"
for i in $(seq 60); do head -c $((i * 157)) /dev/urandom >"$work/many/$i.bin"; done
many=()
for i in $(seq 60); do
  many+=("$work/many/$i.bin")
  [ "$i" != 20 ] || many+=("$work/folder")
  [ "$i" != 40 ] || many+=("$work/missing")
done
many+=("$work/large.bin")
TZ=Asia/Shanghai LC_ALL=C "$cli" hash "${many[@]}" >"$work/out" 2>"$work/err"
rc=$?
: >"$work/want"
: >"$work/want-err"
for file in "${many[@]}"; do
  TZ=Asia/Shanghai LC_ALL=C "$cli" hash "$file" >"$work/one" 2>>"$work/want-err"
  [ -s "$work/one" ] || continue
  [ -s "$work/want" ] && echo >>"$work/want"
  cat "$work/one" >>"$work/want"
done
[ "$rc" = 1 ] || fail "many files: exit $rc (want 1)"
cmp -s "$work/out" "$work/want" || { fail "many files: reports differ from one file at a time"; diff "$work/want" "$work/out" | head; }
cmp -s "$work/err" "$work/want-err" || { fail "many files: standard error differs"; diff "$work/want-err" "$work/err"; }

# No file at all is a usage error.
"$cli" hash >/dev/null 2>&1
rc=$?
[ "$rc" = 2 ] || fail "no file: exit $rc (want 2)"

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all hash checks passed"
