#!/usr/bin/env bash
# quillmox-cli send and run with --cookie-jar FILE against the test HTTP server (a process of its
# own), beside the real curl: the file is read before the run and written after it, in the
# format curl reads with -b and writes with -c; a file that is no cookie file is refused untouched.
# Usage: cookie_jar_test.sh PATH_TO_QUILLMOX_CLI PATH_TO_SERVE_LOCAL
set -uo pipefail
cli=$1
serve=$2
work=$(mktemp -d)
coproc SERVER { "$serve" peers; }
server_pid=$SERVER_PID
trap 'exec {SERVER[1]}>&-; wait "$server_pid" 2>/dev/null; rm -rf "$work"' EXIT
read -r port <&"${SERVER[0]}"
read -r _ <&"${SERVER[0]}"
read -r _ <&"${SERVER[0]}"
base="http://127.0.0.1:$port"
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
curl_() { curl -q -s --noproxy '*' "$@"; }
# The cookies of the Cookie line of an echoed request, one a line and sorted: curl orders cookies
# of the same path its own way.
sent() { sed -n 's/^Cookie: //p' | tr -d '\r' | sed 's/; /\n/g' | sort | tr '\n' ' '; }

# check NAME STATUS ARGS...   (standard output in $work/out, standard error in $work/err)
check() {
  local name=$1 status=$2
  shift 2
  "$cli" "$@" >"$work/out" 2>"$work/err"
  local rc=$?
  if [ "$rc" != "$status" ]; then fail "$name: status $rc (want $status)"; sed 's/^/  stderr: /' "$work/err"; fi
}
# errors NAME EXPECTED_STDERR   (of the last check)
errors() {
  if [ "$(cat "$work/err")" != "$2" ]; then
    fail "$1: standard error"; diff <(printf '%s\n' "$2") "$work/err" | sed 's/^/  /'
  fi
}
header='# Netscape HTTP Cookie File
# Written by Quillmox; curl reads it with -b.
'
jar="$work/jar.txt"

# A missing file is an empty jar; the cookies the answers set are in it afterwards, a new private file.
check first-run 0 send --url "$base/setcookie?a=1&b=2" --cookie-jar "$jar"
errors first-run ""
[ "$(cat "$jar")" = "$header
127.0.0.1	FALSE	/	FALSE	0	a	1
127.0.0.1	FALSE	/	FALSE	0	b	2" ] || { fail "first-run: the file"; cat "$jar" | sed 's/^/  /'; }
[ "$(stat -c %a "$jar")" = 600 ] || fail "first-run: mode $(stat -c %a "$jar")"

# The next run sends them, and curl -b sends the program's file too.
check second-run 0 send --url "$base/echo" --cookie-jar="$jar"
grep -q '^Cookie: a=1; b=2$' "$work/out" || fail "second-run: the jar's cookies sent"
[ "$(curl_ -b "$jar" "$base/echo" | sent)" = "a=1 b=2 " ] || fail "curl -b sends the program's file"

# curl -c writes a file the program sends; the program's writing back keeps curl's cookies and adds its own.
curl_ -c "$work/curl.txt" -o /dev/null "$base/setcookie?c=3"
check curls-file 0 send --url "$base/setcookie?d=4" --cookie-jar "$work/curl.txt"
check curls-file-sent 0 send --url "$base/echo" --cookie-jar "$work/curl.txt"
grep -q '^Cookie: c=3; d=4$' "$work/out" || fail "curls-file: curl's cookie and the program's sent"
[ "$(curl_ -b "$work/curl.txt" "$base/echo" | sent)" = "c=3 d=4 " ] || fail "curl -b reads the file written back"

# run takes it too; --print-curl puts the jar's cookies into the command and writes nothing.
mkdir "$work/dir"
printf '[echo]\r\nURL=%s/echo\r\n' "$base" >"$work/dir/Dve.ini"
check run-record 0 --dir "$work/dir" run echo --cookie-jar "$jar"
grep -q '^Cookie: a=1; b=2$' "$work/out" || fail "run: the jar's cookies sent"
cp "$jar" "$work/before"
check print-curl 0 send --url "$base/echo" --cookie-jar "$jar" --print-curl
grep -qF '\ta\t1\n' "$work/out" || fail "print-curl: the jar's cookie in the command"
cmp -s "$jar" "$work/before" || fail "print-curl: the file was written"

# A line that gives no cookie is skipped, named on standard error; the rest is read.
printf '%s\n127.0.0.1\tFALSE\t/\tmaybe\t0\tbad\t1\n127.0.0.1\tFALSE\t/\tFALSE\t0\tgood\t1\n' "$header" >"$work/mixed.txt"
check malformed-line 0 send --url "$base/echo" --cookie-jar "$work/mixed.txt"
errors malformed-line "quillmox-cli: --cookie-jar: \"$work/mixed.txt\" line 4 skipped: the subdomain or secure field is neither TRUE nor FALSE"
grep -q '^Cookie: good=1$' "$work/out" || fail "malformed-line: the good line's cookie sent"

# A file that is no cookie file, or no regular file, is refused before anything is sent, and kept.
printf '[\xd1\xa1\xcf\xee]\r\nkey=value\r\n' >"$work/Config.ini"
cp "$work/Config.ini" "$work/config-before"
check not-a-cookie-file 2 send --url "$base/setcookie?x=1" --cookie-jar "$work/Config.ini"
errors not-a-cookie-file "quillmox-cli: send: --cookie-jar: \"$work/Config.ini\" is not a cookie file: line 1 is neither the header \"# Netscape HTTP Cookie File\" nor a cookie line (domain, TRUE or FALSE, path, TRUE or FALSE, expiry, name and value, between tabs); see 'quillmox-cli send --help'"
[ ! -s "$work/out" ] || fail "not-a-cookie-file: something was sent"
cmp -s "$work/Config.ini" "$work/config-before" || fail "not-a-cookie-file: the file changed"
printf 'PK\003\004\000\000' >"$work/binary"
check binary-file 2 send --url "$base/echo" --cookie-jar "$work/binary"
grep -q 'line 1 holds a NUL byte' "$work/err" || fail "binary-file: the reason"
check directory 2 run echo --dir "$work/dir" --cookie-jar "$work/dir"
grep -q "\"$work/dir\" is not a regular file" "$work/err" || fail "directory: the reason"
check empty-name 2 send --url "$base/echo" --cookie-jar ''

# A file that cannot be written fails the run after its sends.
check unwritable 1 send --url "$base/setcookie?e=5" --cookie-jar "$work/missing/jar.txt"
grep -q '^【返回】set$' "$work/out" || fail "unwritable: the send was made"
errors unwritable "quillmox-cli: --cookie-jar: Unable to write to \"$work/missing/jar.txt\": No such file or directory"

check help 0 send --help
grep -q -- '--cookie-jar FILE' "$work/out" || fail "send --help documents --cookie-jar"

[ "$failures" = 0 ] && echo "all cookie jar checks passed"
exit $((failures > 0))
