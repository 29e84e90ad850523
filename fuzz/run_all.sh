#!/usr/bin/env bash
# Runs every fuzz target in a folder for a bounded time on its seed corpus (fuzz/corpus/<target>).
set -euo pipefail
dir=${1:?usage: run_all.sh FUZZER_DIR SECONDS}
seconds=${2:-10}
here=$(cd "$(dirname "$0")" && pwd)
[ -d "$dir" ] || { echo "fuzz: no targets"; exit 0; }
count=0
for target in "$dir"/*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  work=$(mktemp -d)
  [ -d "$here/corpus/$name" ] && cp -r "$here/corpus/$name/." "$work/"
  echo "fuzz: $name for ${seconds}s"
  "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=0 "$work" 2>"$work.log" || {
    tail -n 60 "$work.log"; echo "fuzz: $name FAILED"; exit 1; }
  rm -rf "$work" "$work.log"
  count=$((count + 1))
done
echo "fuzz: $count targets ran clean"
