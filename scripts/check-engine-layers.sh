#!/usr/bin/env bash
# Checks the engine's layering: each file under engine/ includes project headers only from its own
# layer or a lower one, and nothing of the programs or of the platform but platform/text/. Layers
# from the bottom up: base, storage, memory, record, LIBRARY (engine/ itself), repair. Since every
# include points level or down, no circle of files can cross two layers. Prints each offending
# include and exits 1; exits 0 when there is none.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

rank_of() {  # the layer rank of a path under engine/, or -1 when it names no layer
  case "$1" in
    engine/base/*) echo 0 ;;
    engine/storage/*) echo 1 ;;
    engine/memory/*) echo 2 ;;
    engine/record/*) echo 3 ;;
    engine/repair/*) echo 5 ;;
    engine/*/*) echo -1 ;;
    engine/*) echo 4 ;;
  esac
}

faults=0
while IFS= read -r file; do
  from=$(rank_of "$file")
  if [ "$from" -lt 0 ]; then
    echo "$file: in no layer folder"
    faults=$((faults + 1))
    continue
  fi
  while IFS= read -r included; do
    case "$included" in
      platform/text/*) continue ;;
      engine/*) ;;
      *)
        echo "$file: includes $included, which the engine must not know"
        faults=$((faults + 1))
        continue
        ;;
    esac
    to=$(rank_of "$included")
    if [ "$to" -lt 0 ] || [ "$to" -gt "$from" ]; then
      echo "$file: includes $included from a higher layer"
      faults=$((faults + 1))
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find engine -name '*.h' -o -name '*.cc' | sort)

[ "$faults" -eq 0 ]
