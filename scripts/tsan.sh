#!/usr/bin/env bash
# Builds the suite with ThreadSanitizer into build-tsan/ (or $ZOR_BUILD_DIR) and runs every test
# there; any report fails its test. Arguments go to ctest (for example -R NamedMutex).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${ZOR_BUILD_DIR:-$here/build-tsan}
ZOR_BUILD_DIR=$build "$here/scripts/build.sh" -DZOR_TSAN=ON -DZOR_BENCH=OFF
export TSAN_OPTIONS="suppressions=$here/scripts/tsan.supp ${TSAN_OPTIONS:-}"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 600 "$@"
