#!/usr/bin/env bash
# quillmox-cli's HTTPS and time-limit options as a real process against openssl s_server and the
# test HTTP server: a CA file of the test's own, a self-signed certificate refused, then kept by the
# trust command and accepted, then refused once the server shows another; no verification; client
# certificates in PEM and PKCS#12 for a server that demands one; and the time limits, each named on
# the status line.
# Usage: tls_test.sh PATH_TO_QUILLMOX_CLI PATH_TO_SERVE_LOCAL
set -uo pipefail
cli=$1
serve=$2
work=$(mktemp -d)
servers=
coproc SERVER { "$serve" tls; }
serve_pid=$SERVER_PID
trap 'for pid in $servers; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
      exec {SERVER[1]}>&-; wait "$serve_pid" 2>/dev/null; rm -rf "$work"' EXIT
read -r http_port <&"${SERVER[0]}"
read -r certs <&"${SERVER[0]}"
read -r client <&"${SERVER[0]}"
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
untimed() { sed -E 's/ · [0-9][0-9.,]* (ms|s)( · |$)/ · T\2/g'; }

# s_server NAME PORT CERT KEY [ARGS...]: openssl s_server on 127.0.0.1:PORT (0: the system's choice),
# answering with its status page; sets NAME_port and NAME_pid.
s_server() {
  local name=$1 port=$2 cert=$3 key=$4 log="$work/$1.log"
  shift 4
  openssl s_server -accept "127.0.0.1:$port" -cert "$cert" -key "$key" -www "$@" >"$log" 2>&1 </dev/null &
  local pid=$!
  servers+=" $pid"
  for _ in $(seq 500); do grep -q '^ACCEPT' "$log" && break; sleep 0.01; done
  grep -q '^ACCEPT' "$log" || { fail "s_server $name did not start"; cat "$log"; }
  [ "$port" = 0 ] && port=$(sed -n 's/^ACCEPT 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$log")
  printf -v "${name}_port" %s "$port"
  printf -v "${name}_pid" %s "$pid"
}
stop_server() { kill "$1"; wait "$1" 2>/dev/null; }

# send NAME STATUS LAST_STATUS_LINE ARGS...: quillmox-cli send with --dir of its own; the status line
# (times as T) and the exit status compared.
dir="$work/profiles"
mkdir "$dir"
send() {
  local name=$1 status=$2 want=$3
  shift 3
  "$cli" --dir "$dir" send "$@" >"$work/out" 2>"$work/err"
  local rc=$?
  [ "$rc" = "$status" ] || { fail "$name: status $rc (want $status)"; sed 's/^/  stderr: /' "$work/err"; }
  local line
  line=$(grep '^【状态】' "$work/out" | tail -n 1 | untimed)
  [ "$line" = "【状态】$want" ] || fail "$name: status line '$line' (want '【状态】$want')"
}
# send_matching NAME STATUS PATTERN ARGS...: the same, the status line matched by the extended
# regular expression PATTERN (the size of s_server's page varies from run to run)
send_matching() {
  local name=$1 status=$2 pattern=$3
  shift 3
  "$cli" --dir "$dir" send "$@" >"$work/out" 2>"$work/err"
  local rc=$?
  [ "$rc" = "$status" ] || { fail "$name: status $rc (want $status)"; sed 's/^/  stderr: /' "$work/err"; }
  local lines
  lines=$(grep '^【状态】' "$work/out" | untimed)
  [[ "$lines" =~ ^【状态】$pattern$ ]] || fail "$name: status line '$lines' (want '$pattern')"
}
# usage NAME ARGS...: refused before anything is sent, exit 2, one line on standard error
usage() {
  local name=$1
  shift
  "$cli" --dir "$dir" "$@" >"$work/out" 2>"$work/err"
  local rc=$?
  [ "$rc" = 2 ] || fail "$name: status $rc (want 2)"
  [ -s "$work/out" ] && fail "$name: output on a usage error"
  [ "$(wc -l <"$work/err")" = 1 ] || { fail "$name: standard error"; cat "$work/err"; }
}

# A CA of the test's own: refused by the system's store alone, trusted with --cacert.
s_server ca 0 "$certs/server.pem" "$certs/server.key"
ca_url="https://127.0.0.1:$ca_port/"
send unknown-ca 1 "GET 失败：证书验证失败：签发机构不受信任 (unable to get local issuer certificate) · T" --url "$ca_url"
send_matching cacert 0 "GET 200 ok · T · [0-9,]+ 字节 · CA 文件 ca\.pem" --url "$ca_url" --cacert "$certs/ca.pem"
printf 'not a certificate' >"$work/bad.pem"
send cacert-not-pem 1 "GET 失败：CA 文件 \"$work/bad.pem\" 中没有 PEM 格式的证书，未发送" --url "$ca_url" --cacert "$work/bad.pem"
grep -qxF "quillmox-cli: send 1: GET 失败：CA 文件 \"$work/bad.pem\" 中没有 PEM 格式的证书，未发送" "$work/err" ||
  fail "cacert-not-pem: standard error"
send cacert-missing 1 "GET 失败：CA 文件 \"$work/none.pem\" 不存在，未发送" --url "$ca_url" --cacert "$work/none.pem"

# A self-signed certificate: refused, then kept by the trust command and accepted for its host and
# port; once the server there shows another certificate, refused saying so until it is kept anew.
s_server self 0 "$certs/self.pem" "$certs/self.key"
self_url="https://127.0.0.1:$self_port/"
sha256=$(openssl x509 -noout -fingerprint -sha256 -in "$certs/self.pem" | sed 's/^.*=//')
send self-signed 1 "GET 失败：证书验证失败：自签名证书 (self-signed certificate) · T" --url "$self_url"
"$cli" --dir "$dir" trust "127.0.0.1:$self_port" --fingerprint 00 >"$work/out" 2>"$work/err"
[ $? = 2 ] || fail "trust: a fingerprint that is no SHA-256 is a usage error"
"$cli" --dir "$dir" trust "127.0.0.1:$self_port" --fingerprint "$(printf '00:%.0s' $(seq 31))00" >"$work/out" 2>"$work/err"
[ $? = 1 ] || fail "trust: another fingerprint keeps nothing"
[ -e "$dir/KnownCerts.txt" ] && fail "trust: a file was written for another fingerprint"
"$cli" --dir "$dir" trust "127.0.0.1:$self_port" --fingerprint "$sha256" >"$work/out" 2>"$work/err" || fail "trust: status $?"
[ "$(cat "$work/out")" = "127.0.0.1:$self_port
  subject CN=127.0.0.1
  SHA-256 $sha256
kept" ] || { fail "trust: output"; cat "$work/out"; }
[ "$(stat -c %a "$dir/KnownCerts.txt")" = 600 ] || fail "KnownCerts.txt is not mode 600"
[ "$("$cli" --dir "$dir" trust --list)" = "127.0.0.1:$self_port $sha256 CN=127.0.0.1" ] || fail "trust --list"
send_matching trusted 0 "GET 200 ok · T · [0-9,]+ 字节 · 证书按指纹信任" --url "$self_url"
stop_server "$self_pid"
s_server changed "$self_port" "$certs/server.pem" "$certs/server.key"
send changed 1 "GET 失败：证书已变更：127.0.0.1:$self_port 出示的证书不是已信任的那一张，未发送 · T" --url "$self_url"
"$cli" --dir "$dir" trust "127.0.0.1:$self_port" >"$work/out" 2>"$work/err" || fail "trust anew: status $?"
[ "$(tail -n 1 "$work/out")" = "kept, in place of the certificate trusted before" ] || fail "trust anew: output"
"$cli" --dir "$dir" send --url "$self_url" >/dev/null 2>&1 || fail "trusted anew: refused"
[ "$("$cli" --dir "$dir" trust --remove "127.0.0.1:$self_port")" = "forgot the certificate of 127.0.0.1:$self_port" ] ||
  fail "trust --remove"
"$cli" --dir "$dir" trust --remove "127.0.0.1:$self_port" >/dev/null 2>&1
[ $? = 1 ] || fail "trust --remove of nothing kept"

# No verification at all: every such send says so.
send_matching insecure 0 "GET 200 ok · T · [0-9,]+ 字节 · 未验证证书
【状态】GET 200 ok · T · [0-9,]+ 字节 · 未验证证书" --url "$self_url" --insecure --repeat 2

# A server that demands a client certificate of the test CA.
s_server mutual 0 "$certs/server.pem" "$certs/server.key" -Verify 1 -verify_return_error -CAfile "$certs/ca.pem"
mutual_url="https://127.0.0.1:$mutual_port/"
send no-client-certificate 1 "GET 失败：服务器要求客户端证书 (127.0.0.1:$mutual_port) · T · CA 文件 ca.pem" \
  --url "$mutual_url" --cacert "$certs/ca.pem"
send_matching client-pem 0 "GET 200 ok · T · [0-9,]+ 字节 · CA 文件 ca\.pem · 客户端证书 client\.pem" \
  --url "$mutual_url" --cacert "$certs/ca.pem" --cert "$client/client.pem" --key "$client/client.key"
send_matching client-p12 0 "GET 200 ok · T · [0-9,]+ 字节 · CA 文件 ca\.pem · 客户端证书 client\.p12" \
  --url "$mutual_url" --cacert "$certs/ca.pem" --cert "$client/client.p12" --cert-password-file "$client/client.password"
send wrong-password 1 "GET 失败：客户端证书不可用：\"$client/client.p12\" 的密码不对，未发送" \
  --url "$mutual_url" --cacert "$certs/ca.pem" --cert "$client/client.p12" --cert-password-file <(echo wrong)
send no-password 1 "GET 失败：客户端证书不可用：\"$client/client.p12\" 的密码不对，未发送" \
  --url "$mutual_url" --cacert "$certs/ca.pem" --cert "$client/client.p12"

# The time limits: an answer that drips a byte every 200 ms never falls silent; the whole-send
# limit ends it. Each limit given is named.
base="http://127.0.0.1:$http_port"
send max-time 1 "GET 200 OK，失败：超过总时限：1000 ms 内未完成 · T · 总时限 1000 ms" --url "$base/trickle/200" --max-time 1000
send read-timeout 1 "GET 失败：读取超时：300 ms 内未收到任何数据 · T · 读取时限 300 ms" --url "$base/silent" --read-timeout 300
send_matching connect-timeout 0 "GET 200 OK · T · [0-9,]+ 字节 · 连接时限 2500 ms" --url "$base/echo" --connect-timeout 2500

usage connect-timeout-zero send --url "$base/" --connect-timeout 0
usage max-time-words send --url "$base/" --max-time soon
usage key-without-cert send --url "$base/" --key "$client/client.key"
usage trust-without-port trust 127.0.0.1

[ "$failures" = 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "all TLS and time-limit cases passed"
