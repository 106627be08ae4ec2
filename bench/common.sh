# What the benchmark scripts share, sourced by bench/run.sh and bench/peers.sh with root set to
# the repository and their own arguments: installs what is missing, builds into build/ (or
# $BUILD_DIR), works in a fresh folder under the first argument (default /tmp) that is removed at
# the end, and gives the timing and table helpers. Each time is the median of $repeats runs
# (BENCH_REPEATS, 5 unless told).
build=${BUILD_DIR:-$root/build}
"$root/scripts/install-deps.sh" >/dev/null
"$root/scripts/build.sh" >/dev/null
pomrel=$build/cli/pomrel
pomutil=$build/pomutil/pomutil
maker=$build/bench/make_bench_library
repeats=${BENCH_REPEATS:-5}
work=$(mktemp -d "${1:-/tmp}/pomrel-bench-XXXXXX")
trap 'cd /; rm -rf "$work"' EXIT
cd "$work"
# The programs' records cache lives in the work folder, not the user's: each job's first run
# (median_of runs it 5 times) warms it, as a user's first open would.
export XDG_CACHE_HOME=$work/cache

now_ns() { date +%s%N; }

# Seconds of the median of $repeats runs of "$@"; "before" (a shell command) runs untimed before
# each, and the page cache is written back, so that no writeback of an earlier run's data falls
# into this one. pomrel ends with exit status 1 on every path, so the status is not examined here;
# each benchmark checks its outcome once with run_checked first.
before=true
median_of() {
  local start times=()
  for ((i = 0; i < repeats; i++)); do
    eval "$before"
    sync
    start=$(now_ns)
    "$@" >/dev/null 2>&1 </dev/null || true
    times+=($(($(now_ns) - start)))
  done
  median_seconds "${times[@]}"
}

# The median of the nanosecond counts given, in seconds.
median_seconds() {
  printf '%s\n' "$@" | sort -n |
      awk '{ t[NR] = $1 } END { m = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2;
                               printf "%.4f", m / 1e9 }'
}

# Seconds of the medians of $repeats runs each of two shell commands, "A B", the runs taken in
# turn (A, B, A, B, ...), so that a load on the machine that comes and goes falls on both alike.
median_pair() {
  local start a=() b=()
  for ((i = 0; i < repeats; i++)); do
    sync
    start=$(now_ns)
    eval "$1" >/dev/null 2>&1 </dev/null || true
    a+=($(($(now_ns) - start)))
    sync
    start=$(now_ns)
    eval "$2" >/dev/null 2>&1 </dev/null || true
    b+=($(($(now_ns) - start)))
  done
  echo "$(median_seconds "${a[@]}") $(median_seconds "${b[@]}")"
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

thousands() { echo "$1" | sed -e ':a' -e 's/\B[0-9]\{3\}\>/,&/' -e 'ta'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
row() { printf '| %s | %s | %s | %s |\n' "$@"; }
# A row of a pomrel time against a baseline time: label, pomrel seconds, baseline text, seconds.
timed_row() { row "$1" "$2 s" "$3 $4 s" "$(ratio "$2" "$4")"; }

# The libraries the benchmarks work on are made without syncing, every add of them in one change:
# a library of 300,000 entries takes 150,000 adds.
make_library() { POMREL_SYNC=off "$maker" "$@"; }
fresh_library() { rm -f "$1"; "$pomrel" -CREATE="$1" >/dev/null </dev/null || true; }
cp_then_sync() { cp "$1" "$2" && sync "$2"; }
print_machine() {
  echo "Machine: $(nproc) x $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)," \
       "$(free -g | awk '/^Mem:/ { print $2 }') GiB memory, work folder on" \
       "$(df -T . | awk 'NR == 2 { print $2 }'), $(uname -sr); median of $repeats runs"
}
