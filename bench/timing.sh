# Sourced by the benchmark scripts: wall-clock timing of commands.
seconds() { date +%s.%N; }
calc() { awk "BEGIN { print $1 }"; }
best_of_three() {  # prints the shortest wall time of three runs of "$@"
  local best=""
  for _ in 1 2 3; do
    local start end t
    start=$(seconds)
    "$@" >/dev/null
    end=$(seconds)
    t=$(calc "$end - $start")
    if [ -z "$best" ] || [ "$(calc "$t < $best")" = 1 ]; then best=$t; fi
  done
  echo "$best"
}
