#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy over every project source, or over the sources
# named as arguments, from the compile commands of the build in build/ (or $BUILD_DIR), which it
# configures for them. Prints each finding and fails when there is one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
cd "$root"
if [ $# -eq 0 ]; then set -- $(git ls-files '*.cc'); fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
printf '%s\n' "$@" | xargs -P "$(nproc)" -n 1 clang-tidy -p "$build" --quiet >"$log" 2>/dev/null ||
  status=1
# Each finding once (a header's are met from every source that includes it).
grep -E '^[^ ]+:[0-9]+:[0-9]+: (warning|error):' "$log" | sort -u || true
exit $status
