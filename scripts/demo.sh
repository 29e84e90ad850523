#!/usr/bin/env bash
# Starts the simulated capture board and the monitor connected to it; stops the board afterwards.
set -euo pipefail
bin=${1:?usage: demo.sh BIN_DIR}
shift
export ZOR_SIM_DIR=${ZOR_SIM_DIR:-$(mktemp -d)}
if [ -x "$bin/zorsim" ]; then
  "$bin/zorsim" "$@" &
  sim=$!
  trap 'kill $sim 2>/dev/null; wait $sim 2>/dev/null' EXIT
  # The monitor looks for boards when it starts: wait until the board is served.
  for _ in $(seq 50); do
    compgen -G "$ZOR_SIM_DIR/*.sock" >/dev/null && break
    sleep 0.1
  done
fi
if [ -x "$bin/ZORMon" ]; then
  cd "$HOME" && "$bin/ZORMon"  # its settings file ZORMon.ini lives in the current folder
elif [ -n "${sim:-}" ]; then
  echo "Simulated board running (ZOR_SIM_DIR=$ZOR_SIM_DIR); press Ctrl+C to stop."
  wait $sim
else
  echo "Nothing to run yet: no zorsim or ZORMon in $bin." >&2
  exit 1
fi
