#!/usr/bin/env bash
# Installs, by Debian package name, whatever the build, the tests, the fuzzers, the benchmarks
# and the package (manual pages, the validators, the Debian tools) need and this machine lacks.
# The desktop's common font sets are among them, so the suite meets the fonts most users have; the
# font tests stage a machine whose fixed font is proportional themselves.
# Safe to run again: it only installs what is missing.
set -euo pipefail
packages=(build-essential cmake libgtest-dev qt6-base-dev xvfb xauth x11-utils
          clang libclang-rt-14-dev hyperfine xdotool libx11-dev strace
          scdoc man-db desktop-file-utils appstream dpkg-dev
          libcli11-dev nlohmann-json3-dev git eatmydata time openbox rcs
          fonts-noto-mono fonts-dejavu fonts-liberation fuse3 libfuse3-dev pkgconf
          lintian binutils shared-mime-info libglib2.0-bin procps)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
