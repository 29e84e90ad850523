#!/usr/bin/env bash
# Installs what is missing, builds the suite and runs it on a simulated board.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/deps.sh"
build=${ZOR_BUILD_DIR:-$here/build}
ZOR_BUILD_DIR=$build "$here/scripts/build.sh"
exec "$here/scripts/demo.sh" "$build/bin" "$@"
