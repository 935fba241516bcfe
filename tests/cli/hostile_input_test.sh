#!/usr/bin/env bash
# quillmox-cli as a real process against hostile input: files that are not what they seem (named
# pipes, devices, huge files, what killed writes left behind, a file cut short while it is read)
# and tokens that ask too much. Nothing may hang (each run has a time limit), crash or fill the
# memory. Usage: hostile_input_test.sh PATH_TO_QUILLMOX_CLI
set -uo pipefail
cli=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

# check NAME STATUS STDERR_TEXT ARGS...: the run ends within 20 s with that status, and its
# standard error holds the text (any when "*").
check() {
  local name=$1 status=$2 text=$3
  shift 3
  timeout 20 "$cli" "$@" </dev/null >"$work/out" 2>"$work/err"
  local rc=$?
  if [ "$rc" != "$status" ]; then fail "$name: status $rc (want $status)"; sed 's/^/  stderr: /' "$work/err"; fi
  if [ "$text" != "*" ] && ! grep -qF -- "$text" "$work/err"; then
    fail "$name: standard error lacks '$text'"; sed 's/^/  stderr: /' "$work/err"
  fi
}

# Key files.
mkfifo "$work/key.fifo"
truncate -s $((64 * 1024 * 1024 + 1)) "$work/key.huge"
check key-file-device 1 "\"/dev/zero\" is not a regular file" convert aes-encrypt --key-file /dev/zero
check key-file-pipe 1 "key.fifo\" is not a regular file" convert aes-encrypt --key-file "$work/key.fifo"
check key-file-huge 1 "key.huge\" is larger than 64 MiB" convert aes-encrypt --key-file "$work/key.huge"

# A proxy password file: a pipe is read (tests/cli/request_test.sh), within 64 KiB and 10 s. Nothing
# is sent: the closed port would tell.
truncate -s $((64 * 1024 + 1)) "$work/password.big"
mkfifo "$work/password.fifo"
proxy=(send --url http://127.0.0.1:9/ --proxy 127.0.0.1:9 --proxy-user u --proxy-password-file)
check password-device 2 "--proxy-password-file: \"/dev/zero\" is larger than 65536 bytes" "${proxy[@]}" /dev/zero
check password-big 2 "--proxy-password-file: \"$work/password.big\" is larger than 65536 bytes" "${proxy[@]}" "$work/password.big"
check password-unfed-pipe 2 "--proxy-password-file: \"$work/password.fifo\" did not come to its end within 10 s" \
  "${proxy[@]}" "$work/password.fifo"

# A parameter file: pipes and standard input are read (tests/cli/sent_bytes_test.sh), within 64 MiB.
truncate -s $((64 * 1024 * 1024 + 1)) "$work/params.huge"
params=(send --url http://127.0.0.1:9/ --method POST --params-file)
check params-device 2 "--params-file: \"/dev/zero\" is larger than 64 MiB" "${params[@]}" /dev/zero
check params-huge 2 "--params-file: \"$work/params.huge\" is larger than 64 MiB" "${params[@]}" "$work/params.huge"
check params-directory 2 "--params-file: \"$work\" is neither a file nor a pipe" "${params[@]}" "$work"
timeout 20 "$cli" "${params[@]}" - <"$work/params.huge" >"$work/out" 2>"$work/err"
rc=$?
[ "$rc" = 2 ] && grep -qF -- "--params-file: standard input is larger than 64 MiB" "$work/err" ||
  { fail "params-standard-input: status $rc"; sed 's/^/  stderr: /' "$work/err"; }
head -c $((64 * 1024 * 1024 + 1)) /dev/zero | timeout 20 "$cli" "${params[@]}" - >"$work/out" 2>"$work/err"
rc=$?
[ "$rc" = 2 ] && grep -qF -- "--params-file: standard input is larger than 64 MiB" "$work/err" ||
  { fail "params-standard-input-pipe: status $rc"; sed 's/^/  stderr: /' "$work/err"; }

# Profile files.
mkdir "$work/pipe" "$work/device" "$work/huge"
mkfifo "$work/pipe/Dve.ini"
ln -s /dev/zero "$work/device/Config.ini"
truncate -s $((64 * 1024 * 1024 + 1)) "$work/huge/Dve.ini"
check profile-pipe 1 "Dve.ini\" is not a regular file" --dir "$work/pipe" list
check profile-device 1 "Config.ini\" is not a regular file" --dir "$work/device" expand --params x
check profile-huge 1 "Dve.ini\" is larger than 64 MiB" --dir "$work/huge" list
[ -p "$work/pipe/Dve.ini" ] || fail "the named pipe is still one"
# A profile file that is there but cannot be read is an error, not an empty table that sends every
# #token# as itself.
mkdir "$work/loop" "$work/locked"
ln -s Config.ini "$work/loop/Config.ini"
check profile-link-loop 1 "Config.ini\" cannot be read: Too many levels of symbolic links" --dir "$work/loop" expand --params '#tel#'
printf '[\xb3\xa3\xc1\xbf]\r\n#tel#=1\r\n' >"$work/locked/Config.ini"
chmod 000 "$work/locked/Config.ini"
if [ "$(id -u)" != 0 ]; then  # root reads it all the same
  check profile-unreadable 1 "Config.ini\" cannot be read: Permission denied" --dir "$work/locked" expand --params '#tel#'
fi
chmod 600 "$work/locked/Config.ini"

# What interrupted writes left is cleared at start; other files stay.
mkdir "$work/stale"
printf '[r]\r\nURL=http://127.0.0.1:9/\r\n' >"$work/stale/Dve.ini"
for name in .Config.ini.Ab12Cd .Dve.ini.x9Y8z7; do head -c 100000 /dev/zero >"$work/stale/$name"; done
echo keep >"$work/stale/Config.ini.backup"
echo keep >"$work/stale/.Config.ini.lock"
check stale-cleared 0 "*" --dir "$work/stale" list
[ "$(cat "$work/out")" = "r" ] || fail "stale-cleared: the record list"
[ "$(cd "$work/stale" && ls -A | tr '\n' ' ')" = ".Config.ini.lock .Dve.ini.lock Config.ini.backup Dve.ini " ] \
  || fail "stale-cleared: left $(cd "$work/stale" && ls -A | tr '\n' ' ')"

# hash: files of /proc report a size of 0 and are read to their end.
check hash-proc-file 0 "*" hash /proc/version
want=$(md5sum /proc/version | cut -d' ' -f1 | tr a-f A-F)
grep -qx "MD5：$want" "$work/out" || fail "hash-proc-file: MD5 of /proc/version, want $want"

# hash: files of /sys report a size larger than what they hold, and are hashed as md5sum hashes them.
sysfile=/sys/kernel/mm/transparent_hugepage/enabled
if [ -r "$sysfile" ]; then
  check hash-sys-file 0 "*" hash "$sysfile"
  want=$(md5sum "$sysfile" | cut -d' ' -f1 | tr a-f A-F)
  grep -qx "MD5：$want" "$work/out" || fail "hash-sys-file: MD5 of $sysfile, want $want"
fi

# hash: a file cut short by another process while it is hashed is an error, not SIGBUS. The cut
# comes once the file is open, while the hash runs through 2 GiB of a sparse file.
truncate -s 2G "$work/big.bin"
"$cli" hash "$work/big.bin" >"$work/out" 2>"$work/err" &
pid=$!
for _ in $(seq 200); do
  ls -l "/proc/$pid/fd" 2>/dev/null | grep -q big.bin && break
  sleep 0.05
done
sleep 0.2
truncate -s 1M "$work/big.bin"
wait "$pid"
rc=$?
[ "$rc" = 1 ] || fail "hash-cut-short: status $rc (want 1)"
grep -qF "big.bin\" became shorter while it was read" "$work/err" || { fail "hash-cut-short: message"; cat "$work/err"; }

# Tokens: #zdate for years far beyond the reach of a nanosecond clock.
TZ=Asia/Shanghai check zdate-year-3000 0 "*" --dir "$work" expand --params '#zdate3000-01-01#|#zdate9999-12-31 23:59:59#'
[ "$(sed -n 2p "$work/out")" = "32503651200|253402271999" ] || fail "zdate-year-3000: $(sed -n 2p "$work/out")"

# Tokens: a "#rd" count and constants that name later constants stop at their limits.
check rd-huge 1 "#rd2147483647# asks for 2147483647 random digits; at most 1048576 are made" \
  --dir "$work" expand --params '#rd2147483647#'
mkdir "$work/chain"
{
  printf '[\xb3\xa3\xc1\xbf]\r\n'  # 常量
  for i in $(seq 0 12); do n="#c$((i + 1))#"; printf '#c%d#=%s%s%s%s\r\n' "$i" "$n" "$n" "$n" "$n"; done
} >"$work/chain/Config.ini"
check constants-chain 1 "the constant #c11# makes the parameter string longer than 67108864 bytes" \
  --dir "$work/chain" expand --params '#c0#'

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all hostile-input checks passed"
