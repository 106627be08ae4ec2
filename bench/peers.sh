#!/usr/bin/env bash
# pomrel and pomutil against the tools a user would pick instead, on the same data in one run:
# RCS (ci, co), git, GNU ar and tar, and cat. Printed as a Markdown table, each row with its peer
# and the ratio of the two; each time the median of several runs (BENCH_REPEATS, 5 unless told).
#
#   bench/peers.sh [FOLDER]   works in a fresh folder under FOLDER (default /tmp; about 2 GiB free)
#
# The data: a history of 1,000 members of synthetic C source (1 to 26 KiB) in 10 versions each,
# as a library, as RCS files and as a git repository; a tree of 5,000 files of 1 to 50 KiB; and
# libraries of 11,002, 100,000 and 300,000 small entries.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/common.sh" "$@"
export GIT_AUTHOR_NAME=bench GIT_AUTHOR_EMAIL=bench@localhost
export GIT_COMMITTER_NAME=bench GIT_COMMITTER_EMAIL=bench@localhost
git_quiet() { git -c init.defaultBranch=main -c gc.auto=0 "$@" >/dev/null 2>&1; }

# Fails the benchmark unless pomutil succeeds.
pomutil_checked() {
  "$pomutil" "$@" >/dev/null 2>pomutil.err </dev/null || {
    echo "bench: pomutil $* failed: $(cat pomutil.err)" >&2
    exit 1
  }
}

# --- The history: library, RCS files and git repository, version by version ----------------
members=1000
versions=10
fresh_library history.lib
pomutil_checked max-versions history.lib 100  # room for the check-ins timed below
mkdir -p rcs/RCS git
git_quiet -C git init
for ((v = 1; v <= versions; v++)); do
  rm -rf tree && "$maker" tree tree $members $v 26
  POMREL_SYNC=off pomutil_checked add history.lib tree/*
  cp tree/* rcs/ && (cd rcs && ci -q -l -m"version $v" -t-"synthetic source" ./*.C >/dev/null 2>&1)
  cp tree/* git/ && git_quiet -C git add -A && git_quiet -C git commit -m "version $v"
done
rm -rf tree
entries=$(("$(od -An -t d4 -j 20 -N 8 history.lib | awk '{ print $1 + $2 }')"))
POMREL_SYNC=off make_library entries small.lib "$entries"

print_machine
echo "History: $(thousands "$members") members x $versions versions, $(thousands "$entries")" \
     "entries; library $(($(stat -c %s history.lib) >> 20)) MiB, RCS files" \
     "$(($(du -sb rcs/RCS | cut -f1) >> 20)) MiB, git $(($(du -sb git/.git | cut -f1) >> 20)) MiB"
echo
row "Job" "pomrel" "peer" "ratio"
row "---" "---" "---" "---"

# --- Opening the history against a small library of as many entries --------------------------
before=true
open_history=$(median_of "$pomrel" -LIB=history.lib)
open_small=$(median_of "$pomrel" -LIB=small.lib)
timed_row "open of the history ($(thousands "$entries") entries)" "$open_history" \
    "open of a $(($(stat -c %s small.lib) >> 10)) KiB library of as many entries" "$open_small"
cat_history=$(median_of cat history.lib)
timed_row "open of the history" "$open_history" "cat of the library" "$cat_history"

# --- Check in one 1 KiB version, synced; check out a version -----------------------------------
# Each run checks in a new version of M000001.C (1 KiB, a line changed each time).
checkin() { head -c 1000 /dev/urandom | base64 -w 64 | head -c 1024 >"$1"; }
before="checkin M000001.C"
eval "$before"
run_checked -LIB=history.lib -ADD=M000001.C
add_1k=$(median_of "$pomrel" -LIB=history.lib -ADD=M000001.C)
before="checkin rcs/M000001.C"
ci_1k=$(median_of sh -c 'cd rcs && ci -q -l -m. M000001.C')
before="checkin git/M000001.C"
git_1k=$(median_of sh -c 'cd git && git add M000001.C && git -c gc.auto=0 commit -q -m .')
timed_row "check in 1 KiB into the history (5 syncs)" "$add_1k" "ci -l (no sync)" "$ci_1k"
timed_row "check in 1 KiB into the history (5 syncs)" "$add_1k" \
    "git add && git commit (no sync)" "$git_1k"
add_1k_unsynced=$(POMREL_SYNC=off median_of "$pomrel" -LIB=history.lib -ADD=M000001.C)
timed_row "check in 1 KiB, POMREL_SYNC=off" "$add_1k_unsynced" "ci -l (no sync)" "$ci_1k"

first_commit=$(git -C git rev-list --max-parents=0 HEAD)
for which in newest 1; do
  version_arg=() co_arg=() git_rev=HEAD
  if [ $which = 1 ]; then version_arg=(-VERSION=1) co_arg=(-r1.1) git_rev=$first_commit; fi
  before="rm -f M000002.C"
  eval "$before"
  run_checked -LIB=history.lib -EXTRACT=M000002.C "${version_arg[@]}"
  out=$(median_of "$pomrel" -LIB=history.lib -EXTRACT=M000002.C "${version_arg[@]}")
  before=true
  co=$(median_of co -q -p "${co_arg[@]}" rcs/RCS/M000002.C,v)
  shown=$(median_of git -C git show "$git_rev:M000002.C")
  timed_row "check out version $which of a member" "$out" "co -p" "$co"
  timed_row "check out version $which of a member" "$out" "git show" "$shown"
done
rm -f M000002.C

# --- The 5,000-file tree: imported in one change, into an empty library and a large one --------
"$maker" tree import 5000 1 50
ls import >names.txt
POMREL_SYNC=off make_library entries e100000.lib 100000
cd import
before="fresh_library ../import.lib"
eval "$before"
pomutil_checked add ../import.lib --from-file ../names.txt --group ALL
import=$(median_of "$pomutil" add ../import.lib --from-file ../names.txt --group ALL)
before="cp ../e100000.lib ../big.lib"
big_import=$(median_of "$pomutil" add ../big.lib --from-file ../names.txt --group ALL)
before="rm -rf .git && git -c init.defaultBranch=main init -q"
git_import=$(median_of sh -c 'git add -A && git -c gc.auto=0 commit -q -m import')
rm -rf .git
before="rm -f ../import.a"
ar_import=$(median_of ar rc ../import.a M*.C)
before="rm -f ../import.tar"
tar_import=$(median_of tar cf ../import.tar M*.C)
cd ..
timed_row "import 5,000 files ($(du -sm import | cut -f1) MB) into a new library, synced, one change" "$import" \
    "git add -A && git commit (no sync)" "$git_import"
timed_row "import 5,000 files into a new library" "$import" "ar rc (no sync)" "$ar_import"
timed_row "import 5,000 files into a new library" "$import" "tar cf (no sync)" "$tar_import"
timed_row "import 5,000 files into a library of 100,000 entries" "$big_import" \
    "the import into a new library" "$import"
rm -f import.a import.tar big.lib e100000.lib

# --- 5,000 members put in a group in one change ------------------------------------------------
fresh_library members.lib
(cd import && pomutil_checked add ../members.lib --from-file ../names.txt)
before="cp members.lib grouped.lib"
join=$(median_of "$pomutil" join-group grouped.lib ALL --from-file names.txt)
join_unsynced=$(POMREL_SYNC=off median_of "$pomutil" join-group grouped.lib ALL --from-file names.txt)
row "put 5,000 members in a group, one change, synced" "$join s" "-" "-"
row "put 5,000 members in a group, one change, POMREL_SYNC=off" "$join_unsynced s" "-" "-"
rm -rf import members.lib grouped.lib import.lib

# --- One lookup command on 300,000 entries --------------------------------------------------
POMREL_SYNC=off make_library entries e300000.lib 300000
before="rm -f M000001.C"
eval "$before"
run_checked -LIB=e300000.lib -EXTRACT=M000001.C -VERSION=1
lookup=$(median_of "$pomrel" -LIB=e300000.lib -EXTRACT=M000001.C -VERSION=1)
before=true
cat_300k=$(median_of cat e300000.lib)
timed_row "one lookup (-EXTRACT) on 300,000 entries" "$lookup" "cat of the library" "$cat_300k"
rm -f M000001.C
peak=$(peak_kib "$pomrel" -LIB=e300000.lib -EXTRACT=M000001.C -VERSION=1)
row "memory of that lookup, per entry" "$(awk -v k="$peak" 'BEGIN { printf "%.0f", k * 1024 / 300000 }') bytes" \
    "peak $(awk -v k="$peak" 'BEGIN { printf "%.1f", k / 1024 }') MiB" "-"
