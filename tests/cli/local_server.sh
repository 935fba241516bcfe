# Sourced by the command-line tests that talk to the test HTTP server: with $cli and $serve set,
# makes $work (removed at exit), starts the server as a process of its own (it runs while fd 3 is
# open) and sets $port and $base; fail NAME counts a failure, run_cli NAME STATUS ARGS... runs the
# program with its output in $work/out and $work/err.
work=$(mktemp -d)
pids=()
trap 'exec 3>&-; wait "${pids[@]}" 2>/dev/null; rm -rf "$work"' EXIT
mkfifo "$work/in"
"$serve" <"$work/in" >"$work/port" &
pids+=($!)
exec 3>"$work/in"
until [ -s "$work/port" ]; do sleep 0.05; done
port=$(head -n 1 "$work/port")
base="http://127.0.0.1:$port"
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

# run_cli NAME STATUS ARGS...: the output in $work/out and $work/err
run_cli() {
  local name=$1 status=$2
  shift 2
  "$cli" "$@" >"$work/out" 2>"$work/err"
  local rc=$?
  if [ "$rc" != "$status" ]; then fail "$name: status $rc (want $status)"; sed 's/^/  stderr: /' "$work/err"; fi
}
