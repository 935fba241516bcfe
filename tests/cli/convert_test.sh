#!/usr/bin/env bash
# Runs quillmox-cli convert as a real process and checks its output bytes, standard error and exit
# status. Usage: convert_test.sh PATH_TO_QUILLMOX_CLI
set -uo pipefail
cli=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

hex() { od -An -tx1 -v | tr -d ' \n'; }

# expect NAME EXPECTED_STATUS EXPECTED_STDOUT_HEX INPUT_PRINTF ARGS...
expect() {
  local name=$1 status=$2 want=$3 input=$4
  shift 4
  local got rc
  printf "$input" | "$cli" "$@" >"$work/out" 2>"$work/err"
  rc=$?
  got=$(hex <"$work/out")
  if [ "$rc" != "$status" ] || [ "$got" != "$want" ]; then
    echo "FAIL $name: status $rc (want $status), output $got (want $want)"
    sed 's/^/  stderr: /' "$work/err"
    failures=$((failures + 1))
  fi
}

# expect_error NAME EXPECTED_STATUS STDERR_TEXT INPUT_PRINTF ARGS...
expect_error() {
  local name=$1 status=$2 text=$3 input=$4
  shift 4
  expect "$name" "$status" "" "$input" "$@"
  if ! grep -qF -- "$text" "$work/err"; then
    echo "FAIL $name: standard error lacks '$text'"
    sed 's/^/  stderr: /' "$work/err"
    failures=$((failures + 1))
  fi
}

asc() { printf '%s' "$1" | hex; }

# Text mode: UTF-8 in, GBK through the codec, GBK out read back as UTF-8.
expect url-encode-form 0 "$(asc 'a+b(1)%2Dx')" 'a b(1)-x' convert url-encode-form
expect url-encode-gbk 0 "$(asc '%D6%D0')" '中' convert url-encode
expect url-encode-keeps-newline 0 "$(asc '%61%0A')" 'a\n' convert url-encode
expect url-decode-to-gbk 0 "e4b8ad" '%%D6%%D0' convert url-decode
expect unicode-decode 0 "e4b8ade69687" '\\u4e2d\\u6587' convert unicode-decode
expect charref-decode 0 "e4b8ade69687" '&#20013;&#x6587;' convert charref-decode
expect html-unescape 0 "$(asc '<b>')" '  &amp;lt;b&amp;gt;  ' convert html-unescape
expect base64-encode-no-newline-added 0 "$(asc 'YQo=')" 'a\n' convert base64-encode
expect base64-decode 0 "$(asc 'abc')" 'YWJj' convert base64-decode
expect md5-of-gbk-bytes 0 "$(asc 'bcce109775e8e1972e9f5fcda3e12895')" '中文' convert md5
expect md5-rfc1321 0 "$(asc '900150983cd24fb0d6963f7d28e17f72')" 'abc' convert md5
expect gbk-lacks-becomes-question-mark 0 "$(asc '%3F')" '\xe0\xb8\xbf' convert url-encode
expect empty-input 0 "" '' convert base64-encode

# Raw bytes.
expect bytes-base64 0 "$(asc 'AP8KYQ==')" '\x00\xff\na' convert base64-encode --bytes
expect bytes-base64-decode 0 "00ff0a61" 'AP8KYQ==' convert --bytes base64-decode
expect bytes-utf8-to-ansi 0 "d6d0" '\xe4\xb8\xad' convert utf8-to-ansi --bytes
expect bytes-ansi-to-utf8 0 "e4b8ad" '\xd6\xd0' convert ansi-to-utf8 --bytes
expect bytes-utf8-to-ansi-malformed 0 "" '\xd6\xd0' convert utf8-to-ansi --bytes

# AES with the settings' defaults and with options.
expect aes-encrypt-default 0 "$(asc '4gfOYn7s5r2mGWQkbVWKoQ==')" 'hello' convert aes-encrypt
expect aes-decrypt-default 0 "$(asc 'hello')" '4gfOYn7s5r2mGWQkbVWKoQ==' convert aes-decrypt
expect aes-encrypt-hex-192 0 "$(asc '1071B7E54ED5BC984489EAB50FBD51A8')" '中文' convert aes-encrypt --bits 192 --encoding hex
expect aes-decrypt-lower-hex 0 "e4b8ade69687" '1071b7e54ed5bc984489eab50fbd51a8' convert aes-decrypt --bits=192 --encoding=hex
expect aes-encrypt-256-short-key 0 "$(asc '76D120C987B8C09FE10DA82713D69454DF534C63D09578B71C3AB2F46EE5E507')" \
  '0123456789abcdef' convert aes-encrypt --bits 256 --encoding hex --key abcde
printf 'abcde\n' >"$work/key"
expect aes-key-file 0 "$(asc '76D120C987B8C09FE10DA82713D69454DF534C63D09578B71C3AB2F46EE5E507')" \
  '0123456789abcdef' convert aes-encrypt --bits 256 --encoding hex --key-file "$work/key"
expect aes-empty-decrypt 0 "" '' convert aes-decrypt

# Round trips through two processes.
plain='行 1\r\n\tline two € ~!'
cipher=$(printf "$plain" | "$cli" convert aes-encrypt --key 'k密钥' --iv '0123456789abcdefXX' --bits 256)
expect aes-round-trip 0 "$(printf "$plain" | hex)" "$cipher" convert aes-decrypt --key 'k密钥' --iv '0123456789abcdef' --bits 256
encoded=$(printf "$plain" | "$cli" convert url-encode-form)
expect url-round-trip 0 "$(printf "$plain" | hex)" "${encoded//%/%%}" convert url-decode

# Codec errors: message on standard error, status 1, no output.
expect_error url-decode-bad-hex 1 'Invalid hex digit in URL' '%%4g' convert url-decode
expect_error aes-empty-key 1 '错误：AES的密钥设置不能为空！' 'x' convert aes-encrypt --key ''
expect_error aes-short-iv 1 '错误：AES的初始向量长度至少16字节！' 'x' convert aes-decrypt --iv 0123456789abcde
expect_error aes-key-checked-first 1 '错误：AES的密钥设置不能为空！' 'x' convert aes-decrypt --key '' --iv short
expect_error aes-bad-length 1 'Invalid buffer size for decryption' '000102030405060708090a0b0c0d0e' convert aes-decrypt --encoding hex
expect_error aes-bad-hex 1 "'0xzz' is not a valid integer value" 'zz' convert aes-decrypt --encoding hex
expect_error not-utf8 1 'not UTF-8' '\xd6\xd0' convert url-encode

# Large inputs, read 256 KiB at a time and written once 1 MiB of output is ready: the same bytes as the
# standard tools give, across the cuts (a three-byte character of UTF-8 straddles the first).
# run_big NAME EXPECTED_STATUS EXPECTED_FILE INPUT_FILE ARGS...: the output must equal EXPECTED_FILE.
run_big() {
  local name=$1 status=$2 want=$3 input=$4 rc
  shift 4
  "$cli" "$@" <"$input" >"$work/out" 2>"$work/err"
  rc=$?
  if [ "$rc" != "$status" ] || ! cmp -s "$work/out" "$want"; then
    echo "FAIL $name: status $rc (want $status), output of $(wc -c <"$work/out") bytes (want $(wc -c <"$want"))"
    sed 's/^/  stderr: /' "$work/err" | head -n 5
    failures=$((failures + 1))
  fi
}
head -c 3000001 /dev/urandom >"$work/random"
base64 -w0 "$work/random" >"$work/random.b64"
run_big big-base64-encode 0 "$work/random.b64" "$work/random" convert base64-encode --bytes
run_big big-base64-decode 0 "$work/random" "$work/random.b64" convert base64-decode --bytes
md5sum <"$work/random" | cut -c1-32 | tr -d '\n' >"$work/random.md5"
run_big big-md5 0 "$work/random.md5" "$work/random" convert md5 --bytes
key_hex=$(printf 7e1c9a4f2b8d6053 | od -An -tx1 | tr -d ' \n')
openssl enc -aes-128-cbc -K "$key_hex" -iv "$key_hex" -a -A -in "$work/random" -out "$work/random.aes"
run_big big-aes-encrypt-as-openssl 0 "$work/random.aes" "$work/random" convert aes-encrypt --bytes
run_big big-aes-decrypt 0 "$work/random" "$work/random.aes" convert aes-decrypt --bytes
python3 -c 'import sys; sys.stdout.write("".join(map(["%%%02X" % b for b in range(256)].__getitem__, sys.stdin.buffer.read())))' \
  <"$work/random" >"$work/random.url"
run_big big-url-encode 0 "$work/random.url" "$work/random" convert url-encode --bytes
# Text mode: 400,000 times 中 is 1,200,000 bytes of UTF-8 and 800,000 of GBK.
python3 -c 'import sys; sys.stdout.write("中" * 400000)' >"$work/zhong"
python3 -c 'import sys; sys.stdout.write("%D6%D0" * 400000)' >"$work/zhong.url"
run_big big-text-url-encode 0 "$work/zhong.url" "$work/zhong" convert url-encode
run_big big-text-url-decode 0 "$work/zhong" "$work/zhong.url" convert url-decode

# A failure after the first MiB of output leaves what came before the fault; one before it, nothing.
# The message and the status are those of the whole-text run, whose input check comes first.
head -c 2000000 /dev/zero | tr '\0' a >"$work/a"
{ cat "$work/a"; printf '%%zz'; } >"$work/a-bad-escape"
run_big late-bad-escape-keeps-output 1 "$work/a" "$work/a-bad-escape" convert url-decode --bytes
grep -qF 'Invalid hex digit in URL' "$work/err" || { echo "FAIL late-bad-escape: message"; failures=$((failures + 1)); }
{ printf '%%zz'; cat "$work/a"; printf '\xff'; } >"$work/bad-escape-then-not-utf8"
run_big not-utf8-after-a-codec-error 1 /dev/null "$work/bad-escape-then-not-utf8" convert url-decode
grep -qF 'not UTF-8' "$work/err" || { echo "FAIL not-utf8-after-a-codec-error: message"; failures=$((failures + 1)); }
{ head -c 300000 "$work/a"; printf '\xff'; } >"$work/a-not-utf8"
run_big early-not-utf8-writes-nothing 1 /dev/null "$work/a-not-utf8" convert base64-encode
{ cat "$work/a"; printf '\xff'; } >"$work/a-late-not-utf8"
head -c 1999998 "$work/a" | base64 -w0 >"$work/a.b64"  # 666,666 whole groups; the last two bytes wait
run_big late-not-utf8-keeps-output 1 "$work/a.b64" "$work/a-late-not-utf8" convert base64-encode
grep -qF 'not UTF-8' "$work/err" || { echo "FAIL late-not-utf8: message"; failures=$((failures + 1)); }

# Usage errors: usage on standard error, status 2.
expect_error no-codec 2 "quillmox-cli: convert: no codec given; see 'quillmox-cli convert --help'" '' convert
expect_error unknown-codec 2 'unknown codec' '' convert rot13
expect_error bad-bits 2 '--bits must be' '' convert aes-encrypt --bits 100
expect_error bad-encoding 2 '--encoding must be' '' convert aes-encrypt --encoding base32
expect_error aes-option-elsewhere 2 'AES options' '' convert md5 --key k
expect_error missing-value 2 '--key needs a value' '' convert aes-encrypt --key
expect_error unknown-command 2 'unknown command' '' frobnicate
expect_error no-command 2 "quillmox-cli: no command given; see 'quillmox-cli --help'" ''

# Help lists the commands and every codec.
"$cli" --help >"$work/help" || { echo "FAIL --help status"; failures=$((failures + 1)); }
for word in convert ansi-to-utf8 utf8-to-ansi url-encode url-encode-form url-decode charref-decode \
  unicode-decode base64-encode base64-decode html-unescape md5 aes-encrypt aes-decrypt --bytes --key --iv --bits --encoding; do
  grep -qF -- "$word" "$work/help" || { echo "FAIL --help lacks $word"; failures=$((failures + 1)); }
done

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all convert cases passed"
