#!/usr/bin/env bash
# Installs what is missing, builds the suite and runs every test, then each fuzz target briefly.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/deps.sh"

build=${ZOR_BUILD_DIR:-$here/build}
ZOR_BUILD_DIR=$build "$here/scripts/build.sh"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 300

# Fuzz targets: a separate clang build, each target run for a few seconds on its seed corpus.
fuzzbuild=${ZOR_FUZZ_BUILD_DIR:-$here/build-fuzz}
CC=clang-14 CXX=clang++-14 ZOR_BUILD_DIR=$fuzzbuild "$here/scripts/build.sh" \
  -DZOR_FUZZ=ON -DZOR_GUI=OFF -DZOR_BENCH=OFF
"$here/fuzz/run_all.sh" "$fuzzbuild/fuzzers" "${ZOR_FUZZ_SECONDS:-10}"
