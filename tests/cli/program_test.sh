#!/usr/bin/env bash
# The program's own side of quillmox-cli, run as a real process: --version, a --dir before the
# name of every command, and every message it writes to standard error, from every command, starting
# with "quillmox-cli: " (and the command's name where the message is the command's); a usage error
# is one line that names the problem and the help to read, not the help itself, and its exit status
# is 2.
# Usage: program_test.sh PATH_TO_QUILLMOX_CLI VERSION
set -uo pipefail
cli=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

closed_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
closed="http://127.0.0.1:$closed_port"
mkdir -p "$work/dir" "$work/folder" "$work/listing/Dve.ini"
# A record whose 请求头 line has no colon.
printf '[bad header]\r\nURL=%s/\r\n\xc7\xeb\xc7\xf3\xcd\xb7=\\:no colon here\r\n' "$closed" >"$work/dir/Dve.ini"

# --version and -V: the version of the build, on standard output.
for option in --version -V; do
  out=$("$cli" "$option" 2>"$work/err")
  rc=$?
  [ "$rc" = 0 ] && [ "$out" = "quillmox-cli $version" ] && [ ! -s "$work/err" ] ||
    fail "$option: status $rc, '$out' (want 'quillmox-cli $version')"
done

# --dir DIR before the name of every command. The profile files of DIR hold the constant #tel#, a
# record whose parameters name it and a certificate trusted by hand; each case shows in its output
# that they were read, or, for the commands that read no profile file, that it ran as it would
# without --dir.
mkdir "$work/profiles"
printf '[\xb3\xa3\xc1\xbf]\r\n#tel#=123\r\n' >"$work/profiles/Config.ini"             # [常量]
printf '[r]\r\nURL=%s/r?\r\n\xb2\xce\xca\xfd=n=#tel#\r\n' "$closed" >"$work/profiles/Dve.ini" # 参数=
printf 'abc' >"$work/abc"
# A HAR whose one request would be named r as well: import names it "GET /r (2)" beside it.
printf '{"log":{"entries":[{"request":{"method":"GET","url":"%s/r"}}]}}' "$closed" >"$work/r.har"
printf '[GET /r]\r\nURL=%s/r\r\n' "$closed" >>"$work/profiles/Dve.ini"
printf '{"info": {"name": "c"}, "item": [{"name": "r", "request": "%s/"}]}' "$closed" >"$work/r.json"
kept_sha256=$(printf '00:%.0s' $(seq 31))00
printf '127.0.0.1:1 %s CN=kept\r\n' "$kept_sha256" >"$work/profiles/KnownCerts.txt"
# A send kept in the history, for history show.
"$cli" --dir "$work/profiles" send --url "$closed/kept" --history >/dev/null 2>&1
tested=
while IFS='|' read -r command status want input arguments; do
  eval "args=($arguments)"
  for dir_args in "--dir $work/profiles" "--dir=$work/profiles"; do
    # shellcheck disable=SC2059,SC2086
    printf "$input" | "$cli" $dir_args "$command" "${args[@]}" >"$work/out" 2>"$work/err"
    rc=$?
    [ "$rc" = "$status" ] || { fail "$dir_args $command: status $rc (want $status)"; sed 's/^/  stderr: /' "$work/err"; }
    grep -qxF -- "$want" "$work/out" || { fail "$dir_args $command: no line '$want'"; sed 's/^/  out: /' "$work/out"; }
  done
  tested+=" $command"
done <<EOF
send|0|curl '$closed/?t=123' \\||--url '$closed/?' --params 't=#tel#' --print-curl
run|1|【参数】n=123||r
list|0|r||
expand|0|123||--params '#tel#'
curl|0|curl '$closed/r?n=123' \\||r
convert|0|900150983cd24fb0d6963f7d28e17f72|abc|md5
hash|0|MD5：900150983CD24FB0D6963F7D28E17F72||'$work/abc'
trust|0|127.0.0.1:1 $kept_sha256 CN=kept||--list
history|0|GET $closed/kept||show 1
import|0|[GET /r (2)]||har '$work/r.har' --dry-run
import|0|r	GET $closed/ (replaces a record)||postman '$work/r.json' --dry-run --replace
EOF
for command in $("$cli" --help | sed -n '/^Commands:$/,/^$/s/^  \([a-z][a-z-]*\) .*/\1/p'); do
  [[ " $tested " == *" $command "* ]] || fail "--dir before $command is not tried"
done
# The command's own --dir, later on the line, wins over the one before its name.
mkdir "$work/other"
printf '[\xb3\xa3\xc1\xbf]\r\n#tel#=456\r\n' >"$work/other/Config.ini"
[ "$("$cli" --dir "$work/profiles" expand --dir "$work/other" --params '#tel#' | sed -n 2p)" = 456 ] ||
  fail "the command's own --dir does not win"

# Each case: its exit status, and the start of the first line on standard error; every line there
# starts with the program's name, and a usage error (the line ends with the help to read) is all
# there is. INPUT is a printf format fed to standard input.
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
  if [[ $start == *"--help'" ]] && [ "$(cat "$work/err")" != "$start" ]; then
    fail "$name: more than the usage error's line:"; sed 's/^/  stderr: /' "$work/err"
  fi
done <<EOF
usage-send|2|quillmox-cli: send: --url is required; see 'quillmox-cli send --help'||send
usage-run|2|quillmox-cli: run: give one record name or more; see 'quillmox-cli run --help'||run
usage-curl|2|quillmox-cli: curl: give exactly one record name; see 'quillmox-cli curl --help'||curl a b
usage-list|2|quillmox-cli: list: unexpected argument x; see 'quillmox-cli list --help'||list x
usage-expand|2|quillmox-cli: expand: unknown option --nope; see 'quillmox-cli expand --help'||expand --nope
usage-convert|2|quillmox-cli: convert: --bits must be 128, 192 or 256; see 'quillmox-cli convert --help'||convert aes-encrypt --bits 1
usage-hash|2|quillmox-cli: hash: no FILE given; see 'quillmox-cli hash --help'||hash
usage-no-command|2|quillmox-cli: no command given; see 'quillmox-cli --help'||
usage-unknown-command|2|quillmox-cli: unknown command 'frob'; see 'quillmox-cli --help'||frob
usage-dir-without-value|2|quillmox-cli: --dir needs a value; see 'quillmox-cli --help'||--dir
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
usage-import|2|quillmox-cli: import: import curl needs --name NAME; see 'quillmox-cli import --help'||import curl
import-not-curl|1|quillmox-cli: import: 不是 curl 命令|wget x|--dir '$work/dir' import curl --name x
import-name-taken|1|quillmox-cli: import: 记录 BAD header 已存在|curl $closed/|--dir '$work/dir' import curl --name 'BAD header'
import-not-json|1|quillmox-cli: import: HAR 文件不是有效的 JSON（第 1 行第 1 列）||import har '$work/abc'
EOF

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all program checks passed"
