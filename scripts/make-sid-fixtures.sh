#!/usr/bin/env bash
# Writes the committed SID files with the test writers, through the disabled writer test of the
# SID test binary: tests/data/demo/sample.sid (the SID image of `make demo`) and the seed corpora
# of the whole-file SID and the MG3 decoder fuzz targets.
# Usage: make-sid-fixtures.sh [BUILD_DIR]   (default: build, configured by `make build`)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
cmake --build "$build" --target test_sid -j "$(nproc)"
mkdir -p "$root/fuzz/corpus/fuzz_sid_reader" "$root/fuzz/corpus/fuzz_mg3_decoder"
SARVO_SID_FIXTURE_DIR="$root" "$build/test_sid" --gtest_also_run_disabled_tests \
  --gtest_filter='SIDFixtureFiles.DISABLED_Write'
