#!/usr/bin/env bash
# Runs quillmox-cli send, run, list and expand as real processes against the test HTTP server
# (a process of its own) and checks their output and exit status.
# Usage: request_test.sh PATH_TO_QUILLMOX_CLI PATH_TO_SERVE_LOCAL
set -uo pipefail
cli=$1
serve=$2
work=$(mktemp -d)
coproc SERVER { "$serve"; }
server_pid=$SERVER_PID
trap 'exec {SERVER[1]}>&-; wait "$server_pid" 2>/dev/null; rm -rf "$work"' EXIT
read -r port <&"${SERVER[0]}"
base="http://127.0.0.1:$port"
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

# check NAME STATUS EXPECTED_STDOUT ARGS...
check() {
  local name=$1 status=$2 want=$3
  shift 3
  "$cli" "$@" >"$work/out" 2>"$work/err"
  local rc=$?
  if [ "$rc" != "$status" ]; then fail "$name: status $rc (want $status)"; sed 's/^/  stderr: /' "$work/err"; fi
  if [ "$want" != "*" ] && [ "$(cat "$work/out")" != "$want" ]; then
    fail "$name: output"; diff <(printf '%s\n' "$want") "$work/out" | sed 's/^/  /'
  fi
}
sep=$(printf -- '-%.0s' $(seq 76))

check get-joins-url-and-params 0 "*" send --url "$base/echo?" --params ' x=1 ' --ua 'UA/1'
[ "$(head -n 3 "$work/out")" = "【URL】$base/echo?
【参数】x=1
【返回】GET /echo?x=1" ] || fail "request and answer entries"
grep -q '^User-Agent: UA/1$' "$work/out" || fail "user agent as typed"
[ "$(tail -n 1 "$work/out")" = "$sep" ] || fail "separator ends the run"

check loop 0 "*" send --url "$base/echo?" --params 'id=#xhs1##xhe3#&t=5' --repeat 2
[ "$(grep -c '^【返回】[123]|GET /echo?id=[123]&t=5$' "$work/out")" = 6 ] || fail "loop: six sends in order"
[ "$(grep '^【返回】' "$work/out" | cut -c1-14 | tr '\n' ' ')" = "【返回】1| 【返回】2| 【返回】3| 【返回】1| 【返回】2| 【返回】3| " ] \
  || fail "loop: numbering"

check stream-mode-inflates 0 "【URL】$base/gzip
【参数】
【返回】Quillmox gzip body, delivered as it was sent. 

$sep" send --url "$base/gzip" --mode stream

check post-body 0 "*" send --url "$base/echo" --method POST --params 'a=1&b=2'
grep -q '^a=1&b=2$' "$work/out" || fail "post body"

check failed-send-exits-1 1 "【URL】$base/status/404
【参数】
【返回】
$sep" send --url "$base/status/404"

check bad-repeat-error-entry 1 "〖报错〗提交http/s请求异常，请检查后重新提交
$sep" send --url "$base/echo" --repeat abc

check show-response-once 0 "*" send --url "$base/echo" --repeat 3 --show-response
[ "$(grep -c '^【Response】' "$work/out")" = 1 ] || fail "one response entry"

# Raw bytes: GBK and CR LF.
"$cli" send --url "$base/status/404" --bytes >"$work/raw"
[ "$(head -c 9 "$work/raw" | od -An -tx1 | tr -d ' \n')" = "a1be55524ca1bf6874" ] || fail "--bytes writes GBK"
grep -q $'\r$' "$work/raw" || fail "--bytes writes CR LF"

# Constants and records from --dir, given before or after the command.
mkdir "$work/dir"
printf '[\xb3\xa3\xc1\xbf]\r\n#tel#=123\r\n' >"$work/dir/Config.ini"
printf '[first]\r\nURL=%s/echo?\r\n\xb2\xce\xca\xfd=n=#tel#\r\n[\xd6\xd0\xce\xc4]\r\nURL=%s/echo\r\n' "$base" "$base" \
  >"$work/dir/Dve.ini"
# A fresh process draws the same random digits every time.
check expand-with-constants 0 "u123
p=123&182263" --dir "$work/dir" expand --url ' u#TEL# ' --params 'p=#tel#&#rd6#'
check expand-again-same-digits 0 "u123
p=123&182263" expand --dir="$work/dir" --url ' u#TEL# ' --params 'p=#tel#&#rd6#'
check expand-bad-token 1 "" expand --params '#rdx#'
check list 0 "first
中文" --dir "$work/dir" list
check run-record 0 "*" --dir "$work/dir" run first
grep -q '^【返回】GET /echo?n=123$' "$work/out" || fail "run: record sent with constants"
check run-unknown-record 1 "" --dir "$work/dir" run missing

# Usage errors.
check no-url 2 "" send
check bad-mode 2 "" send --url "$base/echo" --mode fast
check bad-method 2 "" send --url "$base/echo" --method PUT
check unknown-option 2 "" expand --nope
check help 0 "*" send --help
grep -q -- '--show-response' "$work/out" || fail "send --help documents the options"

[ "$failures" = 0 ] && echo "all request command checks passed"
exit $((failures > 0))
