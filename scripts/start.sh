#!/usr/bin/env bash
# Installs what is missing, builds, and shows the librarian at work: pomrel makes a small demo
# library in ./demo (two versions of one file, a group) and the library's report is printed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
pomrel="${BUILD_DIR:-$root/build}/cli/pomrel"

# pomrel ends with exit status 1 on every path, success included; anything else is a failure.
run() {
  echo "\$ pomrel $*"
  "$pomrel" "$@" </dev/null 2>&1 || [ $? -eq 1 ]
}

mkdir -p "$root/demo"
cd "$root/demo"
rm -f demo.lib report.txt HELLO.C
printf 'int main(void) { return 0; }\n' > hello.c
run -CREATE=demo.lib "-DESC=Demo library"
run -LIB=demo.lib -ADD=hello.c
printf '#include <stdio.h>\nint main(void) { puts("hello"); return 0; }\n' > hello.c
run -LIB=demo.lib -ADD=hello.c
run -LIB=demo.lib -ADD_GROUP=demo
run -LIB=demo.lib -ADD_TO_GROUP=hello.c -GROUP=demo
run -LIB=demo.lib -LIST=report.txt
echo
echo "Report of $root/demo/demo.lib:"
cat report.txt
