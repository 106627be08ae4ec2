#!/usr/bin/env bash
# Checks the commits made after b278955 (where this rule began): each has a subject of at most 72
# characters and a body that says why. Prints each offending commit and exits 1; exits 0 when
# there is none, and 77 (which the suite counts as skipped) with a message when the tree is not a
# git clone of its own or its history does not reach that commit.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
base=b278955
max_subject=72
export LC_ALL=C.UTF-8  # lengths in characters, not bytes
# Commits that landed breaking the rule before this check could stop them. History is never
# rewritten, so they stand; each is named here, and no other may join them.
landed_before_the_check=(
  b18d3f3d2e4ff99adacfc432fc792906f7662d8b  # subject of 74 characters
)

top=$(git -C "$root" rev-parse --show-toplevel 2>/dev/null || true)
if [ "$top" != "$root" ]; then
  echo "skipped: $root is not a git clone"
  exit 77
fi
if ! git -C "$root" cat-file -e "$base^{commit}" 2>/dev/null; then
  echo "skipped: the history does not reach commit $base (a shallow clone?)"
  exit 77
fi

faults=0
while IFS= read -r commit; do
  [[ " ${landed_before_the_check[*]} " == *" $commit "* ]] && continue
  subject=$(git -C "$root" log -1 --format=%s "$commit")
  body=$(git -C "$root" log -1 --format=%b "$commit")
  if [ "${#subject}" -gt "$max_subject" ]; then
    echo "${commit:0:12}: subject of ${#subject} characters (at most $max_subject): $subject"
    faults=$((faults + 1))
  fi
  if [ -z "${body//[[:space:]]/}" ]; then
    echo "${commit:0:12}: no body saying why: $subject"
    faults=$((faults + 1))
  fi
done < <(git -C "$root" rev-list "$base..HEAD")

[ "$faults" -eq 0 ]
