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
