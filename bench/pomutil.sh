#!/usr/bin/env bash
# Benchmarks of pomutil, each against a baseline measured in this one run, printed as Markdown
# rows: verify against cat of the same file, salvage of it against cp (and its peak memory against
# verify's), export-git of 10,000 against 100,000 versions (a linear export keeps the ratio near
# 10), and diff against GNU diff -u of the same texts, with the peak memory of both. Each time is the median of BENCH_REPEATS runs (3 unless told).
#
#   bench/pomutil.sh [FOLDER]   works in a fresh folder under FOLDER (default /tmp)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
BENCH_REPEATS=${BENCH_REPEATS:-3}
source "$root/bench/common.sh" "$@"

mib() { awk -v k="$1" 'BEGIN { printf "%.1f MiB", k / 1024 }'; }
# Fails the benchmark unless "$@" ends with status $1.
expect_status() {
  local want=$1 status=0
  shift
  "$@" >/dev/null 2>&1 </dev/null || status=$?
  [ "$status" -eq "$want" ] || { echo "bench: $* ended with $status, not $want" >&2; exit 1; }
}

print_machine
echo
row "Benchmark" "measured" "baseline" "ratio"
row "---" "---" "---" "---"

# --- verify of a library of 300,000 entries against cat of it ---------------------------------
make_library entries big.lib 300000
expect_status 0 "$pomutil" verify big.lib
verify_s=$(median_of "$pomutil" verify big.lib)
cat_s=$(median_of cat big.lib)
row "pomutil verify, 300,000 entries" "$verify_s s" "cat of the file $cat_s s" "$(ratio "$verify_s" "$cat_s")"
# --- salvage of the same library against cp of it, and its peak memory against verify's --------
expect_status 0 "$pomutil" salvage big.lib saved.lib --force
salvage_s=$(median_of "$pomutil" salvage big.lib saved.lib --force)
cp_s=$(median_of cp big.lib copied.lib)
row "pomutil salvage, 300,000 entries" "$salvage_s s" "cp of the file $cp_s s" "$(ratio "$salvage_s" "$cp_s")"
salvage_peak=$(peak_kib "$pomutil" salvage big.lib saved.lib --force)
verify_peak=$(peak_kib "$pomutil" verify big.lib)
row "pomutil salvage, 300,000 entries, peak memory" "$(mib "$salvage_peak")" \
    "verify $(mib "$verify_peak")" "$(ratio "$salvage_peak" "$verify_peak")"
rm -f big.lib saved.lib copied.lib

# --- export-git of 10,000 and 100,000 versions (members of one version each) ------------------
declare -A export_s
for versions in 10000 100000; do
  make_library entries e$versions.lib $((2 * versions + 2))
  before="rm -rf repo"
  eval "$before"
  expect_status 0 "$pomutil" export-git e$versions.lib repo
  export_s[$versions]=$(median_of "$pomutil" export-git e$versions.lib repo)
  rm -rf repo e$versions.lib
done
before=true
row "pomutil export-git, 100,000 versions" "${export_s[100000]} s" \
    "10,000 versions ${export_s[10000]} s" "$(ratio "${export_s[100000]}" "${export_s[10000]}")"

# --- diff of two versions with 50,000 and 200,000 changed lines against GNU diff -u -----------
for changed in 50000 200000; do
  lines=$((2 * changed))
  seq -f 'line %g of the text, as it stood' 1 "$lines" >text.c
  "$pomrel" -CREATE=diff.lib >/dev/null 2>&1 </dev/null || true
  "$pomrel" -LIB=diff.lib -ADD=text.c >/dev/null 2>&1 </dev/null || true
  cp text.c old.c
  # Every second line changed.
  awk 'NR % 2 == 0 { print "line " NR " of the text, as it stands now"; next } { print }' old.c >text.c
  cp text.c new.c
  "$pomrel" -LIB=diff.lib -ADD=text.c >/dev/null 2>&1 </dev/null || true
  expect_status 1 "$pomutil" diff diff.lib TEXT.C
  mine=$(median_of "$pomutil" diff diff.lib TEXT.C)
  gnu=$(median_of diff -u old.c new.c)
  label="pomutil diff, $(thousands "$changed") of $(thousands "$lines") lines changed"
  row "$label" "$mine s" "diff -u $gnu s" "$(ratio "$mine" "$gnu")"
  mine_peak=$(peak_kib "$pomutil" diff diff.lib TEXT.C)
  gnu_peak=$(peak_kib diff -u old.c new.c)
  row "$label, peak memory" "$(mib "$mine_peak")" "diff -u $(mib "$gnu_peak")" "$(ratio "$mine_peak" "$gnu_peak")"
  rm -f diff.lib text.c old.c new.c
done
