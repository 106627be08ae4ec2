#!/usr/bin/env bash
# Runs a command on an X server of its own: Xvfb picks a free display itself and says which
# (-displayfd), so tests running at the same time never share a server or stop each other's.
# -noreset: the server stays up between two tests, though the first one's last client has gone.
#
#   with_x_server.sh COMMAND [ARGUMENT...]
set -euo pipefail
folder=$(mktemp -d)
xvfb=""
# The server is ended only while this shell still counts it running: once the shell has reaped it,
# its process number may belong to another program.
cleanup() {
  if [ -n "$xvfb" ] && jobs -rp | grep -qx "$xvfb"; then
    kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  fi
  rm -rf "$folder"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$folder/display" 2>"$folder/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do
  [ -s "$folder/display" ] && break
  kill -0 "$xvfb" 2>/dev/null || { cat "$folder/xvfb.log" >&2; echo "Xvfb did not start" >&2; exit 1; }
  sleep 0.1
done
[ -s "$folder/display" ] || { echo "Xvfb gave no display within 10 s" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$folder/display")"
unset XAUTHORITY
"$@"
