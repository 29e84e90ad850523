#!/usr/bin/env bash
# Installs what is missing, builds the suite, runs each fuzz target briefly, then every test.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/deps.sh"

build=${ZOR_BUILD_DIR:-$here/build}
ZOR_BUILD_DIR=$build "$here/scripts/build.sh"

# Fuzz targets: a separate clang build of just the targets, each run for a few seconds.
fuzzbuild=${ZOR_FUZZ_BUILD_DIR:-$here/build-fuzz}
CC=clang-14 CXX=clang++-14 ZOR_BUILD_DIR=$fuzzbuild ZOR_TARGET=zor_fuzzers "$here/scripts/build.sh" \
  -DZOR_FUZZ=ON -DZOR_BENCH=OFF
ctest --test-dir "$fuzzbuild" --output-on-failure -R '^UndefinedBehaviourIsFatal$'
"$here/fuzz/run_all.sh" "$fuzzbuild/fuzzers" "${ZOR_FUZZ_SECONDS:-10}"

export QT_QPA_PLATFORM=offscreen
# The set-up above installed everything the tests need: a test that finds something missing fails.
export ZOR_STRICT_TESTS=1
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 300
