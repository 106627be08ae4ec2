#!/usr/bin/env bash
# Installs what is missing, builds, and makes the Debian package pomrel_VERSION_ARCH.deb in the
# build folder (build-package/, or $BUILD_DIR), built with Debian's hardening flags, its
# dependencies computed from the libraries the programs are linked with. --install installs it
# on this machine with apt-get as well.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-package}
export BUILD_DIR=$build
"$root/scripts/install-deps.sh"
# Debian's hardening flags (fortified functions, stack protector, relro and now), as a Debian
# build uses them; CMake reads CFLAGS, CXXFLAGS and LDFLAGS when it first configures a folder.
eval "$(dpkg-buildflags --export=sh)"
export CFLAGS="$CPPFLAGS $CFLAGS" CXXFLAGS="$CPPFLAGS $CXXFLAGS"
"$root/scripts/build.sh" -DCMAKE_BUILD_TYPE=RelWithDebInfo
(cd "$build" && cpack -G DEB >/dev/null)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb=$build/pomrel_${version}_$(dpkg --print-architecture).deb
echo "Package: $deb"
[ "${1:-}" = "--install" ] || exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "$deb"
