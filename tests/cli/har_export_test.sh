#!/usr/bin/env bash
# quillmox-cli history export --har against a test HTTP server (a process of its own): a redirect
# chain, a JSON POST, a 404, a gzip answer and cookies set, kept with --history, then exported and
# read back with Python's json module as a second tool would read the file.
# Usage: har_export_test.sh PATH_TO_QUILLMOX_CLI PATH_TO_SERVE_LOCAL
set -uo pipefail
cli=$1
serve=$2
# shellcheck source=local_server.sh
. "$(dirname "$0")/local_server.sh"

dir="$work/dir"
mkdir "$dir"
run_cli redirect 0 --dir "$dir" send --url "$base/count/2" --history
run_cli post-json 0 --dir "$dir" send --url "$base/echo" --method POST --content-type application/json \
  --params '{"名":"值"}' --charset utf-8 --history
run_cli not-found 1 --dir "$dir" send --url "$base/status/404" --history
run_cli gzip 0 --dir "$dir" send --url "$base/gzip" --history
run_cli cookies 0 --dir "$dir" send --url "$base/setcookie?sid=abc" --history

run_cli export 0 --dir "$dir" history export --har "$work/out.har"
[ -s "$work/out" ] && fail "export: wrote to standard output"
run_cli export-stdout 0 --dir "$dir" history export --har -
cmp -s "$work/out" "$work/out.har" || fail "export to - differs from the file"
run_cli export-limit 0 --dir "$dir" history export --har "$work/last.har" --limit 2
run_cli export-404 0 --dir "$dir" history export --har "$work/404.har" --status 4xx
run_cli export-without-file 2 --dir "$dir" history export
run_cli list-with-har 2 --dir "$dir" history list --har "$work/x.har"
[ -e "$work/x.har" ] && fail "list-with-har: wrote a file"

python3 - "$work" "$base" <<'PY' || failures=$((failures + 1))
import base64, datetime, json, sys
work, base = sys.argv[1], sys.argv[2]
problems = []
def check(what, ok):
    if not ok:
        problems.append(what)

def read(name):
    with open(f"{work}/{name}", encoding="utf-8") as f:
        return json.load(f)["log"]

log = read("out.har")
check("log.version", log["version"] == "1.2")
check("log.creator", log["creator"]["name"] == "Quillmox" and log["creator"]["version"])
entries = log["entries"]
sent = [("GET", "/count/2", 200), ("POST", "/echo", 200), ("GET", "/status/404", 404), ("GET", "/gzip", 200),
        ("GET", "/setcookie?sid=abc", 200)]
check(f"{len(entries)} entries", len(entries) == len(sent))
times = []
for entry, (method, path, status) in zip(entries, sent):
    name = f"{method} {path}"
    request, response = entry["request"], entry["response"]
    check(f"{name}: method", request["method"] == method)
    check(f"{name}: url {request['url']}", request["url"] == base + path)
    check(f"{name}: request headers", any(h["name"].lower() == "host" for h in request["headers"]))
    check(f"{name}: status", response["status"] == status)
    check(f"{name}: content.text", isinstance(response["content"]["text"], str))
    for phase, value in entry["timings"].items():
        check(f"{name}: timings.{phase} {value}", isinstance(value, (int, float)) and value >= -1)
    check(f"{name}: time", entry["time"] >= 0)
    times.append(datetime.datetime.fromisoformat(entry["startedDateTime"]))
    check(f"{name}: startedDateTime has its zone", times[-1].tzinfo is not None)
    for field in ("httpVersion", "cookies", "queryString"):
        check(f"{name}: request.{field}", field in request)
    for field in ("statusText", "redirectURL", "cookies"):
        check(f"{name}: response.{field}", field in response)
    check(f"{name}: sizes", request["headersSize"] == -1 and response["headersSize"] == -1)
check("oldest first", times == sorted(times))

redirect, post, missing, gzip, cookies = entries
check("redirect: answer", redirect["response"]["content"]["text"] == "arrived")
check("redirect: comment", "/count/1" in redirect.get("comment", ""))
check("post: postData", post["request"]["postData"] == {"mimeType": "application/json", "text": '{"名":"值"}'})
check("post: bodySize", post["request"]["bodySize"] == len('{"名":"值"}'.encode()))
check("post: echo", post["response"]["content"]["text"].startswith("POST /echo\n"))
check("404: body", missing["response"]["content"]["text"] == "error body 404")
check("404: statusText", missing["response"]["statusText"] == "Not Found")
plain = "Quillmox gzip body, delivered as it was sent. "
check("gzip: text", gzip["response"]["content"]["text"] == plain)
check("gzip: content.size", gzip["response"]["content"]["size"] == len(plain))
check("gzip: bodySize", 0 < gzip["response"]["bodySize"] != len(plain))
check("cookies: request query", cookies["request"]["queryString"] == [{"name": "sid", "value": "abc"}])
check("cookies: response cookies", cookies["response"]["cookies"] == [{"name": "sid", "value": "abc", "path": "/"}])

last = read("last.har")["entries"]
check("--limit 2: the two newest", [e["request"]["url"] for e in last] == [base + "/gzip", base + "/setcookie?sid=abc"])
only = read("404.har")["entries"]
check("--status 4xx", [e["response"]["status"] for e in only] == [404])
for problem in problems:
    print("FAIL", problem)
sys.exit(1 if problems else 0)
PY

[ "$failures" = 0 ] && echo "all history export cases passed"
exit $((failures > 0))
