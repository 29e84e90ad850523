#!/usr/bin/env bash
# Runs every fuzz target in a folder for a bounded time on its seed corpus (fuzz/corpus/<target>),
# several at once.
set -euo pipefail
dir=${1:?usage: run_all.sh FUZZER_DIR SECONDS}
seconds=${2:-10}
here=$(cd "$(dirname "$0")" && pwd)
[ -d "$dir" ] || { echo "fuzz: no folder $dir"; exit 1; }

run_one() {
  local target=$1 seconds=$2 here=$3
  local name work
  name=$(basename "$target")
  work=$(mktemp -d)
  [ -d "$here/corpus/$name" ] && cp -r "$here/corpus/$name/." "$work/"
  if "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=0 -artifact_prefix="$work/" "$work" >"$work.log" 2>&1; then
    echo "fuzz: $name ran ${seconds}s clean"
    rm -rf "$work" "$work.log"
  else
    tail -n 60 "$work.log"
    echo "fuzz: $name FAILED (inputs in $work)"
    return 1
  fi
}
export -f run_one

jobs=$(( $(nproc) > 2 ? $(nproc) / 2 : 1 ))
targets=$(find "$dir" -maxdepth 1 -type f -executable | sort)
[ -n "$targets" ] || { echo "fuzz: no targets in $dir"; exit 1; }
count=$(echo "$targets" | wc -l)
if echo "$targets" | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} "$seconds" "$here"; then
  echo "fuzz: $count targets ran clean"
else
  echo "fuzz: a target failed"
  exit 1
fi
