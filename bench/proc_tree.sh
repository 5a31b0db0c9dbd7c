# The process ids of the given processes and all their descendants (the program's web engine
# processes among them), for the benchmarks' memory readings.
descendants() {
  local pid child
  for pid in "$@"; do
    echo "$pid"
    for child in $(cat /proc/"$pid"/task/*/children 2>/dev/null); do descendants "$child"; done
  done
}
