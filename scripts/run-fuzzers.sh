#!/usr/bin/env bash
# Runs every libFuzzer target in DIR for SECONDS each, starting from its seed corpus
# (fuzz/corpus/<target>/). The seeds are copied so a run never changes the committed corpus.
# With RUNS, each target runs exactly RUNS inputs from the fixed seed 1 (-seed=1 -runs=RUNS),
# so that a run is the same every time; SECONDS still caps each target.
# Usage: run-fuzzers.sh DIR CORPUS SECONDS [RUNS]
#
# A single allocation above 2000 MB fails as it would on a machine without that memory: C
# allocations return null (OpenJPEG then reports an error, which the reader turns into a
# status), while a C++ new of that size still stops the run as an out-of-memory finding, so
# the project's own code is held to its size checks.
set -euo pipefail
dir=$1 corpus=$2 seconds=$3 runs=${4:-}
if [ -n "$runs" ] && ! [[ "$runs" =~ ^[1-9][0-9]*$ ]]; then
  echo "run count must be a positive number: $runs"
  exit 2
fi
shopt -s nullglob
targets=("$dir"/*)
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
limits=(-max_total_time="$seconds")
[ -n "$runs" ] && limits+=(-seed=1 -runs="$runs")
for t in "${targets[@]}"; do
  [ -x "$t" ] || continue
  name=$(basename "$t")
  mkdir -p "$work/$name"
  [ -d "$corpus/$name" ] && cp -r "$corpus/$name/." "$work/$name/"
  echo "== fuzzing $name for ${seconds}s${runs:+ or $runs runs}"
  start=$SECONDS
  ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:allocator_may_return_null=1:max_allocation_size_mb=2000 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$t" "${limits[@]}" -rss_limit_mb=2048 -timeout=10 -print_final_stats=0 \
      -artifact_prefix="$work/$name-" "$work/$name" >"$work/$name.log" 2>&1 || {
    tail -n 60 "$work/$name.log"
    for a in "$work/$name"-*; do
      [ -f "$a" ] && echo "input $(basename "$a") (base64): $(head -c 16384 "$a" | base64 -w0)"
    done
    echo "fuzz target $name failed"
    exit 1
  }
  done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$work/$name.log" | tail -n 1 || true)
  echo "${done_line:-no DONE line} ($((SECONDS - start))s)"
done
echo "fuzzing passed"
