#!/usr/bin/env bash
# Installs what is missing, builds, makes a demo library in ./demo with pomrel (four members,
# several versions, a group, a class, a description, no password) and starts pomwin there with
# demo.lib open.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
build="${BUILD_DIR:-$root/build}"
pomrel="$build/cli/pomrel"

# pomrel ends with exit status 1 on every path, success included; anything else is a failure.
run() {
  "$pomrel" "$@" </dev/null >/dev/null 2>&1 || [ $? -eq 1 ]
}

mkdir -p "$root/demo"
cd "$root/demo"
rm -f demo.lib
run -CREATE=demo.lib "-DESC=Demo library"
printf 'int main(void) { return 0; }\n' > hello.c
run -LIB=demo.lib -ADD=hello.c
printf '#include <stdio.h>\n\nint main(void) {\n\tputs("hello");\n\treturn 0;\n}\n' > hello.c
run -LIB=demo.lib -ADD=hello.c
printf '#include <stdio.h>\n#include "greet.h"\n\nint main(void) {\n\tgreet("world");\n\treturn 0;\n}\n' > hello.c
run -LIB=demo.lib -ADD=hello.c
printf 'void greet(const char *name);\n' > greet.h
run -LIB=demo.lib -ADD=greet.h
printf '#include <stdio.h>\n#include "greet.h"\n\nvoid greet(const char *name) {\n\tprintf("hello, %%s\\n", name);\n}\n' > greet.c
run -LIB=demo.lib -ADD=greet.c
printf 'hello: hello.c greet.c\n\tcc -o hello hello.c greet.c\n' > Makefile
run -LIB=demo.lib -ADD=Makefile
run -LIB=demo.lib -ADD_GROUP=SOURCES "-DESC=C sources and header"
for member in hello.c greet.c greet.h; do
  run -LIB=demo.lib -ADD_TO_GROUP=$member -GROUP=SOURCES
done
# pomrel asks for a group name with -ADD_CLASS= too, though the class does not use it.
run -LIB=demo.lib -ADD_CLASS=RELEASE1 -GROUP=SOURCES "-DESC=First release"
run -LIB=demo.lib -ADD_TO_CLASS=hello.c -VERSION=2 -CLASS=RELEASE1
run -LIB=demo.lib -ADD_TO_CLASS=greet.h -VERSION=1 -CLASS=RELEASE1
rm -f hello.c greet.c greet.h Makefile

echo "Demo library: $root/demo/demo.lib (pomwin opens it at start)"
exec "$build/win/pomwin" demo.lib
