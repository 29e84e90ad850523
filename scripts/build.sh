#!/usr/bin/env bash
# Configures and builds the suite into build/ (or $ZOR_BUILD_DIR). Arguments go to cmake's
# configure step; ZOR_TARGET names one target to build instead of everything.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${ZOR_BUILD_DIR:-$here/build}
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build" --parallel "$(nproc)" ${ZOR_TARGET:+--target "$ZOR_TARGET"}
