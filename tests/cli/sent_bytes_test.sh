#!/usr/bin/env bash
# What quillmox-cli sends, byte for byte, as the raw capture server (a process of its own) receives
# it: a "#" typed in the URL or the parameters (escaped as data), line ends of parameter texts, long saved values and
# many constants; and what it refuses to send (header values with line breaks, text that is not
# UTF-8).
# Usage: sent_bytes_test.sh PATH_TO_QUILLMOX_CLI PATH_TO_SERVE_LOCAL
set -uo pipefail
cli=$1
serve=$2
work=$(mktemp -d)
mkfifo "$work/capture.in" "$work/capture.out"
"$serve" capture <"$work/capture.in" >"$work/capture.out" &
server_pid=$!
exec {to_server}>"$work/capture.in" {from_server}<"$work/capture.out"
trap 'exec {to_server}>&-; wait "$server_pid" 2>/dev/null; rm -rf "$work"' EXIT
read -r port <&"$from_server"
base="http://127.0.0.1:$port"
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

# sent NAME STATUS ARGS...: runs quillmox-cli, checks its exit status and leaves the requests the
# server received meanwhile in $work/sent and their number in $count.
sent() {
  local name=$1 status=$2
  shift 2
  "$cli" "$@" >"$work/out" 2>"$work/err"
  local rc=$?
  if [ "$rc" != "$status" ]; then fail "$name: status $rc (want $status)"; sed 's/^/  stderr: /' "$work/err"; fi
  echo "save $work/sent" >&"$to_server"
  read -r count <&"$from_server"
}

# same NAME FILE: the bytes received are exactly those of FILE.
same() {
  if ! cmp -s "$work/sent" "$2"; then
    fail "$1: bytes sent"
    diff <(od -c "$2") <(od -c "$work/sent") | head -20 | sed 's/^/  /'
  fi
}

ua='Mozilla/5.0 (compatible; MSIE 6.0; Windows NT 6.1) Chrome/63.0.3239.26 QQBrowser/10.3.2767.400'
# The head of a request as the session writes it.
head_of() {  # METHOD TARGET CONTENT_TYPE
  printf '%s %s HTTP/1.1\r\nHost: 127.0.0.1:%s\r\n' "$1" "$2" "$port"
  printf 'Accept: text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8\r\n'
  printf 'Accept-Language: zh-CN,zh;q=0.8\r\nAccept-Encoding: gzip, deflate, br, identity\r\n'
  printf 'User-Agent: %s\r\nConnection: Keep-Alive\r\nContent-Type: %s\r\n' "$ua" "$3"
}
form=application/x-www-form-urlencoded

# ---- a "#" goes out as data, %23 on the request line, and the log shows it as typed ----
# A fresh process draws the same digits: the first #rd4# gives 1822.
while IFS='|' read -r name url params logged target; do
  sent "hash-$name" 0 send --url "$base$url" --params "$params"
  { head_of GET "$target" "$form"; printf '\r\n'; } >"$work/want"
  same "hash-$name" "$work/want"
  grep -qxF "【参数】$logged" "$work/out" || fail "hash-$name: the log shows what was typed"
done <<'EOF'
second-rd|/q?|a=#rd4#&b=#rd4#&c=3|a=1822&b=#rd4#&c=3|/q?a=1822&b=%23rd4%23&c=3
colour|/q?|color=#fff&size=2|color=#fff&size=2|/q?color=%23fff&size=2
upper-case|/q?|x=#RD4#&y=1|x=#RD4#&y=1|/q?x=%23RD4%23&y=1
unsaved-constant|/q?|t=#tel#&z=9|t=#tel#&z=9|/q?t=%23tel%23&z=9
files-in-a-get|/up?|f=#files#&n=1|f=#files#&n=1|/up?f=%23files%23&n=1
in-the-url|/page#part?|k=v|k=v|/page%23part?k=v
EOF

# ---- header values that would add header lines are refused, nothing is sent ----
for option in --referer --ua --content-type; do
  for value in $'x\r\nX-Injected: 1' $'x\nX-Injected: 1' $'x\ry'; do
    sent "refused$option" 2 send --url "$base/q" "$option" "$value"
    [ "$count" = 0 ] || fail "refused$option: $count requests sent"
    grep -q -- "^quillmox-cli: send: $option holds a line break" "$work/err" || fail "refused$option: message"
  done
done
sent referer-trimmed 0 send --url "$base/q" --referer $'\r\nhttp://from.example.com/\r\n'
grep -q $'^Referer: http://from.example.com/\r$' "$work/sent" || fail "a referer's outer line breaks are trimmed"

# ---- a parameter string past the 128 KiB of one argument, from a file, a pipe or standard input ----
# The same bytes go out from each, UTF-8 turned into GBK as from --params.
body="a=$(head -c 204800 /dev/zero | tr '\0' x)&b=中"
printf '%s' "$body" >"$work/params.txt"
{ head_of POST /big "$form"; printf 'Content-Length: %s\r\n\r\n' $((2 + 204800 + 5)); printf '%s' "${body%中}" |
  cat - <(printf '\xd6\xd0'); } >"$work/want"
sent params-file-regular 0 send --url "$base/big" --method POST --params-file "$work/params.txt"
same params-file-regular "$work/want"
sent params-file-pipe 0 send --url "$base/big" --method POST --params-file <(cat "$work/params.txt")
same params-file-pipe "$work/want"
sent params-file-standard-input 0 send --url "$base/big" --method POST --params-file - < <(cat "$work/params.txt")
same params-file-standard-input "$work/want"
sent params-and-params-file 2 send --url "$base/big" --params a=1 --params-file "$work/params.txt"
[ "$count" = 0 ] || fail "params-and-params-file: $count requests sent"
grep -qxF "quillmox-cli: send: --params and --params-file exclude each other; see 'quillmox-cli send --help'" \
  "$work/err" || fail "params-and-params-file: message"
printf 'a=\xff' >"$work/params.gbk"
sent params-file-not-utf8 2 send --url "$base/big" --method POST --params-file "$work/params.gbk"
[ "$count" = 0 ] || fail "params-file-not-utf8: $count requests sent"
grep -q -- "the text of --params-file is not UTF-8 text" "$work/err" || fail "params-file-not-utf8: message"

# ---- text that is not UTF-8 is refused, naming the argument ----
mkdir "$work/dir"
printf '[r]\r\nURL=%s/r\r\n' "$base" >"$work/dir/Dve.ini"
while IFS='|' read -r name argument; do
  eval "args=($argument)"
  sent "not-utf8-$name" 2 --dir "$work/dir" "${args[@]}"
  [ "$count" = 0 ] || fail "not-utf8-$name: $count requests sent"
  grep -q "is not UTF-8 text" "$work/err" || fail "not-utf8-$name: message"
done <<EOF
params|send --url '$base/q?' --params \$'a=\\xff\\xfe\\x80\\xe4\\xb8\\xad'
url|send --url \$'$base/\\xb2\\xce'
referer|send --url '$base/q' --referer \$'\\xc0'
ua|send --url '$base/q' --ua \$'UA\\xff'
file|send --url '$base/q' --method POST --params 'f=#files#' --file \$'up\\xff.bin'
name|run \$'r\\xff'
expand|expand --params \$'\\xff'
EOF
grep -q -- "--params is not UTF-8 text" <("$cli" send --url "$base/q" --params $'\xff' 2>&1) || fail "the option is named"
grep -q -- "NAME is not UTF-8 text" <("$cli" --dir "$work/dir" run $'\xff' 2>&1) || fail "the record name is named"
[ "$(printf 'abc' | "$cli" convert aes-encrypt --key $'\xff' 2>/dev/null; echo "rc=$?")" = rc=2 ] ||
  fail "convert: a key that is not UTF-8"
[ "$(printf 'abc' | "$cli" convert aes-encrypt --bytes --key $'\xff\xfe' >/dev/null; echo "rc=$?")" = rc=0 ] ||
  fail "convert --bytes: a raw key"

# ---- one set of line ends: CR LF, as the window sends them ----
sent post-lines 0 send --url "$base/p" --method POST --params $'a=1\nb=2\r\nc=3\rd=4'
{ head_of POST /p "$form"; printf 'Content-Length: 18\r\n\r\na=1\r\nb=2\r\nc=3\r\nd=4'; } >"$work/want"
same post-lines "$work/want"
# A record saved with LF line ends (as the window stores a typed text), sent by a name in other
# letter case.
printf '[Json Body]\r\n\xb6\xaf\xd7\xf7=POST\r\nCT=application/json\r\nURL=%s/j\r\n\xb2\xce\xca\xfd=\\:{\\n  "a": 1\\n}\r\n' \
  "$base" >"$work/dir/Dve.ini"
sent run-lines 0 --dir "$work/dir" run 'JSON BODY'
{ head_of POST /j application/json; printf 'Content-Length: 14\r\n\r\n{\r\n  "a": 1\r\n}'; } >"$work/want"
same run-lines "$work/want"
sent run-unknown 1 --dir "$work/dir" run 'JSON BODIES'
[ "$count" = 0 ] || fail "run-unknown: $count requests sent"

# ---- 参数编码: --charset utf-8 sends the typed text as UTF-8, a record's 参数编码 is followed and
# --charset overrides it ----
sent charset-get 0 send --url "$base/s?城=京&" --params 'q=中&t=#utf8中#' --header 'X-Name: 张三' --charset utf-8
{ head_of GET '/s?%E5%9F%8E=%E4%BA%AC&q=%E4%B8%AD&t=%E4%B8%AD' "$form"; printf 'X-Name: \xe5\xbc\xa0\xe4\xb8\x89\r\n\r\n'; } \
  >"$work/want"
same charset-get "$work/want"
grep -qxF "【参数】q=中&t=中" "$work/out" || fail "charset-get: the log shows the text as typed"
sent charset-gbk 0 send --url "$base/s?" --params 'q=中' --header 'X-Name: 张三' --charset gbk
{ head_of GET '/s?q=%D6%D0' "$form"; printf 'X-Name: \xd5\xc5\xc8\xfd\r\n\r\n'; } >"$work/want"
same charset-gbk "$work/want"
sent charset-form 0 send --url "$base/f" --method POST --params 'a=中&b=%41' --charset utf-8
{ head_of POST /f "$form"; printf 'Content-Length: 17\r\n\r\na=%%E4%%B8%%AD&b=%%41'; } >"$work/want"
same charset-form "$work/want"
printf '[utf8 json]\r\n\xb6\xaf\xd7\xf7=POST\r\nCT=application/json\r\nURL=%s/j\r\n\xb2\xce\xca\xfd={"\xc3\xfb":1}\r\n' \
  "$base" >"$work/dir/Dve.ini"
printf '\xb2\xce\xca\xfd\xb1\xe0\xc2\xeb=UTF-8\r\n' >>"$work/dir/Dve.ini"
hint='〖提示〗JSON 应当是 UTF-8 文本，这次的参数按 GBK 发出；要按 UTF-8 发出，请把“参数编码”选为 UTF-8（命令行 --charset utf-8）'
sent charset-record 0 --dir "$work/dir" run 'utf8 json'
{ head_of POST /j application/json; printf 'Content-Length: 9\r\n\r\n{"\xe5\x90\x8d":1}'; } >"$work/want"
same charset-record "$work/want"
grep -qF "$hint" "$work/out" && fail "charset-record: no hint for UTF-8"
sent charset-overridden 0 --dir "$work/dir" run 'utf8 json' --charset gbk --repeat 2
{ for i in 1 2; do head_of POST /j application/json; printf 'Content-Length: 8\r\n\r\n{"\xc3\xfb":1}'; done; } >"$work/want"
same charset-overridden "$work/want"
[ "$(grep -cxF "$hint" "$work/out")" = 1 ] || fail "charset-overridden: the hint once"
sent charset-unknown 2 send --url "$base/s" --charset latin1
grep -qxF "quillmox-cli: send: --charset must be gbk or utf-8; see 'quillmox-cli send --help'" "$work/err" ||
  fail "charset-unknown: message"

# ---- long values and many constants come back whole ----
# A saved parameter text of 100 KB, and a table of 20,000 constants whose last lies far beyond the
# 65,536 bytes of key names that an old reader kept.
long=$(head -c 102400 /dev/zero | tr '\0' 'x')
printf '[long]\r\n\xb6\xaf\xd7\xf7=POST\r\nURL=%s/l\r\n\xb2\xce\xca\xfd=a=%s&z=1\r\n' "$base" "$long" >"$work/dir/Dve.ini"
printf '[constants]\r\nURL=%s/c?\r\n\xb2\xce\xca\xfd=first=#k10000#&last=#k29999#\r\n' "$base" >>"$work/dir/Dve.ini"
sent long-record 0 --dir "$work/dir" run long
{ head_of POST /l "$form"; printf 'Content-Length: %s\r\n\r\na=%s&z=1' $((2 + 102400 + 4)) "$long"; } >"$work/want"
same long-record "$work/want"
{
  printf '[\xb3\xa3\xc1\xbf]\r\n'
  for i in $(seq 10000 29999); do printf '#k%s#=v%s\r\n' "$i" "$i"; done
} >"$work/dir/Config.ini"
sent many-constants 0 --dir "$work/dir" run constants
{ head_of GET '/c?first=v10000&last=v29999' "$form"; printf '\r\n'; } >"$work/want"
same many-constants "$work/want"

[ "$failures" = 0 ] && echo "all sent-bytes checks passed"
exit $((failures > 0))
