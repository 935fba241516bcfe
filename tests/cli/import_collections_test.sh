#!/usr/bin/env bash
# quillmox-cli import postman|openapi on the files of tests/fixtures/import: the records it writes
# reach the raw capture server as the collection describes them when run; the same OpenAPI
# document in JSON and in YAML gives the same Dve.ini; taken names, --dry-run and bad files
# write nothing.
# Usage: import_test.sh PATH_TO_QUILLMOX_CLI PATH_TO_SERVE_LOCAL PATH_TO_FIXTURES
set -uo pipefail
cli=$1
serve=$2
fixtures=$3
work=$(mktemp -d)
mkfifo "$work/capture.in" "$work/capture.out"
"$serve" capture <"$work/capture.in" >"$work/capture.out" &
server_pid=$!
exec {to_server}>"$work/capture.in" {from_server}<"$work/capture.out"
trap 'exec {to_server}>&-; wait "$server_pid" 2>/dev/null; rm -rf "$work"' EXIT
read -r port <&"$from_server"
base="http://127.0.0.1:$port"
export LC_ALL=C.UTF-8
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

# run_cli NAME STATUS ARGS...: quillmox-cli with its output in $work/out and $work/err.
run_cli() {
  local name=$1 status=$2
  shift 2
  "$cli" "$@" >"$work/out" 2>"$work/err"
  local rc=$?
  if [ "$rc" != "$status" ]; then fail "$name: status $rc (want $status)"; sed 's/^/  stderr: /' "$work/err"; fi
}
# sent NAME DIR RECORD: runs the record and leaves the one request the server received in $work/sent.
sent() {
  run_cli "$1" 0 --dir "$2" run "$3"
  echo "save $work/sent" >&"$to_server"
  read -r count <&"$from_server"
  [ "$count" = 1 ] || fail "$1: $count requests reached the server"
}
# has NAME TEXT: the request received holds the line TEXT (CR LF ended), or ends with it (the body).
has() {
  grep -qaxF -- "$2"$'\r' "$work/sent" || [ "$(tail -c ${#2} "$work/sent")" = "$2" ] ||
    { fail "$1: no line '$2' in the request"; sed 's/^/  sent: /' "$work/sent" | head -20; }
}

# ---- a Postman collection with an environment file, run against the capture server ----
sed "s/PORT/$port/" "$fixtures/shop.postman_environment.json" >"$work/env.json"
mkdir "$work/p"
run_cli postman 0 --dir "$work/p" import postman "$fixtures/shop.postman_collection.json" --environment "$work/env.json"
grep -qxF "quillmox-cli: import: wrote 7 records, 6 constants of the environment 商城接口 (active)" "$work/err" ||
  fail "postman: the summary"
# What could not be carried over, by record, after the import.
for notice in "用户/登录: 测试脚本未导入" "用户/资料/上传头像: 文件字段 avatar 需在表单里选择文件" \
  "下单: 预请求脚本未导入" "查询商品: 认证方式 awsv4 未导入" "查询商品: 请求体 graphql 未导入"; do
  grep -qxF "quillmox-cli: import: $notice" "$work/err" || fail "postman: notice '$notice'"
done
[ "$(grep -c '' "$work/out")" = 13 ] || fail "postman: 7 records and 6 constants listed"

sent postman-urlencoded "$work/p" "用户/登录"
has postman-urlencoded "POST /login HTTP/1.1"
has postman-urlencoded "X-Client: quillmox 3"
has postman-urlencoded "Content-Type: application/x-www-form-urlencoded"
has postman-urlencoded "user=tester&password=a%26b%3Dc%201"
grep -qa "^Authorization" "$work/sent" && fail "postman-urlencoded: noauth sends no Authorization"

sent postman-raw-json "$work/p" "下单"
has postman-raw-json "POST /orders?channel=app HTTP/1.1"
has postman-raw-json "Authorization: Bearer tok-123"
has postman-raw-json "Content-Type: application/json"
grep -qaE '^\{"sku":"A-100","count":2,"at":[0-9]{10},"id":"#\$guid#"\}$' <(tail -c 200 "$work/sent" | tr -d '\r' | tail -1) ||
  fail "postman-raw-json: the body"

sent postman-raw-xml "$work/p" "备注"
has postman-raw-xml "PUT /orders/1/note HTTP/1.1"
has postman-raw-xml "Content-Type: application/xml"
has postman-raw-xml "<note>A-100</note>"

sent postman-basic "$work/p" "后台统计"
has postman-basic "GET /admin/stats?day=1 HTTP/1.1"
has postman-basic "Authorization: Basic YWRtaW46czNjcmV0"

sent postman-none "$work/p" "健康检查"
has postman-none "GET /health HTTP/1.1"

# The multipart record sends its text field and wants the file chosen.
sed -n '/^\[用户\/资料\/上传头像\]/,/^\[/p' <(iconv -f gbk -t utf-8 "$work/p/Dve.ini") | grep -qxF $'参数=nick=小明&avatar=#files#\r' ||
  fail "postman-formdata: the parameters"

# ---- a second import of the same names: refused, and neither file changes ----
cp "$work/p/Dve.ini" "$work/dve.before"
cp "$work/p/Config.ini" "$work/config.before"
run_cli postman-again 1 --dir "$work/p" import postman "$fixtures/shop.postman_collection.json"
grep -qF "已有同名记录" "$work/err" || fail "postman-again: names the taken records"
cmp -s "$work/p/Dve.ini" "$work/dve.before" || fail "postman-again: Dve.ini changed"
cmp -s "$work/p/Config.ini" "$work/config.before" || fail "postman-again: Config.ini changed"
run_cli postman-replace 0 --dir "$work/p" import postman "$fixtures/shop.postman_collection.json" --replace
cmp -s "$work/p/Dve.ini" "$work/dve.before" || fail "postman-replace: the same records again"
iconv -f gbk -t utf-8 "$work/p/Config.ini" | grep -qxF $'#baseUrl#=http://127.0.0.1:9\r' ||
  fail "postman-replace: the collection's own value without the environment file"

# ---- --dry-run writes nothing ----
mkdir "$work/dry"
run_cli dry-run 0 --dir "$work/dry" import openapi "$fixtures/petstore.yaml" --dry-run
grep -qF "would write 6 records" "$work/err" || fail "dry-run: the summary"
grep -qxF "listPets	GET http://127.0.0.1:9/v1/pets?limit=20&tag=猫" "$work/out" || fail "dry-run: lists the records"
[ -z "$(ls "$work/dry")" ] || fail "dry-run: wrote $(ls "$work/dry")"

# ---- OpenAPI: JSON and YAML give the same files; the records reach the server ----
mkdir "$work/oj" "$work/oy"
run_cli openapi-json 0 --dir "$work/oj" import openapi "$fixtures/petstore.json" --server "$base/v1"
run_cli openapi-yaml 0 --dir "$work/oy" import openapi "$fixtures/petstore.yaml" --server "$base/v1/"
cmp -s "$work/oj/Dve.ini" "$work/oy/Dve.ini" || fail "openapi: JSON and YAML give other records"
cmp -s "$work/oj/Config.ini" "$work/oy/Config.ini" || fail "openapi: JSON and YAML give other constants"

sent openapi-query "$work/oy" listPets
has openapi-query "GET /v1/pets?limit=20&tag=%E7%8C%AB HTTP/1.1"
has openapi-query "X-Trace-Id: t-1"
sent openapi-schema-body "$work/oy" createPet
has openapi-schema-body "POST /v1/pets HTTP/1.1"
has openapi-schema-body '{"name":"","tags":[],"owner":{"name":"","pets":[],"best":null},"age":0,"vaccinated":false}'
sent openapi-path-constant "$work/oy" updatePet
has openapi-path-constant "PUT /v1/pets/42 HTTP/1.1"
has openapi-path-constant '{"name":"Tom"}'
sent openapi-cookie "$work/oy" "GET /pets/{petId}"
has openapi-cookie "GET /v1/pets/42 HTTP/1.1"
grep -qa "^Cookie: session=abc" "$work/sent" || fail "openapi-cookie: the cookie parameter"
sent openapi-form "$work/oy" uploadPhoto
has openapi-form "caption=on%20the%20sofa%20%26%20asleep&public=false"

# ---- files that are not of their format: the place named, nothing written ----
printf '{\n  "info": {"name": "c"},\n  "item": [,]\n}\n' >"$work/bad.json"
printf 'openapi: 3.0.0\npaths:\n  /a: [1, 2\n  /b: {}\n' >"$work/bad.yaml"
printf '{"info": {"name": "c"}, "item": [{"name": "f", "item": [{"name": "a", "request": {"method": "GET"}}]}]}' >"$work/nourl.json"
printf 'openapi: 3.0.0\n' >"$work/nopaths.yml"
truncate -s 257M "$work/huge.json"
mkdir "$work/e"
while IFS='|' read -r name format file message; do
  run_cli "error-$name" 1 --dir "$work/e" import "$format" "$work/$file"
  grep -qF -- "$message" "$work/err" || { fail "error-$name: no '$message'"; sed 's/^/  stderr: /' "$work/err"; }
  [ -z "$(ls "$work/e")" ] || fail "error-$name: wrote $(ls "$work/e")"
done <<'EOF_CASES'
bad-json|postman|bad.json|bad.json": JSON 语法错误（3:12）
bad-yaml|openapi|bad.yaml|YAML 语法错误（4:
missing-url|postman|nourl.json|缺少字段 item[0].item[0].request.url
missing-paths|openapi|nopaths.yml|缺少字段 paths
too-large|openapi|huge.json|269484032 字节，超过导入的上限 256 MiB
not-there|postman|none.json|none.json" 不存在
EOF_CASES
run_cli usage-format 2 import swagger "$work/bad.json"
run_cli usage-server 2 import postman "$work/bad.json" --server "$base"

[ "$failures" = 0 ] && echo "all import tests passed"
exit "$failures"
