#!/usr/bin/env bash
# Runs quillmox-cli send, run, list and expand as real processes against the test peers (a process
# of their own: an HTTP server, an HTTPS server with a self-signed certificate, a tinyproxy) and
# checks their output, standard error and exit status.
# Usage: request_test.sh PATH_TO_QUILLMOX_CLI PATH_TO_SERVE_LOCAL
set -uo pipefail
cli=$1
serve=$2
work=$(mktemp -d)
coproc SERVER { "$serve" peers; }
server_pid=$SERVER_PID
trap 'exec {SERVER[1]}>&-; wait "$server_pid" 2>/dev/null; rm -rf "$work"' EXIT
read -r port <&"${SERVER[0]}"
read -r tls_port <&"${SERVER[0]}"
read -r proxy_port <&"${SERVER[0]}"
base="http://127.0.0.1:$port"
tls="https://127.0.0.1:$tls_port"
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

# The times in status lines vary from run to run: each becomes T.
untimed() { sed -E 's/ · [0-9][0-9.,]* (ms|s)( · |$)/ · T\2/g'; }

# check NAME STATUS EXPECTED_STDOUT ARGS...   (the output compared with its times as T)
check() {
  local name=$1 status=$2 want=$3
  shift 3
  "$cli" "$@" >"$work/out" 2>"$work/err"
  local rc=$?
  if [ "$rc" != "$status" ]; then fail "$name: status $rc (want $status)"; sed 's/^/  stderr: /' "$work/err"; fi
  if [ "$want" != "*" ] && [ "$(untimed <"$work/out")" != "$want" ]; then
    fail "$name: output"; diff <(printf '%s\n' "$want") <(untimed <"$work/out") | sed 's/^/  /'
  fi
}
# errors NAME EXPECTED_STDERR   (of the last check, times as T)
errors() {
  if [ "$(untimed <"$work/err")" != "$2" ]; then
    fail "$1: standard error"; diff <(printf '%s\n' "$2") <(untimed <"$work/err") | sed 's/^/  /'
  fi
}
sep=$(printf -- '-%.0s' $(seq 76))

check get-joins-url-and-params 0 "*" send --url "$base/echo?" --params ' x=1 ' --ua 'UA/1'
[ "$(sed -n '1,2p;4p' "$work/out")" = "【URL】$base/echo?
【参数】x=1
【返回】GET /echo?x=1" ] || fail "request and answer entries"
sed -n 3p "$work/out" | grep -q '^【状态】GET 200 OK · ' || fail "the status line before the answer entry"
grep -q '^User-Agent: UA/1$' "$work/out" || fail "user agent as typed"
[ "$(tail -n 1 "$work/out")" = "$sep" ] || fail "separator ends the run"

check loop 0 "*" send --url "$base/echo?" --params 'id=#xhs1##xhe3#&t=5' --repeat 2
[ "$(grep -c '^【返回】[123]|GET /echo?id=[123]&t=5$' "$work/out")" = 6 ] || fail "loop: six sends in order"
[ "$(grep '^【返回】' "$work/out" | cut -c1-14 | tr '\n' ' ')" = "【返回】1| 【返回】2| 【返回】3| 【返回】1| 【返回】2| 【返回】3| " ] \
  || fail "loop: numbering"

check stream-mode-inflates 0 "【URL】$base/gzip
【参数】
【状态】GET 200 OK · T · gzip 64 字节 → 46 字节
【返回】Quillmox gzip body, delivered as it was sent. 

$sep" send --url "$base/gzip" --mode stream
errors stream-mode-inflates ""
# The server compressed it; raw mode shows the text too.
check raw-mode-decodes 0 "【URL】$base/gzip
【参数】
【状态】GET 200 OK · T · gzip 64 字节 → 46 字节
【返回】Quillmox gzip body, delivered as it was sent. 
$sep" send --url "$base/gzip"

check post-body 0 "*" send --url "$base/echo" --method POST --params 'a=1&b=2'
grep -q '^a=1&b=2$' "$work/out" || fail "post body"

check failed-send-exits-1 1 "【URL】$base/status/404
【参数】
【状态】GET 404 Not Found · T · 14 字节
【返回】
【错误内容】error body 404
$sep" send --url "$base/status/404"
errors failed-send-exits-1 "quillmox-cli: send 1: GET 404 Not Found · T · 14 字节"

check bad-repeat-error-entry 1 "〖报错〗提交http/s请求异常，请检查后重新提交
原因：'abc' is not a valid integer value
$sep" send --url "$base/echo" --repeat abc
errors bad-repeat-error-entry "quillmox-cli: 〖报错〗提交http/s请求异常，请检查后重新提交: 'abc' is not a valid integer value"

check show-response-once 0 "*" send --url "$base/echo" --repeat 3 --show-response
[ "$(grep -c '^【Response】' "$work/out")" = 1 ] || fail "one response entry"

# Every kind of failure against a real peer: the status line in the log, the same on standard error.
closed_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
printf 'wrong\n' >"$work/wrong-password"
printf 's3cret\n' >"$work/password"
# failure NAME STATUS_LINE [ERROR_BODY_START] -- ARGS...
failure() {
  local name=$1 line=$2 body=
  shift 2
  if [ "$1" != "--" ]; then body=$1; shift; fi
  shift
  "$cli" send "$@" >"$work/out" 2>"$work/err"
  local rc=$?
  [ "$rc" = 1 ] || fail "$name: status $rc (want 1)"
  local shown
  shown=$(grep '^【状态】' "$work/out" | untimed)
  [ "$shown" = "【状态】$line" ] || fail "$name: status line '$shown' (want '【状态】$line')"
  [ "$(grep -c '^【返回】$' "$work/out")" = 1 ] || fail "$name: the answer entry stays empty"
  if [ -n "$body" ]; then
    grep -q "^【错误内容】$body" "$work/out" || { fail "$name: error body"; sed 's/^/  out: /' "$work/out"; }
  else
    ! grep -q '^【错误内容】' "$work/out" || fail "$name: no error body"
  fi
  [ "$(untimed <"$work/err")" = "quillmox-cli: send 1: $line" ] || { fail "$name: standard error"; cat "$work/err"; }
}
failure refused "GET 失败：连接被拒绝 (127.0.0.1:$closed_port) · T" -- --url "http://127.0.0.1:$closed_port/"
failure silent "GET 失败：读取超时：4000 ms 内未收到任何数据 · T" -- --url "$base/silent"
failure self-signed "GET 失败：证书验证失败：自签名证书 (self-signed certificate) · T" -- --url "$tls/echo"
failure status-404 "GET 404 Not Found · T · 14 字节" "error body 404" -- --url "$base/status/404"
failure status-500 "GET 500 Internal Server Error · T · 14 字节" "error body 500" -- --url "$base/status/500"
failure redirect-loop "GET 失败：跳转超过 15 次 · T" -- --url "$base/loop"
failure proxy-password "GET 401 Unauthorized · 经代理 127.0.0.1:$proxy_port · T · 388 字节" '<?xml' -- \
  --url "$base/echo" --proxy "127.0.0.1:$proxy_port" --proxy-user quill --proxy-password-file "$work/wrong-password"
failure proxy-tunnel-password "GET 失败：代理服务器拒绝：代理用户名或密码不对 (401) · 经代理 127.0.0.1:$proxy_port · T" -- \
  --url "$tls/echo" --proxy "127.0.0.1:$proxy_port" --proxy-user quill --proxy-password-file "$work/wrong-password"
failure proxy-unreachable "GET 失败：代理服务器无法连接 (127.0.0.1:$closed_port)：连接被拒绝 · T" -- \
  --url "$base/echo" --proxy "127.0.0.1:$closed_port"
failure upload-missing "POST 失败：上传文件无法打开：$work/没有.rar" -- \
  --url "$base/echo" --method POST --params 'f=#files#' --file "$work/没有.rar"
failure unsupported "GET 失败：不支持的协议 ftp（只支持 http 和 https）" -- --url "ftp://127.0.0.1:$closed_port/x"

# The right password gets through the proxy; the password file's line end is not part of it.
check proxy-right-password 0 "*" send --url "$base/echo?via=proxy" --proxy "127.0.0.1:$proxy_port" \
  --proxy-user quill --proxy-password-file "$work/password"
grep -q '^【返回】GET /echo?via=proxy$' "$work/out" || fail "proxy: answer"
grep -q "^【状态】GET 200 OK · 经代理 127.0.0.1:$proxy_port · " "$work/out" || fail "proxy: status line"

# The password through a pipe, as a process substitution or a named pipe hands it over (read once,
# though the proxy settings are checked before the send); and the file's second line is not part
# of it.
mkfifo "$work/password.fifo"
printf 's3cret\nnot this\n' >"$work/password.fifo" &
writer=$!
for source in "<(printf 's3cret\\n')" "$work/password.fifo"; do
  eval "check 'proxy-password-pipe $source' 0 '*' send --url '$base/echo?via=pipe' --proxy '127.0.0.1:$proxy_port' \
    --proxy-user quill --proxy-password-file $source"
  grep -q "^【状态】GET 200 OK · 经代理 127.0.0.1:$proxy_port · " "$work/out" || fail "proxy password from $source"
done
# A writer the program never met would wait for a reader for ever.
kill "$writer" 2>/dev/null
wait "$writer" 2>/dev/null

# --json: three sends, parsed by a real JSON parser.
check json-three-sends 0 "*" send --url "$base/count/" --params '#xhs1##xhe3#' --json
"$cli" send --url "$base/status/404" --json >>"$work/out" 2>/dev/null
python3 - "$work/out" "$base" <<'PY' || fail "json: the lines do not hold what was sent"
import json, sys
lines = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8")]
base = sys.argv[2]
sends, totals, failed, failed_totals = lines[0:3], lines[3], lines[4], lines[5]
assert [s["type"] for s in sends] == ["send"] * 3 and totals["type"] == "totals", lines
for n, s in enumerate(sends, 1):
    assert s["index"] == n and s["method"] == "GET" and s["ok"] is True, s
    assert s["url"] == f"{base}/count/{n}" and s["params"] == str(n), s
    assert s["status"] == 200 and s["reason"] == "OK" and s["redirects"] == n, s
    assert s["body"] == "arrived" and s["body_base64"] is False and s["bytes"] == 7, s
    assert ["Content-Length", "7"] in s["headers"], s["headers"]
    assert set(s["times_ms"]) == {"lookup", "connect", "tls", "first_byte", "total"}, s
    assert s["error"] is None and s["failure"] is None, s
    assert s["status_line"].startswith(f"GET 200 OK · 跳转 {n} 次 · "), s
assert totals["sends"] == 3 and totals["succeeded"] == 3 and totals["failed"] == 0, totals
assert totals["exit_status"] == 0 and totals["error_entry"] is False, totals
assert failed["ok"] is False and failed["status"] == 404 and failed["failure"] == "http-status", failed
assert failed["body"] == "error body 404" and failed["error"] == "404 Not Found", failed
assert failed_totals["failed"] == 1 and failed_totals["exit_status"] == 1, failed_totals
PY
# A body that is no UTF-8 comes as base64; the error entry's cause is in the totals.
check json-error-entry 1 "*" send --url "$base/echo" --repeat x --json
python3 -c 'import json, sys; t = json.loads(open(sys.argv[1]).read()); assert t["type"] == "totals" and t["error_entry"] and t["error"] == "'"'"'x'"'"' is not a valid integer value", t' \
  "$work/out" || fail "json: error entry"
# The echo of a GBK body is no UTF-8.
check json-base64 0 "*" send --url "$base/echo" --method POST --params '中文' --json
python3 -c 'import json, sys, base64; s = json.loads(open(sys.argv[1]).readline()); assert s["body_base64"] and base64.b64decode(s["body"]).endswith("中文".encode("gbk")), s' \
  "$work/out" || fail "json: base64 body"

# Raw bytes: GBK and CR LF.
"$cli" send --url "$base/status/404" --bytes >"$work/raw" 2>/dev/null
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
check expand-params-file 0 "u123
p=123&182263" expand --dir="$work/dir" --url ' u#TEL# ' --params-file <(printf 'p=#tel#&#rd6#\n')
check expand-bad-token 1 "" expand --params '#rdx#'
check list 0 "first
中文" --dir "$work/dir" list
check run-record 0 "*" --dir "$work/dir" run first
grep -q '^【返回】GET /echo?n=123$' "$work/out" || fail "run: record sent with constants"
check run-unknown-record 1 "" --dir "$work/dir" run missing

# Every method of the form's list, extra headers, and the first send as a curl command.
check put-sends-the-body 0 "*" send --url "$base/echo" --method PUT --params 'a=1' --header 'X-A: #ntime#'
grep -q '^【返回】PUT /echo$' "$work/out" || fail "put: method"
grep -q '^a=1$' "$work/out" || fail "put: body"
grep -q '^X-A: [0-9]\{10\}$' "$work/out" || fail "put: header with its token expanded"
grep -q '^【请求头】X-A: [0-9]\{10\}$' "$work/out" || fail "put: the request entry shows the header"
check head-logs-the-head 0 "*" send --url "$base/echo" --method HEAD
grep -q '^【返回】HTTP/1.1 200 OK$' "$work/out" || fail "head: status line in place of a body"
check header-without-colon 2 "" send --url "$base/echo" --header 'X-A 1'
check header-host 2 "" send --url "$base/echo" --header 'Host: elsewhere'
check header-line-break 2 "" send --url "$base/echo" --header $'X-A: 1\r\nX-B: 2'
check print-curl 0 "*" send --url "$base/echo?" --method PATCH --params 'k=v' --header 'Authorization: Bearer t' \
  --ua 'UA/2' --print-curl
head -n 1 "$work/out" | grep -q '^# Quillmox 生成的 curl 命令' || fail "print-curl: the comment line"
grep -q "^  -H 'Authorization: Bearer t' \\\\$" "$work/out" || fail "print-curl: the extra header"
cp "$work/out" "$work/command.sh"
# The command's send and the program's reach the echo server alike: its answers are the same text.
bash "$work/command.sh" >"$work/curl-answer" 2>/dev/null || fail "print-curl: the command runs"
"$cli" send --url "$base/echo?" --method PATCH --params 'k=v' --header 'Authorization: Bearer t' --ua 'UA/2' \
  >"$work/program-log"
awk -v sep="$sep" '/^【返回】/ { on = 1; sub(/^【返回】/, "") } /^【状态】/ || $0 == sep { on = 0 } on' "$work/program-log" \
  >"$work/program-answer"
cmp -s <(cat "$work/curl-answer"; echo) "$work/program-answer" \
  || { fail "print-curl: curl's send differs"; diff <(cat "$work/curl-answer"; echo) "$work/program-answer" | sed 's/^/  /'; }

printf '[h]\r\nURL=%s/echo?\r\n\xb2\xce\xca\xfd=n=1\r\n\xc7\xeb\xc7\xf3\xcd\xb7=\\:X-Rec: #tel#\\r\\nX-Two: 2\r\n' "$base" \
  >>"$work/dir/Dve.ini"
check run-with-headers 0 "*" --dir "$work/dir" run h --header 'X-Cli: 3'
grep -q '^X-Rec: 123$' "$work/out" || fail "run: the record's header, its constant expanded"
grep -q '^X-Cli: 3$' "$work/out" || fail "run: --header after the record's"
check curl-record 0 "*" --dir "$work/dir" curl h
grep -q "^  -H 'X-Rec: 123' \\\\$" "$work/out" || fail "curl NAME: the record's headers"
check curl-missing-record 1 "" --dir "$work/dir" curl missing

# SIGINT and SIGTERM stop a run: the sends made keep all their entries, the stopped entry and the
# totals follow, and the exit status tells the signal. The trickling answer never ends by itself, so
# the second case ends only because the send in flight was cut off.
stop_with() {  # stop_with SIGNAL URL_PATH SENDS_BEFORE_THE_SIGNAL [OPTIONS...]
  # Emptied first: the lines of the run before would otherwise let the signal go out before this
  # run has begun, to the shell that is about to start it.
  : >"$work/out"
  "$cli" send --url "$base$2?" --params 'n=#xhs1##xhe10000#' "${@:4}" >"$work/out" 2>"$work/err" &
  local pid=$! i=0
  # A send's first line: its request entry, or its JSON object.
  until [ "$(grep -c '^【URL】\|"type":"send"' "$work/out")" -gt "$3" ]; do
    i=$((i + 1)); [ $i -lt 500 ] || break
    sleep 0.02
  done
  kill "-$1" "$pid"
  i=0
  while kill -0 "$pid" 2>/dev/null; do
    i=$((i + 1)); [ $i -lt 250 ] || { kill -KILL "$pid"; fail "$1: the run did not end"; break; }
    sleep 0.02
  done
  wait "$pid"
}
stop_with INT /slow/30 3
rc=$?
[ "$rc" = 130 ] || fail "SIGINT: status $rc (want 130)"
urls=$(grep -c '^【URL】' "$work/out")
[ "$(grep -c '^【返回】[0-9]*|' "$work/out")" = "$urls" ] || fail "SIGINT: every send has its answer entry"
[ "$(grep -c '^【状态】GET ' "$work/out")" = "$urls" ] || fail "SIGINT: every send has its status line"
[ "$(grep -c "^$sep\$" "$work/out")" = $((urls + 1)) ] || fail "SIGINT: separators"
grep -q "^〖已停止〗已完成 [0-9]*/10000 次" "$work/out" || fail "SIGINT: stopped entry"
[ "$(tail -n 1 "$work/out")" = "$sep" ] || fail "SIGINT: the separator ends the log"
grep -E -q "^quillmox-cli: stopped by SIGINT after ($urls|$((urls - 1))) of 10000 sends \(0 failed\)(; send $urls was cut off)?$" "$work/err" \
  || { fail "SIGINT: totals"; sed 's/^/  stderr: /' "$work/err"; }
stop_with TERM /trickle 0
rc=$?
[ "$rc" = 143 ] || fail "SIGTERM: status $rc (want 143)"
[ "$(sed -n 4p "$work/out")" = "【返回】1|" ] && [ "$(sed -n 5,6p "$work/out")" = "$sep
〖已停止〗已完成 0/10000 次，第 1 次发送中被中断" ] || { fail "SIGTERM: the cut send"; cat "$work/out"; }
sed -n 3p "$work/out" | grep -q '^【状态】GET 失败：已停止（发送中被中断） · ' || fail "SIGTERM: the cut send's status line"
grep -q "^quillmox-cli: stopped by SIGTERM after 0 of 10000 sends (0 failed); send 1 was cut off$" "$work/err" \
  || fail "SIGTERM: totals"
stop_with INT /slow/30 1 --json
rc=$?
[ "$rc" = 130 ] || fail "SIGINT with --json: status $rc (want 130)"
python3 - "$work/out" <<'PY' || fail "SIGINT with --json: the totals"
import json, sys
lines = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8")]
totals = lines[-1]
assert totals["type"] == "totals" and totals["stopped"] and totals["planned"] == 10000, totals
assert totals["exit_status"] == 130 and totals["sends"] == len(lines) - 1, totals
PY

# Usage errors.
check no-url 2 "" send
check bad-mode 2 "" send --url "$base/echo" --mode fast
check bad-method 2 "" send --url "$base/echo" --method TRACE
check proxy-without-port 2 "" send --url "$base/echo" --proxy 127.0.0.1
check proxy-bad-port 2 "" send --url "$base/echo" --proxy 127.0.0.1:99999
check proxy-user-alone 2 "" send --url "$base/echo" --proxy-user quill
check proxy-password-unreadable 2 "" send --url "$base/echo" --proxy "127.0.0.1:$proxy_port" --proxy-password-file "$work/none"
check proxy-password-not-an-argument 2 "" send --url "$base/echo" --proxy-password s3cret
check json-with-bytes 2 "" send --url "$base/echo" --json --bytes
check print-curl-with-json 2 "" send --url "$base/echo" --print-curl --json
errors print-curl-with-json "quillmox-cli: send: --print-curl and --json exclude each other: --print-curl sends nothing for --json to report; see 'quillmox-cli send --help'"
check unknown-option 2 "" expand --nope
check help 0 "*" send --help
grep -q -- '--show-response' "$work/out" || fail "send --help documents the options"
grep -q -- '--proxy-password-file F' "$work/out" || fail "send --help documents the proxy"
grep -q -- '--json' "$work/out" || fail "send --help documents --json"
grep -q '^1 when a send failed' "$work/out" || fail "send --help says which failures count"
check run-help 0 "*" run --help
grep -q '^1 when a send failed' "$work/out" || fail "run --help says which failures count"

[ "$failures" = 0 ] && echo "all request command checks passed"
exit $((failures > 0))
