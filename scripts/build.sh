#!/usr/bin/env bash
# Configures and builds the project into build/ (or the folder given as $BUILD_DIR), with $JOBS
# compilers at once (else CMAKE_BUILD_PARALLEL_LEVEL, else one per processor).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
jobs=${JOBS:-${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}}
cmake -S "$root" -B "$build" "$@" >/dev/null
cmake --build "$build" -j"$jobs"
