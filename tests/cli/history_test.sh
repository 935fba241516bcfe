#!/usr/bin/env bash
# quillmox-cli history against a test HTTP server (a process of its own): sends kept with --history
# and with 命令行保存历史, list and its filters, show, resend, delete and clear; a secret constant's
# value never in the file; two command lines writing at once; a loop killed with SIGKILL; a damaged
# file put aside.
# Usage: history_test.sh PATH_TO_QUILLMOX_CLI PATH_TO_SERVE_LOCAL
set -uo pipefail
cli=$1
serve=$2
# shellcheck source=local_server.sh
. "$(dirname "$0")/local_server.sh"
has() { grep -qF -- "$2" "$work/out" || { fail "$1: no line with '$2'"; sed 's/^/  out: /' "$work/out"; }; }
lines() { wc -l <"$work/out" | tr -d ' '; }
gbk() { iconv -f UTF-8 -t GBK; }

dir="$work/dir"
mkdir "$dir"
printf '[常量]\r\n#token#=\r\n[机密]\r\n#token#=1\r\n' | gbk >"$dir/Config.ini"
export TOKEN=tok-Secret-9157

run_cli kept-ok 0 --dir "$dir" send --url "$base/status/200?t=#token#" --header 'X-Token: #token#' --history
run_cli kept-error 1 --dir "$dir" send --url "$base/status/404" --history
run_cli not-kept 0 --dir "$dir" send --url "$base/peer"
[ -f "$dir/History.db" ] || fail "no History.db"
[ "$(stat -c %a "$dir/History.db")" = 600 ] || fail "History.db mode $(stat -c %a "$dir/History.db")"

run_cli list 0 --dir "$dir" history list
[ "$(lines)" = 2 ] || fail "list: $(lines) lines"
head -n 1 "$work/out" | grep -qE "^2  .*  GET  404  [0-9]+ ms  [0-9]+ B  $base/status/404$" || fail "list: first line $(head -n 1 "$work/out")"
sed -n 2p "$work/out" | grep -qF "$base/status/200?t=******" || fail "list: second line $(sed -n 2p "$work/out")"
run_cli list-4xx 0 --dir "$dir" history list --status 4xx
[ "$(lines)" = 1 ] && has list-4xx "/status/404"
run_cli list-match 0 --dir "$dir" history list --match 'status/200' --json
[ "$(lines)" = 1 ] && has list-match '"status":200'
run_cli list-future 0 --dir "$dir" history list --since 2200-01-01
[ "$(lines)" = 0 ] || fail "list-future: $(lines) lines"

run_cli show 0 --dir "$dir" history show 2
has show "GET $base/status/404"
has show "GET 404 Not Found"
has show "error body 404"
run_cli show-json 0 --dir "$dir" history show 1 --json
has show-json '"form":{"params":"","url":"'"$base"'/status/200?t=#token#"}'

# The secret's value: sent (the server saw it), never in the history's files.
cat "$dir"/History.db* >"$work/bytes"
! grep -qaF "$TOKEN" "$work/bytes" || fail "the secret's value is in History.db"
grep -qaF '#token#' "$work/bytes" || fail "the form's #token# is not in History.db"

# resend: the form again, its token expanded anew.
run_cli resend 0 --dir "$dir" history resend 1 --history
has resend "【URL】$base/status/200?t=******"
has resend "【请求头】X-Token: ******"
has resend "【状态】GET 200 OK"
run_cli after-resend 0 --dir "$dir" history list
[ "$(lines)" = 3 ] || fail "after-resend: $(lines) lines"

run_cli delete 0 --dir "$dir" history delete 2
run_cli show-deleted 1 --dir "$dir" history show 2
run_cli delete-again 1 --dir "$dir" history delete 2
run_cli no-number 2 --dir "$dir" history show
run_cli bad-class 2 --dir "$dir" history list --status 6xx
run_cli clear 0 --dir "$dir" history clear
run_cli list-cleared 0 --dir "$dir" history list
[ "$(lines)" = 0 ] || fail "list-cleared: $(lines) lines"

# The setting alone keeps the sends of send.
printf '[选项]\r\n命令行保存历史=1\r\n' | gbk >>"$dir/Config.ini"
run_cli setting 0 --dir "$dir" send --url "$base/peer"
run_cli setting-list 0 --dir "$dir" history list
[ "$(lines)" = 1 ] || fail "setting-list: $(lines) lines"

# Two command lines at once, 200 sends each: all 400 kept.
two="$work/two"
mkdir "$two"
"$cli" --dir "$two" send --url "$base/peer?" --params 'a=#xhs1##xhe200#' --history >/dev/null 2>"$work/err1" &
first=$!
"$cli" --dir "$two" send --url "$base/peer?" --params 'b=#xhs1##xhe200#' --history >/dev/null 2>"$work/err2" &
second=$!
wait "$first" || fail "first loop: $(cat "$work/err1")"
wait "$second" || fail "second loop: $(cat "$work/err2")"
grep -h 'history:' "$work/err1" "$work/err2" && fail "two-loops: the history reported an error"
run_cli two-loops 0 --dir "$two" history list --limit 1000
[ "$(lines)" = 400 ] || fail "two-loops: $(lines) sends kept"
[ "$(grep -c 'peer?a=' "$work/out")" = 200 ] || fail "two-loops: $(grep -c 'peer?a=' "$work/out") of the first loop"

# A loop killed with SIGKILL: the file opens and keeps what was written before.
killed="$work/killed"
mkdir "$killed"
"$cli" --dir "$killed" send --url "$base/peer?" --params 'k=#xhs1##xhe100000#' --history >/dev/null 2>&1 &
loop=$!
seen=0
while [ "$seen" -lt 50 ]; do
  sleep 0.1
  seen=$("$cli" --dir "$killed" history list --limit 100000 2>/dev/null | wc -l)
done
kill -KILL "$loop"
wait "$loop" 2>/dev/null
run_cli after-kill 0 --dir "$killed" history list --limit 100000
[ "$(lines)" -ge "$seen" ] || fail "after-kill: $(lines) sends, $seen before the kill"
[ -s "$work/err" ] && fail "after-kill: $(cat "$work/err")"

# A file that is no database: put aside, a new one begun, the command goes on.
damaged="$work/damaged"
mkdir "$damaged"
head -c 5000 /dev/urandom >"$damaged/History.db"
run_cli damaged 0 --dir "$damaged" history list
grep -qF "已损坏" "$work/err" || fail "damaged: no message ($(cat "$work/err"))"
ls "$damaged"/History.db.damaged-* >/dev/null 2>&1 || fail "damaged: nothing put aside"
run_cli damaged-again 0 --dir "$damaged" history list
[ -s "$work/err" ] && fail "damaged-again: $(cat "$work/err")"

[ "$failures" = 0 ] && echo "all history checks passed"
exit $((failures > 0))
