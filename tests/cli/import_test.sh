#!/usr/bin/env bash
# quillmox-cli import, run as a real process against the raw capture server (a process of its own):
# curl commands sent by curl itself and by the record imported from them; a HAR written from the
# server's own recording of a session, imported and sent again; and what import refuses, names and
# writes.
# Usage: import_test.sh PATH_TO_QUILLMOX_CLI PATH_TO_SERVE_LOCAL
set -uo pipefail
cli=$1
serve=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
mkfifo "$work/capture.in" "$work/capture.out"
"$serve" capture <"$work/capture.in" >"$work/capture.out" &
server_pid=$!
exec {to_server}>"$work/capture.in" {from_server}<"$work/capture.out"
trap 'exec {to_server}>&-; wait "$server_pid" 2>/dev/null; rm -rf "$work"' EXIT
read -r port <&"$from_server"
base="http://127.0.0.1:$port"
export HOME=$work/home LC_ALL=C.UTF-8
mkdir -p "$HOME" "$work/d"
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

# save FILE: the requests the server received since the last save into FILE, their number in $count.
save() {
  echo "save $1" >&"$to_server"
  read -r count <&"$from_server"
}
# same NAME A B [HEADER...]: B holds the requests of A.
same() {
  local name=$1
  shift
  python3 "$here/recorded_requests.py" compare "$@" >"$work/diff" || { fail "$name:"; sed 's/^/  /' "$work/diff"; }
}

# ---- curl commands: curl's request and the imported record's are the same ----
printf 'file content\r\nline 2' >"$work/upload.txt"
n=0
while IFS='|' read -r name headers command; do
  command=${command//BASE/$base}
  command=${command//UPLOAD/$work/upload.txt}
  eval "args=($command)"
  curl -s -o /dev/null "${args[@]}" || fail "$name: curl failed"
  save "$work/curl-$name"
  n=$((n + 1))
  printf 'curl %s\n' "$command" | "$cli" --dir "$work/d" import curl --name "c$n" >"$work/out" 2>"$work/err" ||
    { fail "$name: import"; sed 's/^/  stderr: /' "$work/err"; }
  "$cli" --dir "$work/d" run "c$n" >/dev/null 2>&1
  save "$work/sent-$name"
  # shellcheck disable=SC2086
  same "curl-$name" "$work/curl-$name" "$work/sent-$name" $headers
done <<'EOF'
headers|X-Token Accept|BASE/h -H 'X-Token: abc' -H 'Accept: application/json'
data|Content-Type|-d 'a=1&b=two' BASE/d
data-urlencode|Content-Type|--data-urlencode 'q=a b&c' --data-urlencode 'n=中文' BASE/u
form-file|X-None|-F 'doc=@UPLOAD' -F 'x=1' BASE/upload
basic-auth|Authorization|-u 'user:pa ss' BASE/a
put-json|Content-Type|-X PUT -H 'Content-Type: application/json' -d '{"a":1,"s":"x y"}' BASE/items/7
compressed|X-None|--compressed BASE/c
cookies|Cookie|-b 'sid=1; lang=zh' BASE/k
agent-and-referer|User-Agent Referer|-A 'MyAgent/2.0' -e 'http://ref.example/' BASE/ae
get-data|X-None|-G -d 'k=v' 'BASE/q?x=1&y=%20z'
EOF
printf 'curl %s/x -H "X-Old: 1"' "$base" | "$cli" --dir "$work/d" import curl --name c1 >/dev/null 2>"$work/err"
[ $? = 1 ] && grep -q '记录 c1 已存在' "$work/err" || fail "a taken name is refused"
printf 'curl %s/new' "$base" | "$cli" --dir "$work/d" import curl --name C1 --replace >/dev/null 2>&1 ||
  fail "--replace"
"$cli" --dir "$work/d" curl c1 | grep -q "^curl '$base/new'" || fail "--replace: the new record"
grep -qi 'X-Token' <(sed -n '/^\[C1\]/,/^\[/p' "$work/d/Dve.ini") && fail "--replace keeps the old keys"
# Notices of the window's import on standard error; --dry-run writes nothing.
cp "$work/d/Dve.ini" "$work/dve-before"
printf 'curl %s/n --max-redirs 3 -d x=1' "$base" >"$work/command.sh"
"$cli" --dir "$work/d" import curl --name dry --dry-run --file "$work/command.sh" >"$work/out" 2>"$work/err" ||
  fail "dry run: status"
grep -qx '\[dry\]' "$work/out" && grep -qx '动作=POST' "$work/out" && grep -qx "URL=$base/n" "$work/out" ||
  { fail "dry run: the section"; sed 's/^/  /' "$work/out"; }
grep -q '^quillmox-cli: import: --max-redirs 3：' "$work/err" || fail "dry run: the notice"
cmp -s "$work/dve-before" "$work/d/Dve.ini" || fail "dry run wrote Dve.ini"

# ---- a HAR of a session: written from the recording, imported, sent again ----
curl -s -o /dev/null "$base/api/items?page=2&q=a%20b" -H 'Accept: application/json' -b 'sid=s1; lang=zh' \
  -A 'Browser/1.0' -e "$base/app"
curl -s -o /dev/null "$base/api/login" -d 'user=li&pass=s%26cret' -A 'Browser/1.0'
curl -s -o /dev/null -X PUT "$base/api/items/7" -H 'Content-Type: application/json; charset=utf-8' \
  -d '{"name":"中文","n":1}'
curl -s -o /dev/null -X DELETE "$base/api/items/7" -H 'Authorization: Bearer t0k'
curl -s -o /dev/null "$base/api/items?page=3" -H 'Accept: application/json'
curl -s -o /dev/null "$base/api/upload" -H 'Content-Type: multipart/form-data; boundary=XyZ' \
  --data-binary $'--XyZ\r\nContent-Disposition: form-data; name="t"\r\n\r\nhello\r\n--XyZ--\r\n'
save "$work/session"
[ "$count" = 6 ] || fail "the session made $count requests"
python3 "$here/recorded_requests.py" har "$work/session" "$base" >"$work/session.har"
mkdir "$work/h"
"$cli" --dir "$work/h" import har "$work/session.har" >"$work/out" 2>"$work/err" ||
  { fail "har: status"; sed 's/^/  stderr: /' "$work/err"; }
[ "$(cat "$work/out")" = "GET /api/items
POST /api/login
PUT /api/items/7
DELETE /api/items/7
GET /api/items (2)
POST /api/upload" ] || { fail "har: the names"; sed 's/^/  /' "$work/out"; }
# The program trims a parameter text: the multipart body's last line end goes, as the notice says.
[ "$(cat "$work/err")" = "quillmox-cli: import: 第 6 项 POST /api/upload：参数 首尾的空白或换行发送时会去掉" ] ||
  { fail "har: notices"; sed 's/^/  /' "$work/err"; }
"$cli" --dir "$work/h" run --all >/dev/null 2>&1
save "$work/resent"
same har "$work/session" "$work/resent"

# Filters, a prefix, names against the records there, a dry run.
"$cli" --dir "$work/h" import har "$work/session.har" --method post --prefix 'v2 ' --dry-run >"$work/out" 2>&1 ||
  fail "har filter: status"
[ "$(grep '^\[' "$work/out" | tr '\n' ' ')" = "[v2 POST /api/login] [v2 POST /api/upload] " ] ||
  { fail "har --method --prefix"; sed 's/^/  /' "$work/out"; }
"$cli" --dir "$work/h" import har "$work/session.har" --match '*/items/*' --dry-run >"$work/out" 2>&1
[ "$(grep '^\[' "$work/out" | tr '\n' ' ')" = "[PUT /api/items/7 (2)] [DELETE /api/items/7 (2)] " ] ||
  { fail "har --match against the records there"; sed 's/^/  /' "$work/out"; }
"$cli" --dir "$work/h" import har "$work/session.har" --match '*/items/*' --replace >"$work/out" 2>&1
[ "$(grep -c '^\[PUT /api/items/7' "$work/h/Dve.ini")" = 1 ] || fail "har --replace made a second record"

# What cannot be carried, listed by entry at the end; a file that is no HAR leaves Dve.ini alone.
cat >"$work/odd.har" <<EOF
{"log":{"entries":[
 {"request":{"method":"GET","url":"wss://127.0.0.1/socket"}},
 {"request":{"method":"POST","url":"$base/up","headers":[{"name":"Host","value":"api.test"}],
  "postData":{"mimeType":"multipart/form-data","params":[{"name":"f","fileName":"a.png"}]}}}]}}
EOF
"$cli" --dir "$work/h" import har "$work/odd.har" --dry-run >"$work/out" 2>"$work/err" || fail "odd har: status"
[ "$(cat "$work/err")" = "quillmox-cli: import: 第 1 项 GET wss://127.0.0.1/socket：URL 不是 http 或 https，没有导入
quillmox-cli: import: 第 2 项 POST /up：HAR 文件中没有上传文件的内容：请在「选择文件」中选择要上传的 a.png" ] ||
  { fail "odd har: notices"; sed 's/^/  /' "$work/err"; }
grep -qx '请求头=Host: api.test' "$work/out" || { fail "odd har: a Host of its own"; sed 's/^/  /' "$work/out"; }
cp "$work/h/Dve.ini" "$work/dve-before"
printf '{"log":{"entries":[{"request":{"method":"GET","url":"%s/"}}\n,]}}' "$base" >"$work/bad.har"
"$cli" --dir "$work/h" import har "$work/bad.har" >/dev/null 2>"$work/err"
[ $? = 1 ] && grep -q 'HAR 文件不是有效的 JSON（第 2 行第 2 列）' "$work/err" || { fail "bad json"; cat "$work/err"; }
printf '{"log":{"version":"1.2"}}' >"$work/empty.har"
"$cli" --dir "$work/h" import har "$work/empty.har" >/dev/null 2>"$work/err"
[ $? = 1 ] && grep -q 'HAR 文件中没有 log.entries' "$work/err" || { fail "no log.entries"; cat "$work/err"; }
truncate -s 1G "$work/huge.har"
"$cli" --dir "$work/h" import har "$work/huge.har" >/dev/null 2>"$work/err"
[ $? = 1 ] && grep -q '文件有 1,073,741,824 字节，超过 256 MiB，没有读取' "$work/err" || { fail "huge har"; cat "$work/err"; }
cmp -s "$work/dve-before" "$work/h/Dve.ini" || fail "a refused HAR changed Dve.ini"

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all import checks passed"
