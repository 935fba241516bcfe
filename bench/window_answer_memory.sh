#!/usr/bin/env bash
# What one large answer of many short lines costs the window in memory: bench_window_run answer
# (offscreen) sends once to bench/answer_server.py in the raw and the converted mode and reports the
# process's peak resident memory (VmHWM) once the answer is in the log pane, beside the window's own
# before the send and the body's size.
#
# Usage: bench/window_answer_memory.sh [LABEL=BENCH_WINDOW_RUN]...
#   default: now=build/dev/bench/bench_window_run
# Environment: SIZE (bytes, default 209715200: 200 MiB), LINE (bytes a line, line break included,
# default 40), FRAMINGS (default "length chunked"), MODES (default "raw converted"), RUNS (default 2).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
size=${SIZE:-209715200}
line=${LINE:-40}
framings=${FRAMINGS:-length chunked}
modes=${MODES:-raw converted}
runs=${RUNS:-2}
programs=("$@")
[ ${#programs[@]} -gt 0 ] || programs=("now=build/dev/bench/bench_window_run")
for program in "${programs[@]}"; do
  [ -x "${program#*=}" ] || { echo "no program ${program#*=}" >&2; exit 2; }
done

coproc SERVER { exec python3 "$here/answer_server.py" --seconds 3600; }
server=$SERVER_PID
# The server ends as soon as its standard input closes; the script waits for that.
trap 'exec {SERVER[1]}>&-; wait "$server" || true' EXIT
read -r port <&"${SERVER[0]}"

body_mib=$(awk -v s="$size" 'BEGIN { printf "%.0f", s / 1048576 }')
printf '| program | body | framing | mode | VmHWM, MiB (each run) | before the send, MiB | worst VmHWM / body |\n'
printf '|---|---|---|---|---|---|---|\n'
for framing in $framings; do
  for mode in $modes; do
    for program in "${programs[@]}"; do
      label=${program%%=*}
      bench=${program#*=}
      peaks=()
      idle=0
      worst=0
      for ((run = 1; run <= runs; ++run)); do
        report=$(QT_QPA_PLATFORM=offscreen "$bench" answer "http://127.0.0.1:$port/$size/$framing/$line" "$mode")
        peak=$(sed -n 's/.*VmHWM \([0-9]*\) MiB.*/\1/p' <<<"$report")
        idle=$(sed -n 's/.*(\([0-9]*\) MiB before the send).*/\1/p' <<<"$report")
        peaks+=("$peak")
        worst=$(awk -v a="$worst" -v b="$peak" 'BEGIN { print (b > a ? b : a) }')
      done
      ratio=$(awk -v w="$worst" -v s="$size" 'BEGIN { printf "%.2f", w * 1048576 / s }')
      joined=$(IFS=,; echo "${peaks[*]}" | sed 's/,/, /g')
      printf '| %s | %s MiB in %s-byte lines | %s | %s | %s | %s | %s |\n' "$label" "$body_mib" "$line" "$framing" "$mode" \
        "$joined" "$idle" "$ratio"
    done
  done
done
