#!/bin/sh
# Runs the overflow check program: passes only when undefined behaviour was reported and stopped it.
out=$("$1" 2>&1)
rc=$?
printf '%s\n' "$out"
[ "$rc" -ne 0 ] && printf '%s' "$out" | grep -q 'runtime error' && ! printf '%s' "$out" | grep -q survived
