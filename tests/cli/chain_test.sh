#!/usr/bin/env bash
# quillmox-cli run NAME... and --extract against a real PHP application (php -S): login.php starts a
# PHP session and answers its token, profile.php answers the user's name only to a request with the
# session's cookie and the token in X-Token. The records share one jar and the values taken.
# Usage: chain_test.sh PATH_TO_QUILLMOX_CLI PHP_SITE_DIRECTORY
set -uo pipefail
cli=$1
site=$2
work=$(mktemp -d)
mkdir "$work/sessions" "$work/dir"
php -n -d "session.save_path=$work/sessions" -S 127.0.0.1:0 -t "$site" >"$work/php.log" 2>&1 &
php_pid=$!
trap 'kill "$php_pid" 2>/dev/null; wait "$php_pid" 2>/dev/null; rm -rf "$work"' EXIT
# "... Development Server (http://127.0.0.1:PORT) started"
for _ in $(seq 500); do
  port=$(sed -n 's/.*(http:\/\/127\.0\.0\.1:\([0-9]*\)).*/\1/p' "$work/php.log" | head -n 1)
  [ -n "$port" ] && break
  sleep 0.02
done
[ -n "$port" ] || { echo "php did not start: $(cat "$work/php.log")"; exit 1; }
base="http://127.0.0.1:$port"
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
untimed() { sed -E 's/ · [0-9][0-9.,]* (ms|s)( · |$)/ · T\2/g'; }

# run ARGS... : the program's output in out and err, its status in rc.
run() {
  "$cli" --dir "$work/dir" "$@" >"$work/out" 2>"$work/err"
  rc=$?
}

# The records as the window saves them: GBK, CR LF; the user's name is Chinese.
gbk() { iconv -f UTF-8 -t GBK; }
{
  printf '[login]\r\nURL=%s/login.php?\r\n' "$base"
  printf '参数=user=张三\r\n提取=token=json:$.data.token\r\n' | gbk
  printf '[profile]\r\nURL=%s/profile.php\r\n' "$base"
  printf '请求头=X-Token: #token#\r\n提取=name=json:$.data.name\r\n' | gbk
  printf '[bad]\r\nURL=%s/login.php\r\n' "$base"
  printf '提取=\\:# fine\\r\\ntoken=json:data.token\r\n' | gbk
} >"$work/dir/Dve.ini"

# Alone, the profile is refused: no session, no token; its rule finds no name in the answer. One
# record's reports are those of before, without the record's name.
run run profile
refused="GET 401 Unauthorized · T · 38 字节 · 提取失败：\$.data.name 不存在"
[ "$rc" = 1 ] || fail "profile alone: status $rc (want 1)"
[ "$(grep '^【状态】' "$work/out" | untimed)" = "【状态】$refused" ] ||
  fail "profile alone: status line $(grep '^【状态】' "$work/out")"
[ "$(untimed <"$work/err")" = "quillmox-cli: send 1: $refused" ] || fail "profile alone: standard error $(cat "$work/err")"

# The chain: the log-in's token goes into the profile's header, its session cookie through the jar.
run run login profile
[ "$rc" = 0 ] || { fail "login profile: status $rc (want 0)"; sed 's/^/  /' "$work/err" "$work/out"; }
[ ! -s "$work/err" ] || fail "login profile: standard error $(cat "$work/err")"
token=$(sed -n 's/^【提取】token = \([0-9a-f]\{32\}\)$/\1/p' "$work/out")
[ -n "$token" ] || fail "login profile: no token line"
grep -q "^【请求头】X-Token: $token\$" "$work/out" || fail "login profile: the token in the profile's header"
grep -q '^【返回】{"code":0,"data":{"name":"张三"}}$' "$work/out" || fail "login profile: the user's name"
grep -q '^【提取】name = 张三$' "$work/out" || fail "login profile: the name taken from the GBK answer"
[ "$(grep -c '^【状态】GET 200 OK' "$work/out")" = 2 ] || fail "login profile: two sends"
# Each record's log in turn, the log-in's first.
[ "$(sed -n 's/^【提取】\([a-z]*\) = .*/\1/p' "$work/out" | tr '\n' ' ')" = "token name " ] || fail "login profile: order"

# The wrong order: the profile fails and names its record, the log-in still runs; status 1.
run run profile login
[ "$rc" = 1 ] || fail "profile login: status $rc (want 1)"
[ "$(untimed <"$work/err")" = "quillmox-cli: profile: send 1: $refused" ] ||
  fail "profile login: standard error $(cat "$work/err")"
grep -q '^【提取】token = ' "$work/out" || fail "profile login: the log-in ran"

# --extract holds for every record of the chain, after the record's own rules; a rule that finds
# nothing fails its send with the cause on the status line.
run run login profile --extract 'code=json:$.code' --extract 'sid=cookie:PHPSESSID'
[ "$rc" = 0 ] || fail "--extract for each record: status $rc"
[ "$(grep -c '^【提取】code = 0$' "$work/out")" = 2 ] || fail "--extract for each record: code twice"
[ "$(grep -c '^【提取】sid = [0-9a-z]\{20,\}$' "$work/out")" = 2 ] || fail "--extract: the session cookie"
run run login profile --extract 'x=json:$.data.nope'
[ "$rc" = 1 ] || fail "a rule that finds nothing: status $rc (want 1)"
grep -q '^【状态】GET 200 OK · .* · 提取失败：$.data.nope 不存在$' "$work/out" || fail "a rule that finds nothing: status line"
grep -q '^quillmox-cli: login: send 1: GET 200 OK · .* · 提取失败：$.data.nope 不存在$' "$work/err" ||
  fail "a rule that finds nothing: standard error $(cat "$work/err")"

# send --extract: within one run the value of send 1 reaches send 2 (the repeat count).
run send --url "$base/next.php?" --params 'n=#n#' --repeat 3 --extract 'n=json:$.next'
[ "$rc" = 0 ] || fail "send --extract: status $rc"
[ "$(grep '^【返回】' "$work/out" | tr '\n' ' ')" = '【返回】{"n":"#n#","next":1} 【返回】{"n":"1","next":2} 【返回】{"n":"2","next":3} ' ] ||
  fail "send --extract: each send takes the value of the one before: $(grep '^【返回】' "$work/out")"

# Refused before anything is sent: a record that does not exist, a record's bad rule, a bad --extract.
before=$(wc -l <"$work/php.log")
run run login missing profile
[ "$rc" = 1 ] && [ "$(cat "$work/err")" = "quillmox-cli: run: No saved record named missing" ] && [ ! -s "$work/out" ] ||
  fail "missing record: status $rc, $(cat "$work/err")"
run run login bad
[ "$rc" = 2 ] && [ ! -s "$work/out" ] || fail "bad rule: status $rc"
[ "$(cat "$work/err")" = "quillmox-cli: run: the record bad: 提取规则第 2 行：JSON 路径“data.token”无法读取（JSON path error at offset 0: a path starts with \$）：应为如 \$.data.token、\$.list[0]、\$['名称']; nothing was sent" ] ||
  fail "bad rule: $(cat "$work/err")"
run send --url "$base/login.php" --extract 'token json:$.a'
[ "$rc" = 2 ] && [ ! -s "$work/out" ] || fail "bad --extract: status $rc"
grep -q "^quillmox-cli: send: --extract 'token json:\$.a': “token json:\$.a”缺少“=”：每行应为「名称=种类:参数」" "$work/err" ||
  fail "bad --extract: $(cat "$work/err")"
run run login --extract 'a=regex:('
[ "$rc" = 2 ] && [ ! -s "$work/out" ] || fail "--extract that does not compile: status $rc"
[ "$(wc -l <"$work/php.log")" = "$before" ] || fail "a refused run sent something"

# --json: each record's sends and totals in turn.
run run login profile --json
[ "$rc" = 0 ] || fail "--json: status $rc"
python3 - "$work/out" <<'PY' || fail "--json: the lines"
import json, sys
lines = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8")]
assert [l["type"] for l in lines] == ["send", "totals", "send", "totals"], lines
# The profile's answer is GBK, so its body comes as base64.
assert lines[2]["status"] == 200 and lines[2]["body_base64"], lines[2]
assert all(l["exit_status"] == 0 for l in lines if l["type"] == "totals"), lines
PY

[ "$failures" = 0 ] && echo "all chain checks passed"
exit $((failures > 0))
