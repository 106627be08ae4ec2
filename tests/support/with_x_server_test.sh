#!/usr/bin/env bash
# tests/support/with_x_server.sh under strace: it ends the X server it started, and leaves alone
# one that ended before the command did, whose process number may be another program's by then.
set -euo pipefail
script="$(cd "$(dirname "$0")" && pwd)/with_x_server.sh"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
traced() { strace -f -qq -o "$log" -e trace=kill -e signal=none bash "$script" "$@"; }
fail() { echo "FAIL: $1"; cat "$log"; exit 1; }

traced true
grep -Eq '^[0-9]+ +kill\([0-9]+, SIGTERM\) += 0' "$log" || fail "the server was not ended"

# The command ends the server itself (SIGINT; the script's other child) and waits until the
# script has reaped it.
traced sh -c 'server=$(pgrep -P "$PPID" -x Xvfb) && kill -INT "$server" &&
              while kill -0 "$server" 2>/dev/null; do sleep 0.05; done'
grep -Eq 'SIGINT\) += 0' "$log" || fail "the command did not end the server"
if grep -q 'SIGTERM' "$log"; then fail "a server that had ended was signalled"; fi
echo "PASS"
