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
  # The monitor looks for boards when it starts: wait until the board is served. A zorsim that
  # ends instead (a bad option: it has printed why) ends the script with its status.
  served=""
  for _ in $(seq 50); do
    compgen -G "$ZOR_SIM_DIR/*.sock" >/dev/null && { served=1; break; }
    if ! kill -0 "$sim" 2>/dev/null; then
      status=0
      wait "$sim" || status=$?
      trap - EXIT
      echo "zorsim did not start (status $status); ZORMon was not started." >&2
      exit $((status == 0 ? 1 : status))
    fi
    sleep 0.1
  done
  if [ -z "$served" ]; then
    echo "zorsim serves no board in $ZOR_SIM_DIR after 5 s; ZORMon was not started." >&2
    exit 1
  fi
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
