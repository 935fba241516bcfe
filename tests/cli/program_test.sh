#!/usr/bin/env bash
# The program's own side of quillmox-cli, run as a real process: every message it writes to
# standard error, from every command, starts with "quillmox-cli: " (and the command's name where
# the message is the command's).
# Usage: program_test.sh PATH_TO_QUILLMOX_CLI
set -uo pipefail
cli=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

closed_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
closed="http://127.0.0.1:$closed_port"
mkdir -p "$work/dir" "$work/folder" "$work/listing/Dve.ini"
# A record whose 请求头 line has no colon.
printf '[bad header]\r\nURL=%s/\r\n\xc7\xeb\xc7\xf3\xcd\xb7=\\:no colon here\r\n' "$closed" >"$work/dir/Dve.ini"

# Each case: its exit status, and the start of the first line on standard error; every line there
# starts with the program's name. INPUT is a printf format fed to standard input.
while IFS='|' read -r name status start input arguments; do
  eval "args=($arguments)"
  # shellcheck disable=SC2059
  printf "$input" | timeout 20 "$cli" "${args[@]}" >"$work/out" 2>"$work/err"
  rc=$?
  first=$(head -n 1 "$work/err")
  [ "$rc" = "$status" ] || fail "$name: status $rc (want $status)"
  [[ $first == "$start"* ]] || fail "$name: first line '$first' (want '$start…')"
  others=$(grep -v '^quillmox-cli: ' "$work/err")
  [ -z "$others" ] || fail "$name: lines without the program's name: $others"
done <<EOF
failed-send|1|quillmox-cli: send 1: GET 失败：连接被拒绝||send --url $closed/
error-entry|1|quillmox-cli: 〖报错〗提交http/s请求异常，请检查后重新提交: 'abc' is not||send --url $closed/ --repeat abc
refused-header-value|2|quillmox-cli: send: --ua holds a line break||send --url $closed/ --ua \$'a\\nb'
refused-record-header|2|quillmox-cli: run: the record's ||--dir '$work/dir' run 'bad header'
missing-record|1|quillmox-cli: run: No saved record named missing||--dir '$work/dir' run missing
curl-missing-record|1|quillmox-cli: curl: No saved record named missing||--dir '$work/dir' curl missing
list-unreadable|1|quillmox-cli: list: "$work/listing/Dve.ini" is not a regular file||--dir '$work/listing' list
expand-bad-token|1|quillmox-cli: expand: ||--dir '$work/dir' expand --params '#rd99999999999#'
convert-aes-settings|1|quillmox-cli: convert: 错误：AES的密钥设置不能为空！|x|convert aes-encrypt --key ''
convert-not-utf8|1|quillmox-cli: convert: standard input is not UTF-8 text|\\xd6\\xd0|convert url-encode
convert-codec-fails|1|quillmox-cli: convert: Invalid hex digit in URL|%%4g|convert url-decode
hash-directory|1|quillmox-cli: hash: "$work/folder" 是目录, 无法 Hash。||hash '$work/folder'
hash-missing|1|quillmox-cli: hash: ||hash '$work/missing'
EOF

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all program checks passed"
