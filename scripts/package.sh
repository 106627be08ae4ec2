#!/usr/bin/env bash
# Installs what is missing, builds, and makes the Debian package pomrel_VERSION_ARCH.deb in the
# build folder (build/, or $BUILD_DIR), its dependencies computed from the libraries the programs
# are linked with. --install installs it on this machine with apt-get as well.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
(cd "$build" && cpack -G DEB >/dev/null)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb=$build/pomrel_${version}_$(dpkg --print-architecture).deb
echo "Package: $deb"
[ "${1:-}" = "--install" ] || exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "$deb"
