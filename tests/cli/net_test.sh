#!/usr/bin/env bash
# quillmox-cli's proxies and connections as real processes against real peers (a process of their
# own: an HTTP server, two SOCKS5 servers, microsocks, one of them with a password, nghttpd for
# cleartext HTTP/2, and a capture server standing in for an HTTP proxy): --proxy socks5h:// and
# socks5://, the proxy variables of the environment beside curl reading the same ones, --noproxy,
# --http2, --http2-prior-knowledge and --reuse-connections.
# Usage: net_test.sh PATH_TO_QUILLMOX_CLI PATH_TO_SERVE_LOCAL
set -uo pipefail
cli=$1
serve=$2
work=$(mktemp -d)
# The variables this test sets itself; none of the caller's may reach the programs.
unset http_proxy https_proxy HTTPS_PROXY HTTP_PROXY no_proxy NO_PROXY all_proxy ALL_PROXY
mkfifo "$work/serve.in" "$work/serve.out"
"$serve" net <"$work/serve.in" >"$work/serve.out" &
server_pid=$!
exec {to_server}>"$work/serve.in" {from_server}<"$work/serve.out"
trap 'exec {to_server}>&-; wait "$server_pid" 2>/dev/null; rm -rf "$work"' EXIT
read -r port socks_port guarded_port h2c_port capture_port <&"$from_server"
base="http://127.0.0.1:$port"
closed_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
printf 's3cret\n' >"$work/password"
printf 'wrong\n' >"$work/wrong-password"
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
untimed() { sed -E 's/ · [0-9][0-9.,]* (ms|s)( · |$)/ · T\2/g'; }

# run NAME STATUS [VARIABLE=VALUE...] ARGS...: quillmox-cli in the environment given, with its exit
# status checked; the status lines of the log, times as T, are left in $work/status.
run() {
  local name=$1 want=$2 environment=()
  shift 2
  while [[ $1 == [A-Za-z_]*=* ]]; do
    environment+=("$1")
    shift
  done
  env "${environment[@]}" "$cli" "$@" >"$work/out" 2>"$work/err"
  local rc=$?
  if [ "$rc" != "$want" ]; then fail "$name: status $rc (want $want)"; sed 's/^/  stderr: /' "$work/err"; fi
  grep '^【状态】' "$work/out" | untimed >"$work/status"
}
# status_is NAME LINE...: the status lines of the last run, one per send.
status_is() {
  local name=$1
  shift
  if [ "$(cat "$work/status")" != "$(printf '%s\n' "$@")" ]; then
    fail "$name: status lines"
    diff <(printf '%s\n' "$@") "$work/status" | sed 's/^/  /'
  fi
}
# proxied: how many requests the capture server received since the last call.
proxied() {
  echo "save $work/captured" >&"$to_server"
  local count
  read -r count <&"$from_server"
  echo "$count"
}

socks="socks5h://127.0.0.1:$socks_port"
guarded="socks5h://127.0.0.1:$guarded_port"

# SOCKS5 through --proxy, with and without a password.
run socks 0 send --url "$base/echo?via=socks" --proxy "$socks"
grep -q '^【返回】GET /echo?via=socks$' "$work/out" || fail "socks: the answer"
grep -q "^【状态】GET 200 OK · 经代理 $socks · T · " "$work/status" || fail "socks: status line names the proxy"
run socks-password 0 send --url "$base/echo" --proxy "$guarded" --proxy-user quill --proxy-password-file "$work/password"
grep -q "^【状态】GET 200 OK · 经代理 $guarded · T · " "$work/status" || fail "socks-password: status line"
run socks-resolved-here 0 send --url "http://localhost:$port/echo" --proxy "socks5://127.0.0.1:$socks_port"
grep -q "^【状态】GET 200 OK · 经代理 socks5://127.0.0.1:$socks_port · T · " "$work/status" || fail "socks5: status line"
run socks-wrong-password 1 send --url "$base/echo" --proxy "$guarded" --proxy-user quill \
  --proxy-password-file "$work/wrong-password"
status_is socks-wrong-password "【状态】GET 失败：SOCKS5 代理拒绝：代理用户名或密码不对 ($guarded) · T"
[ "$(untimed <"$work/err")" = "quillmox-cli: send 1: GET 失败：SOCKS5 代理拒绝：代理用户名或密码不对 ($guarded) · T" ] ||
  fail "socks-wrong-password: standard error"
run socks-no-password 1 send --url "$base/echo" --proxy "$guarded"
status_is socks-no-password "【状态】GET 失败：SOCKS5 代理要求用户名和密码 ($guarded) · T"
run socks-target-refused 1 send --url "http://127.0.0.1:$closed_port/" --proxy "$socks"
status_is socks-target-refused "【状态】GET 失败：SOCKS5 代理连接目标时被拒绝 ($socks) · T"
run socks-unreachable 1 send --url "$base/echo" --proxy "socks5h://127.0.0.1:$closed_port"
status_is socks-unreachable "【状态】GET 失败：代理服务器无法连接 (socks5h://127.0.0.1:$closed_port)：连接被拒绝 · T"
run socks-json 1 send --url "$base/echo" --proxy "$guarded" --json
grep -q '"failure":"socks-refused"' "$work/out" || fail "socks-json: the failure's name"
grep -q "\"proxy\":\"$guarded\"" "$work/out" || fail "socks-json: the proxy"
# What --proxy cannot take: a password on the command line, another scheme, no port.
for refused in "socks5h://quill:s3cret@127.0.0.1:$guarded_port" "socks4://127.0.0.1:$socks_port" \
  "socks5h://127.0.0.1" "https://127.0.0.1:$socks_port"; do
  run "refused --proxy $refused" 2 send --url "$base/echo" --proxy "$refused"
  grep -q "^quillmox-cli: send: --proxy: " "$work/err" || fail "refused --proxy $refused: message"
done
[ "$(proxied)" = 0 ] || fail "nothing went to the capture server yet"

# The variables, as curl reads them: for each case quillmox-cli and curl, in the same environment,
# send to the capture server standing in as http_proxy, or both go straight.
# went NAME WANT NO_PROXY URL [VARIABLE=VALUE...]: WANT is 1 for the proxy, 0 for straight; NO_PROXY
# "-" leaves no_proxy unset.
went() {
  local name=$1 want=$2 no_proxy=$3 url=$4
  shift 4
  local environment=("http_proxy=http://127.0.0.1:$capture_port" "$@")
  [ "$no_proxy" = - ] || environment+=("no_proxy=$no_proxy")
  env "${environment[@]}" curl -s -o /dev/null --max-time 10 "$url"
  local by_curl by_us
  by_curl=$(proxied)
  env "${environment[@]}" "$cli" send --url "$url" >"$work/out" 2>"$work/err"
  by_us=$(proxied)
  [ "$by_us" = "$by_curl" ] || fail "environment $name: quillmox-cli sent $by_us request(s) to the proxy, curl $by_curl"
  [ "$by_us" = "$want" ] || fail "environment $name: $by_us request(s) to the proxy (want $want)"
}
went no-list 1 '' "$base/echo"
went address 0 127.0.0.1 "$base/echo"
went network 0 127.0.0.0/8 "$base/echo"
went name-for-address 1 localhost "$base/echo"
went name 0 localhost "http://localhost:$port/echo"
went below-the-name 0 localhost "http://api.localhost:$port/echo"
went leading-dot 0 .localhost "http://api.localhost:$port/echo"
went above-the-name 1 api.localhost "http://localhost:$port/echo"
went part-of-a-label 1 pi.localhost "http://api.localhost:$port/echo"
went list 0 'other.test, api.localhost' "http://x.api.localhost:$port/echo"
went blanks 0 'other.test api.localhost' "http://x.api.localhost:$port/echo"
went star 0 '*' "http://api.localhost:$port/echo"
went star-in-a-list 1 '*, other.test' "$base/echo"
went upper-case-list 0 - "$base/echo" NO_PROXY=127.0.0.1
went empty-is-not-set 0 '' "$base/echo" NO_PROXY=127.0.0.1
went lower-case-first 1 other.test "$base/echo" NO_PROXY=127.0.0.1
went upper-case-http 0 '' "$base/echo" http_proxy= HTTP_PROXY="http://127.0.0.1:$capture_port"
went https-proxy 1 '' "https://127.0.0.1:$port/" http_proxy= HTTPS_PROXY="http://127.0.0.1:$capture_port"
went https-for-http 0 '' "$base/echo" http_proxy= https_proxy="http://127.0.0.1:$capture_port"

# The variables through SOCKS, credentials in the address; --noproxy and --proxy override them.
run env-socks 0 "http_proxy=socks5h://quill:s3cret@127.0.0.1:$guarded_port" send --url "$base/echo"
grep -q "^【状态】GET 200 OK · 经代理 $guarded · T · " "$work/status" || fail "env-socks: status line"
run env-noproxy 0 "http_proxy=http://127.0.0.1:$capture_port" send --url "$base/echo" --noproxy 127.0.0.1
run env-noproxy-over-no_proxy 0 "http_proxy=http://127.0.0.1:$capture_port" no_proxy=other.test \
  send --url "$base/echo" --noproxy '*'
run env-proxy-option 0 "http_proxy=http://127.0.0.1:$capture_port" no_proxy=127.0.0.1 \
  send --url "$base/echo" --proxy "$socks"
grep -q "经代理 $socks" "$work/status" || fail "--proxy wins over the variables"
[ "$(proxied)" = 0 ] || fail "--noproxy and --proxy keep the capture server out"
run option-noproxy 0 send --url "$base/echo" --proxy "127.0.0.1:$capture_port" --noproxy localhost,127.0.0.1
[ "$(proxied)" = 0 ] || fail "--noproxy with --proxy: straight"
run env-refused 2 http_proxy=socks4://127.0.0.1:1 send --url "$base/echo"
[ "$(cat "$work/err")" = "quillmox-cli: send: the environment's http_proxy: a proxy of the scheme socks4 cannot be used (http, socks5h or socks5); see 'quillmox-cli send --help'" ] ||
  { fail "env-refused: message"; cat "$work/err"; }
run env-user-alone 2 "http_proxy=http://127.0.0.1:$capture_port" send --url "$base/echo" --proxy-user quill

# HTTP/2: prior knowledge to a cleartext HTTP/2 server; --http2 keeps plain http in HTTP/1.1.
h2c="http://127.0.0.1:$h2c_port"
run h2c 0 send --url "$h2c/index.html" --http2-prior-knowledge
status_is h2c "【状态】GET 200 · HTTP/2 · T · 9 字节"
grep -qx '【返回】hello h2' "$work/out" || fail "h2c: the answer"
run h2c-json 0 send --url "$h2c/index.html" --http2-prior-knowledge --json
grep -q '"status_line":"GET 200 · HTTP/2 · ' "$work/out" || fail "h2c-json: status line"
grep -q '"status":200' "$work/out" || fail "h2c-json: status"
run http2-over-plain-http 0 send --url "$base/echo" --http2
grep -q '^【状态】GET 200 OK · HTTP/1.1 · T · ' "$work/status" || fail "--http2 over plain http: HTTP/1.1"
run h2c-through-socks 0 send --url "$h2c/index.html" --http2-prior-knowledge --proxy "$socks"
status_is h2c-through-socks "【状态】GET 200 · 经代理 $socks · HTTP/2 · T · 9 字节"

# Reused connections: one connection for the run's sends, which the server's /peer route shows.
run reuse 0 send --url "$base/peer" --repeat 4 --reuse-connections
status_is reuse "【状态】GET 200 OK · 新建连接 · T · 5 字节" "【状态】GET 200 OK · 复用连接 · T · 5 字节" \
  "【状态】GET 200 OK · 复用连接 · T · 5 字节" "【状态】GET 200 OK · 复用连接 · T · 5 字节"
[ "$(grep -c '^【返回】' "$work/out")" = 4 ] || fail "reuse: four answers"
[ "$(grep '^【返回】' "$work/out" | sort -u | wc -l)" = 1 ] || fail "reuse: one port for all four sends"
run no-reuse 0 send --url "$base/peer" --repeat 3
[ "$(grep '^【返回】' "$work/out" | sort -u | wc -l)" = 3 ] || fail "without reuse: a connection per send"
! grep -q '连接 · ' "$work/status" || fail "without reuse: the status line says nothing of it"
run reuse-h2c 0 send --url "$h2c/index.html" --http2-prior-knowledge --reuse-connections --repeat 3
[ "$(grep -c '^【状态】GET 200 · HTTP/2 · ' "$work/status")" = 3 ] || fail "reuse-h2c: every send answered"

# The printed curl command names the SOCKS5 proxy and the HTTP version; curl then sends the same.
run print-curl 0 send --url "$h2c/index.html" --proxy "$socks" --http2-prior-knowledge --print-curl
grep -q -- "-x '$socks'" "$work/out" || fail "print-curl: the proxy"
grep -q -- '--http2-prior-knowledge' "$work/out" || fail "print-curl: the HTTP version"
[ "$(bash "$work/out" 2>/dev/null)" = "hello h2" ] || fail "print-curl: curl sends it"

run help 0 send --help
for option in '--proxy ADDRESS' '--noproxy LIST' '--http2 ' '--http2-prior-knowledge' \
  '--reuse-connections'; do
  grep -qF -- "$option" "$work/out" || fail "send --help documents $option"
done

[ "$failures" = 0 ] && echo "all network checks passed"
exit $((failures > 0))
