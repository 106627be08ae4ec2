#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR as a user would (cmake --install --prefix /usr
# --strip), checks the tree (programs, manual pages, completion, documents, and for the desktop
# programs the desktop entry, metainfo and icons) with the validators a distribution uses, runs
# the installed programs, and builds the Debian package and compares its contents with the tree.
#
# install_test.sh BUILD_DIR SOURCE_DIR DESKTOP(0|1) SANITIZED(0|1) [POMWIN_SMOKE_TEST]
set -euo pipefail
build=$1 source=$2 desktop=$3 sanitized=$4 smoke_test=${5:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
failures=0

fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

expect_file() {
  [ -f "$root/$1" ] || fail "$1 is not installed"
}

# Fails on a warning of man or groff while rendering page $1, then writes its text unwrapped.
check_page() {
  local warnings
  warnings=$(MANWIDTH=80 man --warnings -l "$1" 2>&1 >/dev/null) || fail "man cannot render $1"
  [ -z "$warnings" ] || fail "man warns on $1: $warnings"
  MANWIDTH=1000 man -l "$1" 2>/dev/null >"$2"
}

DESTDIR=$root cmake --install "$build" --prefix /usr --strip >"$work/install.log"
bin=$root/usr/bin
share=$root/usr/share

# --- Programs and their manual pages ---
programs=(pomrel)
[ "$desktop" = 1 ] && programs+=(pomwin setup progman)
for program in "${programs[@]}"; do
  [ -x "$bin/$program" ] || fail "usr/bin/$program is not installed"
done
# Every program answers --help and --version and ends, without a display to open a window on.
release=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
for program in "${programs[@]:1}"; do  # pomrel keeps its fixed syntax
  answer=$(timeout 10 env -u DISPLAY -u WAYLAND_DISPLAY "$bin/$program" --version 2>&1) ||
    fail "$program --version ends with $?: $answer"
  [ "$answer" = "$program $release" ] || fail "$program --version says '$answer'"
  timeout 10 env -u DISPLAY -u WAYLAND_DISPLAY "$bin/$program" --help 2>&1 | head -n 1 |
    grep -q "^Usage: $program" || fail "$program --help shows no usage"
done
for path in "$bin"/*; do
  program=$(basename "$path")
  page=$share/man/man1/$program.1.gz
  if [ ! -f "$page" ]; then
    fail "$program has no manual page"
    continue
  fi
  check_page "$page" "$work/$program.page"
  for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" FILES EXAMPLES; do
    grep -qx "$section" "$work/$program.page" || fail "the manual page of $program has no $section"
  done
done

# pomrel's page names every keyword of its usage screen, with the keyword's help text.
usage=$("$bin/pomrel" || true)
keywords=0
while read -r keyword help; do
  keywords=$((keywords + 1))
  help=${help% }
  grep -qF -- "$keyword" "$work/pomrel.page" || fail "pomrel's page lacks the keyword $keyword"
  grep -qF -- "\"$help\"" "$work/pomrel.page" || fail "pomrel's page lacks the help text \"$help\""
done < <(tail -n +2 <<<"$usage")
[ "$keywords" -eq 19 ] || fail "pomrel's usage screen lists $keywords keywords, not 19"

# --- Bash completion ---
completions=$share/bash-completion/completions
expect_file usr/share/bash-completion/completions/pomrel
# Completes the command line $1 (cursor at its end) with the installed completion; one per line.
complete_line() {
  bash -c 'source "$1"; COMP_LINE=$2; COMP_POINT=${#2}
           read -ra COMP_WORDS <<<"$2"; [[ $2 == *" " ]] && COMP_WORDS+=("")
           COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMP_WORDBREAKS=$3
           "$4"; printf "%s\n" "${COMPREPLY[@]}"' _ "$completions/$2" "$1" "$3" "_$2" 2>/dev/null
}
check_completion() {  # line, program, word breaks, expected completions (sorted, one a line)
  local got
  got=$(cd "$work/folder" && complete_line "$1" "$2" "$3" | sort)
  [ "$got" = "$4" ] || fail "completing '$1' gives '${got//$'\n'/ }', not '${4//$'\n'/ }'"
}
mkdir "$work/folder"
touch "$work/folder/work.lib" "$work/folder/WORK.LIB" "$work/folder/main.c"
breaks=$' \t\n"'"'"'><=;|&(:'
# Every keyword of the usage screen, -CLASS written with the '=' its value follows.
all_keywords=$(tail -n +2 <<<"$usage" | cut -d' ' -f1 | sed 's/^-CLASS$/-CLASS=/' | sort)
check_completion "pomrel " pomrel "$breaks" "$all_keywords"
check_completion "pomrel -li" pomrel "$breaks" $'-LIB=\n-LIST='
check_completion "pomrel -LIB=w.lib -remove" pomrel "$breaks" "-REMOVE_FROM_GROUP="
check_completion "pomrel -LIB=" pomrel "$breaks" $'WORK.LIB\nwork.lib'
check_completion "pomrel -LIB=" pomrel $' \t\n' $'-LIB=WORK.LIB\n-LIB=work.lib'
check_completion "pomrel -LIB= w" pomrel "$breaks" "work.lib"
check_completion "pomrel -LIB=work.lib -ADD=m" pomrel "$breaks" "main.c"
check_completion "pomrel -LIB=work.lib -GROUP=" pomrel "$breaks" ""
if [ -x "$bin/pomutil" ]; then
  check_completion "pomutil " pomutil "$breaks" \
      "$(printf '%s\n' add cat diff export-git extract join-group ls max-versions mount salvage unmount verify)"
  check_completion "pomutil verify " pomutil "$breaks" $'WORK.LIB\nwork.lib'
fi
if [ -x "$bin/pomutil" ]; then
  expect_file usr/share/bash-completion/completions/pomutil
  "$bin/pomutil" --version >/dev/null || fail "pomutil --version fails"
  for subcommand in ls cat diff verify salvage export-git add join-group extract max-versions mount unmount; do
    "$bin/pomutil" "$subcommand" --help >/dev/null || fail "pomutil $subcommand --help fails"
    grep -qw -- "$subcommand" "$work/pomutil.page" || fail "pomutil's page lacks $subcommand"
  done
fi

# --- Documents ---
expect_file usr/share/doc/pomrel/README.md
expect_file usr/share/doc/pomrel/copyright
for picture in $(grep -o 'docs/[A-Za-z0-9_-]*\.png' "$source/README.md"); do
  expect_file "usr/share/doc/pomrel/$picture"
done

# --- Desktop entry, metainfo, icons ---
if [ "$desktop" = 1 ]; then
  entry=$share/applications/pomwin.desktop
  expect_file usr/share/applications/pomwin.desktop
  desktop-file-validate "$entry" || fail "desktop-file-validate refuses pomwin.desktop"
  exec_line=$(sed -n 's/^Exec=//p' "$entry")
  [ -x "$bin/${exec_line%% *}" ] || fail "the desktop entry starts '$exec_line', not installed"
  icon=$(sed -n 's/^Icon=//p' "$entry")
  metainfo=("$share"/metainfo/*.metainfo.xml)
  [ -f "${metainfo[0]}" ] || fail "no AppStream metainfo is installed"
  for file in "${metainfo[@]}"; do
    appstreamcli validate --no-net "$file" || fail "appstreamcli refuses $file"
    grep -q "<launchable type=\"desktop-id\">pomwin.desktop</launchable>" "$file" ||
      fail "$file does not launch pomwin.desktop"
  done
  for size in 16 32 48 64 128 256; do
    png=$share/icons/hicolor/${size}x${size}/apps/$icon.png
    if [ ! -f "$png" ]; then
      fail "no icon $icon at $size by $size"
      continue
    fi
    # A PNG file: its signature, then the IHDR chunk with the width and height.
    mapfile -t header < <(od -An -v -tx1 -N24 -w1 "$png" | tr -d ' ')
    [ "${header[*]:0:8}" = "89 50 4e 47 0d 0a 1a 0a" ] || fail "$png is not a PNG file"
    width=$((16#${header[16]}${header[17]}${header[18]}${header[19]}))
    height=$((16#${header[20]}${header[21]}${header[22]}${header[23]}))
    [ "$width $height" = "$size $size" ] || fail "$png is $width by $height, not $size by $size"
  done
fi

# --- Nothing of the checkout or the build is compiled in ---
# (A sanitized build keeps its source file names for its reports: nothing to install.)
if [ "$sanitized" = 0 ]; then
  for tree in "$source" "$build"; do
    found=$(grep -rlF -- "$tree" "$root" || true)
    [ -z "$found" ] || fail "the installed files name $tree: $found"
  done
fi

# --- The installed pomrel on a library ---
cd "$work/folder"
pomrel_run() {  # the installed pomrel, which ends with 1 on every path, success included
  local status=0
  "$bin/pomrel" "$@" >out.txt 2>err.txt </dev/null || status=$?
  [ "$status" -eq 1 ] || fail "pomrel $* ended with $status"
}
printf 'int main(void) { return 0; }\n' >hello.c
pomrel_run -CREATE=tools.lib "-DESC=Installed tools"
pomrel_run -LIB=tools.lib -ADD=hello.c
grep -qx -- "--Completed Successfully--  " err.txt || fail "-ADD did not complete: $(cat err.txt)"
pomrel_run -LIB=tools.lib -LIST=tools.txt
grep -qx "HELLO.C" tools.txt || fail "the report of the installed pomrel lacks HELLO.C"
rm hello.c
pomrel_run -LIB=tools.lib -EXTRACT=hello.c
[ "$(cat HELLO.C)" = "int main(void) { return 0; }" ] || fail "HELLO.C does not come back"
cd "$work"

# --- The installed pomwin on a real X server ---
if [ -n "$smoke_test" ]; then
  "$source/tests/support/with_x_server.sh" "$smoke_test" "$bin/pomwin" >"$work/smoke.log" 2>&1 ||
    fail "the installed pomwin fails its smoke test: $(tail -n 20 "$work/smoke.log")"
fi

# --- The Debian package ---
cpack -G DEB -B "$work/package" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack cannot build the package"; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb=$work/package/pomrel_${version}_$(dpkg --print-architecture).deb
if [ -f "$deb" ]; then
  dpkg-deb -c "$deb" >"$work/contents.txt"
  # The package holds what the installation holds: the same files, the same links.
  packaged=$(awk '$1 !~ /^d/ { print $6 }' "$work/contents.txt" | sed 's|^\./|/|' | sort)
  installed=$(cd "$root" && find . ! -type d | sed 's|^\./|/|' | sort)
  [ "$packaged" = "$installed" ] ||
    fail "the package and the installation differ: $(diff <(echo "$packaged") <(echo "$installed"))"
  # Computed from the libraries the programs are linked with, not listed by hand.
  depends=$(dpkg-deb -f "$deb" Depends)
  names=$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//')
  required=(libc6 libstdc++6)
  [ "$desktop" = 1 ] && required+=(libqt6widgets6 libqt6core6)
  for package in "${required[@]}"; do
    grep -qx "$package" <<<"$names" || fail "the package does not depend on $package: $depends"
  done
  [ "$(dpkg-deb -f "$deb" Package)" = pomrel ] || fail "the package is not named pomrel"
  # Debian's own checks: no error and no warning.
  lintian_tags=$(lintian "$deb" 2>&1 | grep -E '^[EW]: ' || true)
  [ -z "$lintian_tags" ] || fail "lintian: $lintian_tags"
  if [ -x "$bin/pomutil" ]; then
    dpkg-deb -f "$deb" Suggests | grep -qw git || fail "the package does not suggest git"
  fi
else
  fail "cpack made no $(basename "$deb"): $(ls "$work/package")"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "installed tree, validators, installed programs and package: all checks passed"
