#!/usr/bin/env bash
# `make demo`: extracts from the bundled georeferenced JP2 with the example program, once in true
# colour at full resolution and once a quarter-magnification overview, and writes BMP files.
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
tool="$build/tools/sarvo_extract"
sample="$root/tests/data/demo/sample.jp2"
out="$build/demo"
mkdir -p "$out"
"$tool" "$sample" --rect 500065 4649935 500191 4649809 -o "$out/window.bmp"
echo
"$tool" "$sample" --mag 0.25 -o "$out/overview.bmp"
