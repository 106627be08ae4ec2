#!/usr/bin/env bash
# Benchmarks of pomrel against cp and ar, all measured in this one run on this machine, printed as
# a Markdown table of ratios with their goals. Each time is the best of several runs.
#
#   bench/run.sh [FOLDER]   works in a fresh folder under FOLDER (default /tmp; about 4 GiB free)
#
# Builds into build/ (or $BUILD_DIR) first. The folder is removed at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/scripts/build.sh" >/dev/null
pomrel=$build/cli/pomrel
maker=$build/bench/make_bench_library
repeats=${BENCH_REPEATS:-3}
work=$(mktemp -d "${1:-/tmp}/pomrel-bench-XXXXXX")
trap 'cd /; rm -rf "$work"' EXIT
cd "$work"

now_ns() { date +%s%N; }

# Seconds of the best of $repeats runs of "$@"; "before" (a shell command) runs untimed before
# each, and the page cache is written back. pomrel ends with exit status 1 on every path, so the status is not examined here; each
# benchmark checks its outcome once with run_checked first.
before=true
best_of() {
  local best="" start elapsed
  for ((i = 0; i < repeats; i++)); do
    eval "$before"
    sync  # no writeback of an earlier run's data falls into this one
    start=$(now_ns)
    "$@" >/dev/null 2>&1 </dev/null || true
    elapsed=$(($(now_ns) - start))
    if [ -z "$best" ] || [ "$elapsed" -lt "$best" ]; then best=$elapsed; fi
  done
  awk -v ns="$best" 'BEGIN { printf "%.4f", ns / 1e9 }'
}

# Runs pomrel once and fails the benchmark unless it reports success.
run_checked() {
  local errors
  errors=$("$pomrel" "$@" 2>&1 >/dev/null </dev/null || true)
  if [[ "$errors" != *"--Completed Successfully--"* ]]; then
    echo "bench: pomrel $* did not succeed" >&2
    exit 1
  fi
}

# Peak resident set of one run, in KiB.
peak_kib() {
  /usr/bin/time -f %M -o peak.txt "$@" >/dev/null 2>&1 </dev/null || true
  tail -n 1 peak.txt
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
verdict() { awk -v r="$1" -v goal="$2" 'BEGIN { print (r <= goal ? "met" : "MISSED") }'; }
row() { printf '| %s | %s | %s | %s | %s |\n' "$@"; }

fresh_library() { rm -f "$1"; "$pomrel" -CREATE="$1" >/dev/null </dev/null || true; }

# Times pomrel with the arguments after the fourth, each run after the shell command reset,
# against cp of the file source (as many bytes as the command moves), and prints the row. A
# second row compares it with dd bs=64K: cp copies inside the kernel (copy_file_range), while
# dd, like pomrel, reads the bytes into the program and writes them out again.
versus_cp() {
  local label=$1 goal=$2 source=$3 reset=$4 mine cp_s dd_s r
  shift 4
  eval "$reset"
  run_checked "$@"
  before=$reset
  mine=$(best_of "$pomrel" "$@")
  before="rm -f copy.dat"
  cp_s=$(best_of cp "$source" copy.dat)
  dd_s=$(best_of dd if="$source" of=copy.dat bs=64K status=none)
  rm -f copy.dat
  r=$(ratio "$mine" "$cp_s")
  row "$label" "$mine s" "cp of $(($(stat -c %s "$source") >> 20)) MiB $cp_s s" "$r" \
      "<= $goal: $(verdict "$r" "$goal")"
  row "$label, against a copy through user space" "$mine s" "dd bs=64K $dd_s s" \
      "$(ratio "$mine" "$dd_s")" "-"
}

echo "Machine: $(nproc) x $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)," \
     "$(free -g | awk '/^Mem:/ { print $2 }') GiB memory, work folder on" \
     "$(df -T . | awk 'NR == 2 { print $2 }'), $(uname -sr)"
echo
row "Benchmark" "pomrel" "baseline" "ratio" "goal"
row "---" "---" "---" "---" "---"

# --- ADD and EXTRACT of 256 MiB against cp ---------------------------------------------------
head -c 256M /dev/urandom >big.dat
versus_cp "-ADD of 256 MiB" 1.3 big.dat "fresh_library add.lib" -LIB=add.lib -ADD=big.dat
mkdir out && cd out
versus_cp "-EXTRACT of 256 MiB" 1.3 ../big.dat "rm -f BIG.DAT" -LIB=../add.lib -EXTRACT=big.dat
cd .. && rm -rf out big.dat add.lib

# --- Peak memory of adding and extracting 1 GiB ----------------------------------------------
head -c 1G /dev/urandom >huge.dat
fresh_library huge.lib
add_peak=$(peak_kib "$pomrel" -LIB=huge.lib -ADD=huge.dat)
mkdir out && cd out
extract_peak=$(peak_kib "$pomrel" -LIB=../huge.lib -EXTRACT=huge.dat)
[ "$(stat -c %s HUGE.DAT)" -eq $((1 << 30)) ] || { echo "bench: 1 GiB extract failed" >&2; exit 1; }
cd .. && rm -rf out huge.dat huge.lib
for kind in add extract; do
  peak=$([ $kind = add ] && echo "$add_peak" || echo "$extract_peak")
  mib=$(awk -v k="$peak" 'BEGIN { printf "%.1f", k / 1024 }')
  row "peak memory, -$(echo $kind | tr a-z A-Z) of 1 GiB" "$mib MiB" "-" "-" \
      "< 8 MiB: $(awk -v k="$peak" 'BEGIN { print (k < 8192 ? "met" : "MISSED") }')"
done

# --- One command on libraries of 3,000, 30,000 and 300,000 entries ---------------------------
echo "small member" >src.c
declare -A open_s add_s extract_s
for entries in 3000 30000 300000; do
  "$maker" entries e$entries.lib $entries
  before=true
  open_s[$entries]=$(best_of "$pomrel" -LIB=e$entries.lib)
  run_checked -LIB=e$entries.lib -EXTRACT=M000001.C -VERSION=1
  before="rm -f M000001.C"
  extract_s[$entries]=$(best_of "$pomrel" -LIB=e$entries.lib -EXTRACT=M000001.C -VERSION=1)
  before="cp e$entries.lib work.lib"
  add_s[$entries]=$(best_of "$pomrel" -LIB=work.lib -ADD=src.c)
  rm -f e$entries.lib work.lib M000001.C
done
for entries in 30000 300000; do
  goal=$((entries / 3000))
  for kind in open add extract; do
    unset -n times
    declare -n times=${kind}_s
    r=$(ratio "${times[$entries]}" "${times[3000]}")
    label="open and close"
    [ $kind = add ] && label="-ADD of a new member"
    [ $kind = extract ] && label="-EXTRACT of the oldest member"
    row "$label, $entries entries" "${times[$entries]} s" "3,000 entries ${times[3000]} s" "$r" \
        "<= $goal: $(verdict "$r" "$goal")"
  done
done
rm -f src.c

# --- EXTRACT_GROUP of 10,000 members against ar x --------------------------------------------
"$maker" group group.lib 10000
# The same 10,000 files (100 bytes of x each, as make_bench_library stores them) in an archive.
mkdir members
content=$(printf 'x%.0s' {1..100})
for i in $(seq -f %06g 1 10000); do printf %s "$content" >members/M$i.C; done
(cd members && ar rc ../members.a M*.C) && rm -rf members
mkdir out && cd out
run_checked -LIB=../group.lib -EXTRACT_GROUP=ALL
[ "$(ls | wc -l)" -eq 10000 ] || { echo "bench: group extract wrote $(ls | wc -l) files" >&2; exit 1; }
before="find . -mindepth 1 -delete"
group=$(best_of "$pomrel" -LIB=../group.lib -EXTRACT_GROUP=ALL)
ar_x=$(best_of ar x ../members.a)
cd .. && rm -rf out group.lib members.a
r=$(ratio "$group" "$ar_x")
row "-EXTRACT_GROUP of 10,000 members" "$group s" "ar x $ar_x s" "$r" "<= 1.5: $(verdict "$r" 1.5)"

# --- COMPRESS of a 1 GiB library, half deleted, against cp of the half that remains -----------
"$maker" half-deleted half.lib 1024
head -c 512M /dev/urandom >remain.dat
versus_cp "-COMPRESS of 1 GiB, half deleted" 1.5 remain.dat "rm -f packed.lib" \
    -LIB=half.lib -COMPRESS=packed.lib
