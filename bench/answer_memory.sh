#!/usr/bin/env bash
# What one large answer costs in memory: the peak resident size (/usr/bin/time -v, "Maximum resident
# set size") of `quillmox-cli send` against bench/answer_server.py, for bodies of each size, each
# framing (known length, chunked, closed by the server, gzip-compressed) and each result mode, three
# runs each, beside the body's own size.
#
# Usage: bench/answer_memory.sh [LABEL=CLI]...
#   default: now=build/dev/src/cli/quillmox-cli
# Give two programs to compare them in one table, e.g. a build of main and one of the branch:
#   git worktree add /tmp/qm-main main && (cd /tmp/qm-main && cmake --preset dev &&
#     cmake --build --preset dev -j 6 --target quillmox-cli)
#   bench/answer_memory.sh before=/tmp/qm-main/build/dev/src/cli/quillmox-cli after=build/dev/src/cli/quillmox-cli
# Environment: SIZES (bytes, default "629145600 1048576000": 600 MiB and 1000 MiB, both above a power
# of two and within the 1 GiB answer limit), FRAMINGS (default "length chunked close gzip"), MODES
# (default "raw utf8"), RUNS (default 3).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
sizes=${SIZES:-629145600 1048576000}
framings=${FRAMINGS:-length chunked close gzip}
modes=${MODES:-raw utf8}
runs=${RUNS:-3}
programs=("$@")
[ ${#programs[@]} -gt 0 ] || programs=("now=build/dev/src/cli/quillmox-cli")
for program in "${programs[@]}"; do
  [ -x "${program#*=}" ] || { echo "no program ${program#*=}" >&2; exit 2; }
done

coproc SERVER { exec python3 "$here/answer_server.py" --seconds 3600; }
server=$SERVER_PID
# The server ends as soon as its standard input closes; the script waits for that.
trap 'exec {SERVER[1]}>&-; wait "$server" || true' EXIT
read -r port <&"${SERVER[0]}"

scratch=$(mktemp -d)
trap 'exec {SERVER[1]}>&-; wait "$server" || true; rm -rf "$scratch"' EXIT

printf '| program | body | framing | mode | max RSS, MiB (each run) | wall time, s (each run) | worst RSS / body |\n'
printf '|---|---|---|---|---|---|---|\n'
for size in $sizes; do
  body_mib=$(awk -v s="$size" 'BEGIN { printf "%.0f", s / 1048576 }')
  for framing in $framings; do
    for mode in $modes; do
      for program in "${programs[@]}"; do
        label=${program%%=*}
        cli=${program#*=}
        figures=()
        times=()
        worst=0
        for ((run = 1; run <= runs; ++run)); do
          status=0
          /usr/bin/time -v -o "$scratch/time" "$cli" --dir "$scratch" send \
            --url "http://127.0.0.1:$port/$size/$framing" --mode "$mode" >/dev/null 2>"$scratch/err" || status=$?
          kib=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$scratch/time")
          mib=$(awk -v k="$kib" 'BEGIN { printf "%.0f", k / 1024 }')
          [ "$status" -eq 0 ] || mib="$mib (exit $status: $(head -c 200 "$scratch/err" | tr '\n' ' '))"
          figures+=("$mib")
          # h:mm:ss or m:ss.ss
          times+=("$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$scratch/time" |
            awk -F: '{ s = 0; for (i = 1; i <= NF; ++i) s = s * 60 + $i; printf "%.1f", s }')")
          worst=$(awk -v a="$worst" -v b="$kib" 'BEGIN { print (b > a ? b : a) }')
        done
        ratio=$(awk -v w="$worst" -v s="$size" 'BEGIN { printf "%.2f", w * 1024 / s }')
        joined=$(IFS=,; echo "${figures[*]}" | sed 's/,/, /g')
        walls=$(IFS=,; echo "${times[*]}" | sed 's/,/, /g')
        printf '| %s | %s MiB | %s | %s | %s | %s | %s |\n' "$label" "$body_mib" "$framing" "$mode" "$joined" "$walls" \
          "$ratio"
      done
    done
  done
done
