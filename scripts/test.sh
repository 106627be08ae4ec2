#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the suite, then the suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer while each fuzz target runs for a bounded time
# ($POMREL_FUZZ_SECONDS, 60 by default). --quick runs the plain suite only.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" -DPOMREL_WERROR=ON
ctest --test-dir "${BUILD_DIR:-$root/build}" --output-on-failure -j"$(nproc)"
[ "${1:-}" = "--quick" ] && exit 0

fuzz_log=$(mktemp)
"$root/scripts/fuzz.sh" "${POMREL_FUZZ_SECONDS:-60}" >"$fuzz_log" 2>&1 &
fuzz=$!
"$root/scripts/test-sanitized.sh"
if ! wait "$fuzz"; then cat "$fuzz_log"; exit 1; fi
cat "$fuzz_log"
