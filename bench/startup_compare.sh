#!/usr/bin/env bash
# Start-up under Xvfb: the time from starting a program until its main window is mapped, and its
# resident memory 2 s later, for the program beside a bare Qt main window built the same way.
# Five runs each, alternating, in one X server; prints every run and the medians.
# Usage: bench/startup_compare.sh [BUILD_DIR] [RUNS]
# BARE=label gives the bare window one label of Chinese text (the font set-up and CJK shaping that
# any Chinese program pays); by default it is empty.
# SECRET_STORE=activated starts the program on a session bus of its own each time, on which the
# desktop's secret store is started on demand (D-Bus activation), as on a desktop where nothing has
# asked it yet; by default there is no session bus and the store answers at once that it is absent.
set -euo pipefail
build=$(realpath "${1:-build/dev}")
runs=${2:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/home"
chmod 700 "$work/home"
cp "$build/src/gui/quillmox" "$work/bin/quillmox"
# Like the tests: a private home, and no session bus, so the secret store is not reached.
export HOME="$work/home" XDG_RUNTIME_DIR="$work/home" QT_QPA_PLATFORM=xcb LANG=C.UTF-8
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/quillmox-bench-bus
on_bus=
if [ "${SECRET_STORE:-none}" = activated ]; then
  on_bus="dbus-run-session --"
  export XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config"
fi
export ON_BUS=$on_bus
bare_args=
[ "${BARE:-empty}" = label ] && bare_args=--label
export BARE_ARGS=$bare_args
# shellcheck disable=SC2016
xvfb-run -a -s "-screen 0 1600x1000x24" bash -c '
  set -euo pipefail
  watch=$1/bench/bench_map_watch bare=$1/bench/bench_bare_window program=$2/bin/quillmox runs=$3
  "$watch" --idle-ms 200 "$program" >/dev/null   # the first start writes Dve.ini
  # shellcheck disable=SC2086
  "$watch" --idle-ms 200 "$bare" $BARE_ARGS >/dev/null
  for i in $(seq "$runs"); do
    # shellcheck disable=SC2086
    echo "bare $("$watch" "$bare" $BARE_ARGS)"
    # shellcheck disable=SC2086
    echo "quillmox $($ON_BUS "$watch" "$program" 2>/dev/null)"
  done
' sh "$build" "$work" "$runs" | tee "$work/runs"
median() {  # median FIELD NAME
  grep "^$2 " "$work/runs" | sed "s/.*$1=\([0-9.]*\).*/\1/" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
bare_ms=$(median mapped_ms bare) ours_ms=$(median mapped_ms quillmox)
bare_kib=$(median idle_rss_kib bare) ours_kib=$(median idle_rss_kib quillmox)
awk -v a="$ours_ms" -v b="$bare_ms" -v c="$ours_kib" -v d="$bare_kib" 'BEGIN {
  printf "median mapped: quillmox %.1f ms, bare window %.1f ms, ratio %.2f (goal <= 1.5)\n", a, b, a / b
  printf "median idle RSS: quillmox %.1f MiB, bare window %.1f MiB, ratio %.2f (goal <= 1.5)\n", c / 1024, d / 1024, c / d
}'
