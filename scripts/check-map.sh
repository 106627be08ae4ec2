#!/usr/bin/env bash
# Checks that docs/ARCHITECTURE.md names every source file (*.h, *.cc) of the repository: as
# `name.cc`, as `stem.{h,cc}` for a header and its source, either behind as much of its folder
# path as the table needs (`storage/fio.{h,cc}`). Prints each file it misses and exits 1; exits 0
# when none is missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
map=docs/ARCHITECTURE.md

named() {  # whether the map names path in one of the accepted forms
  local path=$1 base stem folder prefix
  base=${path##*/}
  stem=${base%.*}
  folder=${path%/*}
  prefix=""
  while :; do
    grep -qF "\`$prefix$base\`" "$map" && return 0
    grep -qF "\`$prefix$stem.{h,cc}\`" "$map" && return 0
    [ "$folder" = "$path" ] || [ -z "$folder" ] && return 1
    prefix=${folder##*/}/$prefix
    [ "$folder" = "${folder%/*}" ] && folder="" || folder=${folder%/*}
  done
}

missing=0
while IFS= read -r file; do
  if ! named "$file"; then
    echo "$map does not name $file"
    missing=$((missing + 1))
  fi
done < <(git ls-files --cached --others --exclude-standard -- '*.h' '*.cc')

[ "$missing" -eq 0 ]
