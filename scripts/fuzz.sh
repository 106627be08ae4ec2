#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer into
# build-fuzz/ (or $FUZZ_BUILD_DIR) and runs each one, all at once, for $1 seconds (default 60) on
# its seed corpus. The corpus grown by a run is kept in build-fuzz/corpus/ for the next run;
# an input that fails is saved as build-fuzz/findings/TARGET-crash-... and fails the script.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${1:-60}
targets=(fuzz_library fuzz_keywords fuzz_journal fuzz_progman_commands fuzz_execute_payload)
cmake -S "$root" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DPOMREL_FUZZ=ON -DPOMREL_GUI=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target fuzz_seed_corpus "${targets[@]}" >/dev/null
mkdir -p "$build/findings"
pids=()
for target in "${targets[@]}"; do
  corpus=$build/corpus/$target
  mkdir -p "$corpus"
  "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -max_len=16384 -print_final_stats=1 -artifact_prefix="$build/findings/$target-" \
      "$corpus" "$build/fuzz/seeds/${target#fuzz_}" >"$build/$target.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  if wait "${pids[$i]}"; then verdict="no finding"; else verdict="FINDING"; failed=1; fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/$target.log")
  echo "$target: ${runs:-?} executions in ${seconds} s, $verdict (log: $build/$target.log)"
done
[ "$failed" -eq 0 ] || { tail -n 40 "$build"/*.log; exit 1; }
