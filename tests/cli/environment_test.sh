#!/usr/bin/env bash
# Runs quillmox-cli send, run, curl and expand with the environments of Config.ini against two test
# HTTP servers (processes of their own): --env, the active environment, the hosts map, and secret
# constants read from environment variables, masked in the log and named in the curl command.
# Usage: environment_test.sh PATH_TO_QUILLMOX_CLI PATH_TO_SERVE_LOCAL
set -uo pipefail
cli=$1
serve=$2
work=$(mktemp -d)
pids=()
trap 'exec 3>&- 4>&-; wait "${pids[@]}" 2>/dev/null; rm -rf "$work"' EXIT
# Each server serves until its standard input, a pipe held open here, closes.
mkfifo "$work/in1" "$work/in2"
"$serve" <"$work/in1" >"$work/port1" &
pids+=($!)
"$serve" <"$work/in2" >"$work/port2" &
pids+=($!)
exec 3>"$work/in1" 4>"$work/in2"
until [ -s "$work/port1" ] && [ -s "$work/port2" ]; do sleep 0.05; done
dev_port=$(head -n 1 "$work/port1")
test_port=$(head -n 1 "$work/port2")
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
unset TOKEN

# run_cli NAME STATUS ARGS...: the output in $work/out and $work/err
run_cli() {
  local name=$1 status=$2
  shift 2
  "$cli" "$@" >"$work/out" 2>"$work/err"
  local rc=$?
  if [ "$rc" != "$status" ]; then fail "$name: status $rc (want $status)"; sed 's/^/  stderr: /' "$work/err"; fi
}
has() { grep -qF -- "$2" "$work/out" || { fail "$1: no line with '$2'"; sed 's/^/  out: /' "$work/out"; }; }
lacks() { ! grep -qF -- "$2" "$work/$3" || fail "$1: '$2' in $3"; }
status_line() { grep '^【状态】' "$work/out"; }

mkdir "$work/dir"
gbk() { iconv -f UTF-8 -t GBK; }
printf '[常量]\r\n#host#=127.0.0.1:%s\r\n#token#=\r\n#user#=zhang\r\n[选项]\r\n当前环境=测试\r\n[环境]\r\n开发=\r\n测试=\r\n[环境:测试]\r\n#HOST#=api.test:%s\r\n[环境hosts:测试]\r\napi.test=127.0.0.1\r\n[机密]\r\n#token#=1\r\n' \
  "$dev_port" "$test_port" | gbk >"$work/dir/Config.ini"
printf '[profile]\r\nURL=http://#host#/echo?u=#user#\r\n' | gbk >"$work/dir/Dve.ini"
cp "$work/dir/Config.ini" "$work/config-before"

# One record, two environments, two servers.
run_cli run-in-development 0 --dir "$work/dir" run profile --env 开发
has run-in-development "Host: 127.0.0.1:$dev_port"
status_line | grep -qE "^【状态】GET 200 OK · .* · 环境 开发$" || fail "run-in-development: status line $(status_line)"
run_cli run-in-active-test 0 --dir "$work/dir" run profile
has run-in-active-test "Host: api.test:$test_port"
status_line | grep -qE " · 环境 测试 · hosts api.test→127.0.0.1$" || fail "run-in-active-test: status line $(status_line)"
# No environment: the base table alone, and the status line as it always was.
run_cli run-without-environment 0 --dir "$work/dir" run profile --env ''
has run-without-environment "Host: 127.0.0.1:$dev_port"
status_line | grep -qE "^【状态】GET 200 OK · [0-9.]+ ms · [0-9,]+ 字节$" || fail "run-without-environment: $(status_line)"

run_cli unknown-environment 2 --dir "$work/dir" send --url 'http://#host#/echo' --env 生产
[ "$(cat "$work/err")" = "quillmox-cli: send: --env: Config.ini has no environment named '生产' (known: 开发, 测试); see 'quillmox-cli send --help'" ] \
  || fail "unknown-environment: $(cat "$work/err")"
lacks unknown-environment "【URL】" out

# A secret constant: its variable gives the value, the log masks it, the server gets it.
TOKEN=tok-Secret-1 run_cli secret-masked 0 --dir "$work/dir" send --url 'http://#host#/echo?t=#token#' \
  --header 'X-Token: #token#' --env 开发
has secret-masked "【URL】http://127.0.0.1:$dev_port/echo?t=******"
has secret-masked "【请求头】X-Token: ******"
# The echo is the server's answer, shown as it came.
has secret-masked "GET /echo?t=tok-Secret-1"
[ "$(grep -c 'tok-Secret-1' "$work/out")" = 2 ] || fail "secret-masked: the value outside the echoed request and header"
TOKEN=tok-Secret-1 run_cli secret-json 0 --dir "$work/dir" send --url 'http://#host#/echo?t=#token#' --env 开发 --json
python3 -c 'import json, sys; s = json.loads(open(sys.argv[1]).readline()); assert s["url"].endswith("t=******"), s["url"]; assert s["status_line"].endswith(" · 环境 开发"), s' \
  "$work/out" || fail "secret-json: url and status line"

run_cli secret-without-variable 2 --dir "$work/dir" send --url 'http://#host#/echo?t=#token#'
[ "$(cat "$work/err")" = "quillmox-cli: send: the secret constant #token# has no value: set the environment variable TOKEN; nothing was sent; see 'quillmox-cli send --help'" ] \
  || fail "secret-without-variable: $(cat "$work/err")"
# One that the request does not name needs no variable.
run_cli secret-unused 0 --dir "$work/dir" send --url 'http://#host#/echo?u=#user#' --env 开发
TOKEN=$'\xff' run_cli secret-not-utf8 2 --dir "$work/dir" send --url 'http://#host#/echo?t=#token#'
[ "$(cat "$work/err")" = "quillmox-cli: send: the environment variable TOKEN of the secret constant #token# is not UTF-8; see 'quillmox-cli send --help'" ] \
  || fail "secret-not-utf8: $(cat "$work/err")"

# The curl command names the variable; bash and curl then send what quillmox-cli sends.
TOKEN=tok-Secret-1 run_cli print-curl 0 --dir "$work/dir" send --url 'http://#host#/echo?t=#token#' --print-curl
lacks print-curl tok-Secret-1 out
has print-curl "'http://api.test:$test_port/echo?t='\"\$TOKEN\""
has print-curl "--resolve 'api.test:$test_port:127.0.0.1'"
TOKEN=tok-Secret-2 bash "$work/out" >"$work/curl-answer" 2>/dev/null || fail "print-curl: curl failed"
grep -qF "GET /echo?t=tok-Secret-2" "$work/curl-answer" || fail "print-curl: curl sent $(head -n 1 "$work/curl-answer")"
grep -qF "Host: api.test:$test_port" "$work/curl-answer" || fail "print-curl: curl's host"
run_cli curl-record 0 --dir "$work/dir" curl profile --env 开发
has curl-record "'http://127.0.0.1:$dev_port/echo?u=zhang'"
lacks curl-record "--resolve" out

TOKEN=tok-Secret-1 run_cli expand-masked 0 --dir "$work/dir" expand --url 'http://#host#/?t=#token#' --params 'u=#user#'
[ "$(cat "$work/out")" = "http://api.test:$test_port/?t=******
u=zhang" ] || fail "expand-masked: $(cat "$work/out")"

# Nothing of it reached the file, which reads as it did.
cmp -s "$work/dir/Config.ini" "$work/config-before" || fail "Config.ini changed"
lacks config tok-Secret "dir/Config.ini"

if [ "$failures" != 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all environment checks passed"
