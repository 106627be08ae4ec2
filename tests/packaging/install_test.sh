#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR as a user would (cmake --install --prefix /usr
# --strip), checks the tree (programs, manual pages, completion, documents, and for the desktop
# programs the desktop entry, metainfo, icons and MIME type) with the validators a distribution
# uses, checks the programs' hardening, runs the installed programs, then builds the Debian
# packages pomrel and pomrel-desktop, compares their contents with the tree, runs lintian on them,
# installs them with dpkg into a root of their own and removes them again.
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

# cpack installs the build again, once per package, and reads the libraries of every program:
# the slowest step, so it runs while the tree is checked.
cpack -G DEB -B "$work/package" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 &
cpack=$!
DESTDIR=$root cmake --install "$build" --prefix /usr --strip >"$work/install.log"
bin=$root/usr/bin
share=$root/usr/share

# --- Programs and their manual pages ---
programs=(pomrel)
# The desktop helpers carry the project's name: a plain setup or progman would clash in /usr/bin.
[ "$desktop" = 1 ] && programs+=(pomwin pomrel-setup pomrel-progman)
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
  # Libraries are a MIME type of their own, which the entry opens (checked in the MIME database
  # of an installed package below).
  grep -qx 'MimeType=application/x-pomrel-library;' "$entry" ||
    fail "the desktop entry names no MIME type for libraries"
  expect_file usr/share/mime/packages/pomrel-library.xml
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

# --- Hardening, read from the installed programs ---
# As a Debian package builds and strips them: position independent, relro with BIND_NOW, the
# stack protector, fortified calls, and no .comment or .note section. (The sanitized build brings
# its own instrumentation instead.)
if [ "$sanitized" = 0 ]; then
  for path in "$bin"/*; do
    program=$(basename "$path")
    readelf -h "$path" | grep -q 'Type: *DYN' || fail "$program is not position independent"
    dynamic=$(readelf -d -W "$path")
    grep -q 'FLAGS_1.*PIE' <<<"$dynamic" || fail "$program is not marked PIE"
    grep -qE '\(FLAGS\).*BIND_NOW' <<<"$dynamic" || fail "$program binds lazily (no -z now)"
    readelf -l -W "$path" | grep -q GNU_RELRO || fail "$program has no RELRO segment"
    symbols=$(objdump -T "$path")
    grep -qw __stack_chk_fail <<<"$symbols" || fail "$program has no stack protector"
    grep -qE '\b__[a-z0-9_]+_chk\b' <<<"$symbols" || fail "$program calls no fortified function"
    sections=$(readelf -S -W "$path")
    for section in .comment .note; do
      ! grep -qE "\] \\$section( |\$)" <<<"$sections" || fail "$program keeps its $section section"
    done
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

# --- The Debian packages ---
wait "$cpack" || { cat "$work/cpack.log"; fail "cpack cannot build the packages"; }
arch=$(dpkg --print-architecture)
cli_deb=$work/package/pomrel_${release}_$arch.deb
desktop_deb=$work/package/pomrel-desktop_${release}_$arch.deb
debs=("$cli_deb")
[ "$desktop" = 1 ] && debs+=("$desktop_deb")
for deb in "${debs[@]}"; do
  [ -f "$deb" ] || { fail "cpack made no $(basename "$deb"): $(ls "$work/package")"; exit 1; }
done
packaged_files() {  # the files and links of package $1, as absolute paths, sorted
  dpkg-deb -c "$1" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./|/|' | sort
}
depends_on() {  # the names of the packages that package $1 depends on, one a line
  dpkg-deb -f "$1" Depends | tr ',' '\n' | sed 's/^ *//; s/[ (].*//'
}
# Together the packages hold what the installation holds: the same files, the same links.
packaged=$(for deb in "${debs[@]}"; do packaged_files "$deb"; done | sort)
installed=$(cd "$root" && find . ! -type d | sed 's|^\./|/|' | sort)
[ "$packaged" = "$installed" ] ||
  fail "the packages and the installation differ: $(diff <(echo "$packaged") <(echo "$installed"))"

# pomrel: the command-line programs, nothing of the desktop, and no dependency on it.
cli_files=$(packaged_files "$cli_deb")
[ "$(dpkg-deb -f "$cli_deb" Package)" = pomrel ] || fail "the first package is not named pomrel"
[ "$(grep '^/usr/bin/' <<<"$cli_files")" = $'/usr/bin/pomrel\n/usr/bin/pomutil' ] ||
  fail "pomrel installs the programs $(grep '^/usr/bin/' <<<"$cli_files" | tr '\n' ' ')"
! grep -E '^/usr/share/(applications|metainfo|icons|mime)/' <<<"$cli_files" ||
  fail "pomrel holds files of the desktop"
# pomrel and pomutil carry the C++ runtime in themselves, so the C library is what they need
# (a sanitized build keeps the shared runtime, whose allocation functions the sanitizers replace).
depends_on "$cli_deb" | grep -qx libc6 || fail "pomrel does not depend on libc6"
if [ "$sanitized" = 0 ]; then
  ! depends_on "$cli_deb" | grep -qx 'libstdc++6' || fail "pomrel depends on libstdc++6"
fi
needs() {  # the packages that package $1 needs, directly or through others, but pomrel; one a line
  # shellcheck disable=SC2046  # one argument per package name
  apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
    --no-replaces --no-enhances $(depends_on "$1" | grep -vx pomrel) | grep -v '^[ <]' | sort -u
}
# Nothing that installing pomrel alone pulls in, directly or through another package, is a part
# of a desktop: no Qt, no toolkit, no X, no D-Bus. (The packages are installed on a system of
# only these below.)
pulled=$(needs "$cli_deb")
grep -qx libc6 <<<"$pulled" || fail "apt-cache finds no packages that pomrel needs: $pulled"
desktop_parts=$(grep -iE 'qt|gtk|x11|xcb|wayland|dbus|libgl|mesa' <<<"$pulled" || true)
[ -z "$desktop_parts" ] || fail "installing pomrel pulls in ${desktop_parts//$'\n'/ }"
dpkg-deb -f "$cli_deb" Suggests | grep -qw git || fail "pomrel does not suggest git"

# pomrel-desktop: the desktop programs, on the pomrel of the same release.
if [ "$desktop" = 1 ]; then
  desktop_files=$(packaged_files "$desktop_deb")
  [ "$(grep '^/usr/bin/' <<<"$desktop_files")" = \
    $'/usr/bin/pomrel-progman\n/usr/bin/pomrel-setup\n/usr/bin/pomwin' ] ||
    fail "pomrel-desktop installs the programs $(grep '^/usr/bin/' <<<"$desktop_files" | tr '\n' ' ')"
  dpkg-deb -f "$desktop_deb" Depends | tr ',' '\n' | sed 's/^ *//' | grep -qxF "pomrel (= $release)" ||
    fail "pomrel-desktop does not depend on pomrel $release: $(dpkg-deb -f "$desktop_deb" Depends)"
  for package in libqt6widgets6 libqt6core6; do
    depends_on "$desktop_deb" | grep -qx "$package" || fail "pomrel-desktop does not depend on $package"
  done
fi
for deb in "${debs[@]}"; do
  name=$(dpkg-deb -f "$deb" Package)
  for document in copyright changelog.gz; do
    packaged_files "$deb" | grep -qx "/usr/share/doc/$name/$document" ||
      fail "$name has no /usr/share/doc/$name/$document"
  done
done

# Debian's own checks, while dpkg installs the packages: no error and no warning.
lintian "${debs[@]}" >"$work/lintian.log" 2>&1 &
lintian=$!

# --- The packages installed and removed by dpkg, in a root of their own ---
# Its package database holds only what the package to install needs, as this machine has it
# (without the files); --path-include keeps the machine's dpkg settings from leaving out
# documents or manual pages.
system=$work/system
admin=$system/var/lib/dpkg
mkdir -p "$admin/info" "$admin/updates" "$admin/triggers"
touch "$admin/status"
add_to_root() {  # enters the packages named on standard input into the root's database
  grep -vxFf <(sed -n 's/^Package: //p' "$admin/status") |
  awk 'NR == FNR { wanted[$0] = 1; next }
       { name = $0; sub(/\n.*/, "", name); sub(/^Package: /, "", name) }
       name in wanted { print $0 "\n" }' - RS= /var/lib/dpkg/status >>"$admin/status"
}
add_to_root <<<"$pulled"
dpkg_in_root() {
  dpkg --root="$system" --force-not-root --path-include='*' "$@" >>"$work/dpkg.log" 2>&1
}
files_in_root() {
  (cd "$system" && find usr ! -type d 2>/dev/null | sed 's|^|/|' | sort)
}
dpkg_in_root -i "$cli_deb" || fail "dpkg cannot install pomrel alone: $(tail -n 5 "$work/dpkg.log")"
[ "$(files_in_root)" = "$cli_files" ] || fail "dpkg installed other files than pomrel holds"
for path in "$system"/usr/bin/*; do
  libraries=$(ldd "$path") || fail "ldd cannot read $path"
  ! grep -iE 'libqt|libgtk|libx11|libxcb|libgl' <<<"$libraries" ||
    fail "$(basename "$path") of pomrel loads a desktop library"
done
"$system/usr/bin/pomutil" ls "$work/folder/tools.lib" >/dev/null ||
  fail "the pomutil dpkg installed cannot list a library"
if [ "$desktop" = 1 ]; then
  needs "$desktop_deb" | add_to_root
  dpkg_in_root -i "$desktop_deb" || fail "dpkg cannot install pomrel-desktop: $(tail -n 5 "$work/dpkg.log")"
  ! dpkg_in_root -r pomrel || fail "dpkg removes pomrel from under pomrel-desktop"
  # The MIME database made of what the package installed, as shared-mime-info's trigger makes it:
  # a library is known by its signature under any name, and a text is not taken for one.
  mkdir -p "$work/mime"
  cp -r "$system/usr/share/mime/packages" "$work/mime/"
  mime_errors=$(XDG_DATA_DIRS=$work update-mime-database "$work/mime" 2>&1)
  [ -z "$mime_errors" ] || fail "update-mime-database: $mime_errors"
  content_type() {
    XDG_DATA_DIRS=$work XDG_DATA_HOME=$work/no-home gio info -a standard::content-type "$1" |
      sed -n 's/^ *standard::content-type: //p'
  }
  cp "$work/folder/tools.lib" "$work/folder/tools-backup"
  type=$(content_type "$work/folder/tools-backup")
  [ "$type" = application/x-pomrel-library ] || fail "a library under another name is $type"
  type=$(content_type "$work/folder/tools.txt")
  [ "$type" != application/x-pomrel-library ] || fail "a library's report is taken for a library"
fi
purge=(pomrel)
[ "$desktop" = 1 ] && purge=(pomrel-desktop pomrel)
dpkg_in_root --purge "${purge[@]}" || fail "dpkg cannot remove ${purge[*]}: $(tail -n 5 "$work/dpkg.log")"
left=$(cd "$system" && find . -mindepth 1 | grep -vE '^\./var(/lib(/dpkg(/.*)?)?)?$' || true)
[ -z "$left" ] || fail "removing the packages leaves ${left//$'\n'/ }"

lintian_status=0
wait "$lintian" || lintian_status=$?
# 1 tells of tags of error level, which the list below names; 2 and above, of a run that failed.
[ "$lintian_status" -le 1 ] || fail "lintian ends with $lintian_status: $(tail -n 5 "$work/lintian.log")"
lintian_tags=$(grep -E '^[EW]: ' "$work/lintian.log" || true)
[ -z "$lintian_tags" ] || fail "lintian: $lintian_tags"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "installed tree, validators, hardening, installed programs and packages: all checks passed"
