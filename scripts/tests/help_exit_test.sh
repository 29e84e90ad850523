#!/usr/bin/env bash
# A requested help prints the usage on standard output and ends with status 0; an option the
# program does not know prints the usage on standard error and ends with status 2.
set -uo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }
[ $# -gt 0 ] || fail "usage: help_exit_test.sh PROGRAM..."
for program in "$@"; do
  name=$(basename "$program")
  for flag in --help -h; do
    out=$("$program" "$flag" 2>/dev/null)
    status=$?
    [ "$status" -eq 0 ] || fail "$name $flag ended with $status"
    [[ $out == "usage: $name"* ]] || fail "$name $flag printed no usage: $out"
  done
  err=$("$program" --no-such-option 2>&1 >/dev/null)
  status=$?
  [ "$status" -eq 2 ] || fail "$name --no-such-option ended with $status"
  [[ $err == *"usage: $name"* ]] || fail "$name --no-such-option printed no usage: $err"
done
echo "help and wrong options: $# programs checked"
