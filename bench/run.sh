#!/usr/bin/env bash
# Benchmarks of pomrel against cp, cat and ar, all measured in this one run on this machine, and
# of pomwin's fills at two sizes and its memory, printed as a Markdown table: each row with its
# baseline and the ratio of the two. Each time is the median of several runs (BENCH_REPEATS, 5 unless told).
#
#   bench/run.sh [FOLDER]   works in a fresh folder under FOLDER (default /tmp; about 4 GiB free)
#
# Installs what it needs and builds into build/ (or $BUILD_DIR) first. The folder is removed at
# the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/common.sh" "$@"
fill_bench=$build/bench/pomwin_fill_bench
memory_bench=$build/bench/pomwin_memory_bench

# Times pomrel with the arguments after the third, each run after the shell command reset, against
# a copy of source (as many bytes as the command moves) made by the shell command baseline (cp
# unless told), and prints the row. With synced_too set, a second row compares it with cp, then
# sync, of the same bytes (for a command that syncs what it writes). A last row compares it with
# dd bs=64K, which, like pomrel, reads the bytes into the program and writes them out again (cp
# copies inside the kernel).
versus_copy() {
  local label=$1 source=$2 reset=$3 mine base_s dd_s sync_s size
  shift 3
  local baseline=${baseline:-cp} baseline_text=${baseline_text:-cp of}
  eval "$reset"
  run_checked "$@"
  before=$reset
  mine=$(median_of "$pomrel" "$@")
  before="rm -f copy.dat"
  base_s=$(median_of $baseline "$source" copy.dat)
  [ -n "${synced_too:-}" ] && sync_s=$(median_of cp_then_sync "$source" copy.dat)
  dd_s=$(median_of dd if="$source" of=copy.dat bs=64K status=none)
  rm -f copy.dat
  size="$(($(stat -c %s "$source") >> 20)) MiB"
  timed_row "$label" "$mine" "$baseline_text $size" "$base_s"
  if [ -n "${synced_too:-}" ]; then
    timed_row "$label, against a synced copy" "$mine" "cp, then sync, of $size" "$sync_s"
  fi
  timed_row "$label, against a copy through user space" "$mine" "dd bs=64K" "$dd_s"
}

print_machine
echo
row "Benchmark" "measured" "baseline" "ratio"
row "---" "---" "---" "---"

# --- ADD and EXTRACT of 256 MiB against cp ---------------------------------------------------
head -c 256M /dev/urandom >big.dat
baseline=cp_then_sync baseline_text="cp, then sync, of" \
    versus_copy "-ADD of 256 MiB" big.dat "fresh_library add.lib" -LIB=add.lib -ADD=big.dat
mkdir out && cd out
versus_copy "-EXTRACT of 256 MiB" ../big.dat "rm -f BIG.DAT" -LIB=../add.lib -EXTRACT=big.dat
cd .. && rm -rf out big.dat add.lib

# --- Peak memory of adding and extracting 1 GiB ----------------------------------------------
head -c 1G /dev/urandom >huge.dat
fresh_library huge.lib
add_peak=$(peak_kib "$pomrel" -LIB=huge.lib -ADD=huge.dat)
mkdir out && cd out
extract_peak=$(peak_kib "$pomrel" -LIB=../huge.lib -EXTRACT=huge.dat)
[ "$(stat -c %s HUGE.DAT)" -eq $((1 << 30)) ] || { echo "bench: 1 GiB extract failed" >&2; exit 1; }
cd .. && rm -rf out huge.dat huge.lib
for kind in ADD EXTRACT; do
  peak=$([ $kind = ADD ] && echo "$add_peak" || echo "$extract_peak")
  row "peak memory, -$kind of 1 GiB" "$(awk -v k="$peak" 'BEGIN { printf "%.1f", k / 1024 }') MiB" \
      "-" "-"
done

# --- pomutil cat of 256 MiB: time against cat, and its peak memory ----------------------------
head -c 256M /dev/urandom >cat.dat
fresh_library cat.lib
POMREL_SYNC=off run_checked -LIB=cat.lib -ADD=cat.dat
"$pomutil" cat cat.lib CAT.DAT | cmp -s - cat.dat ||
    { echo "bench: pomutil cat reads CAT.DAT wrongly" >&2; exit 1; }
timed_row "pomutil cat of a 256 MiB member (checked, then written)" \
    "$(median_of "$pomutil" cat cat.lib CAT.DAT)" "cat of the same 256 MiB" "$(median_of cat cat.dat)"
cat_peak=$(peak_kib "$pomutil" cat cat.lib CAT.DAT)
row "peak memory, pomutil cat of 256 MiB" \
    "$(awk -v k="$cat_peak" 'BEGIN { printf "%.1f", k / 1024 }') MiB" "-" "-"
rm -f cat.dat cat.lib

# --- One command on libraries of 3,000, 30,000 and 300,000 entries ---------------------------
echo "small member" >src.c
declare -A open_s add_s extract_s
for entries in 3000 30000 300000; do
  make_library entries e$entries.lib $entries
  before=true
  open_s[$entries]=$(median_of "$pomrel" -LIB=e$entries.lib)
  [ $entries = 300000 ] && cat_s=$(median_of cat e$entries.lib)
  run_checked -LIB=e$entries.lib -EXTRACT=M000001.C -VERSION=1
  before="rm -f M000001.C"
  extract_s[$entries]=$(median_of "$pomrel" -LIB=e$entries.lib -EXTRACT=M000001.C -VERSION=1)
  before="cp e$entries.lib work.lib"
  add_s[$entries]=$(median_of "$pomrel" -LIB=work.lib -ADD=src.c)
  rm -f e$entries.lib work.lib M000001.C
done
timed_row "open and close, 300,000 entries" "${open_s[300000]}" \
    "cat of the same file to /dev/null" "$cat_s"
for pair in "30000 3000" "300000 30000"; do
  read -r entries smaller <<<"$pair"
  for kind in open add extract; do
    unset -n times
    declare -n times=${kind}_s
    label="open and close"
    [ $kind = add ] && label="-ADD of a new member"
    [ $kind = extract ] && label="-EXTRACT of the oldest member"
    timed_row "$label, $(thousands "$entries") entries" "${times[$entries]}" \
        "$(thousands "$smaller") entries" "${times[$smaller]}"
  done
done

# --- ADD of a 1 KiB file, synced and with syncing made a no-op -------------------------------
head -c 1K /dev/urandom >small.dat
before="fresh_library small.lib"
eval "$before"
run_checked -LIB=small.lib -ADD=small.dat
synced=$(median_of "$pomrel" -LIB=small.lib -ADD=small.dat)
unsynced=$(median_of eatmydata "$pomrel" -LIB=small.lib -ADD=small.dat)
timed_row "-ADD of 1 KiB" "$synced" "the same under eatmydata (no syncing)" "$unsynced"
# The same add with the syncs skipped, and with the pomrel from before the journal and its syncs,
# built beside this one from the commit before they came.
no_sync=$(POMREL_SYNC=off median_of "$pomrel" -LIB=small.lib -ADD=small.dat)
timed_row "-ADD of 1 KiB, synced" "$synced" "POMREL_SYNC=off" "$no_sync"
# pomrel as it was built from the commit before the one whose subject has $1, in a worktree beside
# this one: the path of its binary, or nothing when there is no such commit.
pomrel_before() {
  local commit
  commit=$(git -C "$root" log --format=%H -1 --grep="$1")
  [ -n "$commit" ] || return 0
  git -C "$root" worktree add --detach "$work/src-$2" "$commit^" >/dev/null 2>&1
  cmake -S "$work/src-$2" -B "$work/build-$2" >/dev/null
  cmake --build "$work/build-$2" --target pomrel -j"$(nproc)" >/dev/null
  git -C "$root" worktree remove --force "$work/src-$2" >/dev/null 2>&1
  echo "$work/build-$2/cli/pomrel"
}
before_journal=$(pomrel_before 'rollback journal around every change' journal)
if [ -n "$before_journal" ]; then
  old=$(median_of "$before_journal" -LIB=small.lib -ADD=small.dat)
  timed_row "-ADD of 1 KiB, synced (5 syncs)" "$synced" "pomrel before the journal" "$old"
  timed_row "-ADD of 1 KiB, POMREL_SYNC=off" "$no_sync" "pomrel before the journal" "$old"
fi
# The journal's first part synced with its folder before anything is appended: one sync more.
before_first_part=$(pomrel_before 'journal belongs to the library file' first-part)
if [ -n "$before_first_part" ]; then
  four=$(median_of "$before_first_part" -LIB=small.lib -ADD=small.dat)
  timed_row "-ADD of 1 KiB, synced (5 syncs)" "$synced" "pomrel with 4 syncs" "$four"
fi
rm -f small.dat small.lib

# --- EXTRACT_GROUP of 10,000 members against ar x --------------------------------------------
make_library group group.lib 10000
# The same 10,000 files (100 bytes of x each, as make_bench_library stores them) in an archive.
mkdir members
content=$(printf 'x%.0s' {1..100})
for i in $(seq -f %06g 1 10000); do printf %s "$content" >members/M$i.C; done
(cd members && ar rc ../members.a M*.C) && rm -rf members
mkdir out && cd out
run_checked -LIB=../group.lib -EXTRACT_GROUP=ALL
[ "$(ls | wc -l)" -eq 10000 ] || { echo "bench: group extract wrote $(ls | wc -l) files" >&2; exit 1; }
before="find . -mindepth 1 -delete"
group=$(median_of "$pomrel" -LIB=../group.lib -EXTRACT_GROUP=ALL)
ar_x=$(median_of ar x ../members.a)
timed_row "-EXTRACT_GROUP of 10,000 members" "$group" "ar x" "$ar_x"
# Over 10,000 existing files, each answered "y": every new file is synced before it replaces an
# old one (one syncfs for all of them), against the same with the syncs skipped.
before="true"
over_existing() { yes y | "$pomrel" -LIB=../group.lib -EXTRACT_GROUP=ALL; }
over=$(median_of over_existing)
over_unsynced=$(POMREL_SYNC=off median_of over_existing)
[ "$(ls | wc -l)" -eq 10000 ] || { echo "bench: group extract left $(ls | wc -l) files" >&2; exit 1; }
cd .. && rm -rf out group.lib members.a
timed_row "-EXTRACT_GROUP of 10,000 over existing files, synced" "$over" "POMREL_SYNC=off" \
    "$over_unsynced"


# --- COMPRESS of a 1 GiB library, half deleted, against cp of the half that remains -----------
# The new library is synced before it takes the name, so the synced copy is the fair comparison.
make_library half-deleted half.lib 1024
head -c 512M /dev/urandom >remain.dat
synced_too=1 versus_copy "-COMPRESS of 1 GiB, half deleted" remain.dat "rm -f packed.lib" \
    -LIB=half.lib -COMPRESS=packed.lib
rm -f half.lib remain.dat packed.lib

# --- pomutil mount: cat of 256 MiB and grep -r over 10,000 versions ---------------------------
# The mount is served in the foreground, so that its end is waited for and its peak memory read.
mount_pid=
mount_library() {
  mkdir -p "$2"
  "$pomutil" mount -f "$1" "$2" >/dev/null 2>>mount.log </dev/null &
  mount_pid=$!
  for _ in $(seq 200); do mountpoint -q "$2" && return; sleep 0.05; done
  echo "bench: pomutil mount $1 did not come up" >&2
  exit 1
}
unmount_library() { "$pomutil" unmount "$1" && wait "$mount_pid"; }
if [ -w /dev/fuse ]; then
  head -c 256M /dev/urandom >BIG.DAT
  fresh_library big.lib
  POMREL_SYNC=off run_checked -LIB=big.lib -ADD=BIG.DAT
  pomutil_cat=$(median_of "$pomutil" cat big.lib BIG.DAT)
  mount_library big.lib mnt
  cmp -s mnt/BIG.DAT BIG.DAT || { echo "bench: the mount reads BIG.DAT wrongly" >&2; exit 1; }
  # Once read, the bytes stay in the kernel's cache: later reads do not reach the mount.
  again=$(median_of cat mnt/BIG.DAT)
  peak=$(sed -n 's/^VmHWM:[[:space:]]*//p' "/proc/$mount_pid/status")
  unmount_library mnt
  # A first read, by a mount made afresh before each run: the version is summed, then read.
  before='"$pomutil" unmount mnt 2>/dev/null || true; mount_library big.lib mnt'
  first=$(median_of cat mnt/BIG.DAT)
  before=true
  "$pomutil" unmount mnt
  timed_row "cat of a 256 MiB member through pomutil mount" "$first" "pomutil cat" "$pomutil_cat"
  timed_row "the same cat again (the kernel's cache)" "$again" "pomutil cat" "$pomutil_cat"
  row "peak memory of pomutil mount, cat of 256 MiB" "$peak" "" ""
  rm -f BIG.DAT big.lib

  make_library versions versions.lib 10000
  mount_library versions.lib mnt
  # The baseline's files are the mount's, copied: the tests check them against pomrel's extracts.
  cp -r mnt/.versions extracted
  [ "$(grep -rl 'value_0 = 4242;' mnt/.versions)" = mnt/.versions/M001415.C/1 ] ||
      { echo "bench: grep through the mount found the wrong versions" >&2; exit 1; }
  read -r through_mount on_disk < <(median_pair "grep -r 'value_0 = 4242;' mnt/.versions" \
      "grep -r 'value_0 = 4242;' extracted")
  unmount_library mnt
  timed_row "grep -r over 10,000 versions through pomutil mount" "$through_mount" \
      "grep -r over the same files extracted" "$on_disk"
  rm -rf versions.lib extracted mnt mount.log
else
  row "pomutil mount" "not measured: /dev/fuse is missing" "" ""
fi

# --- pomwin: the library window's fill and adding to a group, at two sizes -------------------
# The benchmark prints its own rows; it is built only where Qt is.
if [ -x "$fill_bench" ]; then BENCH_REPEATS=$repeats "$fill_bench" 2>/dev/null; fi

# --- pomwin: memory viewing a 100 MB member, and over 100 reloads caused by pomrel -------------
# The member is text, 100 MB of numbered lines; the reloads are of a library of 300,000 entries,
# each after pomrel adds a version to it.
if [ -x "$memory_bench" ]; then
  seq -f 'line %09g of a large member, shown by the viewer' 2000000 | head -c 100M >BIG.TXT
  fresh_library view.lib
  POMREL_SYNC=off run_checked -LIB=view.lib -ADD=BIG.TXT
  make_library entries reload.lib 300000
  POMREL_SYNC=off "$memory_bench" "$pomrel" view.lib BIG.TXT reload.lib 100 2>/dev/null
  rm -f BIG.TXT view.lib reload.lib
fi
