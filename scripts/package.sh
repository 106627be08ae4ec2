#!/usr/bin/env bash
# Installs what is missing, builds, and makes the Debian packages in the build folder
# (build-package/, or $BUILD_DIR): pomrel_VERSION_ARCH.deb, the command-line programs, and
# pomrel-desktop_VERSION_ARCH.deb, the desktop programs, built with Debian's hardening flags as
# every build is, their dependencies computed from the libraries the programs are linked with.
# --install installs both on this machine with apt-get as well; --install pomrel only the first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-package}
export BUILD_DIR=$build
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" -DCMAKE_BUILD_TYPE=RelWithDebInfo
(cd "$build" && cpack -G DEB >/dev/null)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
debs=("$build/pomrel_${version}_$arch.deb")
[ -f "$build/pomrel-desktop_${version}_$arch.deb" ] && debs+=("$build/pomrel-desktop_${version}_$arch.deb")
printf 'Package: %s\n' "${debs[@]}"
[ "${1:-}" = "--install" ] || exit 0
[ "${2:-}" = "pomrel" ] && debs=("${debs[0]}")
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${debs[@]}"
