#!/usr/bin/env bash
# Quitting while request workers wait for a stalled answer ends the process at once with status 0,
# without a crash and without waiting for the answer. Usage: quit_during_send.sh PROGRAM
set -uo pipefail
program=$1
out=$(mktemp)
trap 'rm -f "$out"' EXIT
start=$SECONDS
QT_QPA_PLATFORM=offscreen timeout 12 "$program" >"$out" 2>&1
rc=$?
cat "$out"
if [ "$rc" != 0 ]; then echo "FAIL: exit status $rc (124 means it hung)"; exit 1; fi
grep -q "both sends are waiting" "$out" || { echo "FAIL: the sends never reached the server"; exit 1; }
# The stalled answer would take 15 s and the session's read time-out 4 s: an exit within 3 s shows
# that neither was waited for.
elapsed=$((SECONDS - start))
[ "$elapsed" -le 3 ] || { echo "FAIL: took ${elapsed}s"; exit 1; }
echo "ended cleanly in ${elapsed}s"
