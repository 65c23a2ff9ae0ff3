#!/usr/bin/env bash
# Runs every libFuzzer target in DIR for SECONDS each, starting from its seed corpus
# (fuzz/corpus/<target>/). The seeds are copied so a run never changes the committed corpus.
set -euo pipefail
dir=$1 corpus=$2 seconds=$3
shopt -s nullglob
targets=("$dir"/*)
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for t in "${targets[@]}"; do
  [ -x "$t" ] || continue
  name=$(basename "$t")
  mkdir -p "$work/$name"
  [ -d "$corpus/$name" ] && cp -r "$corpus/$name/." "$work/$name/"
  echo "== fuzzing $name for ${seconds}s"
  ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$t" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=0 \
      -artifact_prefix="$work/$name-" "$work/$name" >"$work/$name.log" 2>&1 || {
    tail -n 60 "$work/$name.log"
    echo "fuzz target $name failed"
    exit 1
  }
  grep -E '^#[0-9]+ +DONE' "$work/$name.log" | tail -n 1 || true
done
echo "fuzzing passed"
