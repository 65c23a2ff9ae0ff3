#!/usr/bin/env bash
# `make demo`: extracts with the example program from the bundled georeferenced JP2 and from the
# bundled SID image of the same pixels at the same place, each once in true colour at full
# resolution and once as a quarter-magnification overview, and writes BMP files.
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
tool="$build/tools/sarvo_extract"
out="$build/demo"
mkdir -p "$out"
for kind in jp2 sid; do
  sample="$root/tests/data/demo/sample.$kind"
  "$tool" "$sample" --rect 500065 4649935 500191 4649809 -o "$out/window-$kind.bmp"
  echo
  "$tool" "$sample" --mag 0.25 -o "$out/overview-$kind.bmp"
  echo
done
# Both files hold the same pixels losslessly: the full-resolution windows are byte for byte the
# same. (The overviews differ slightly: the two formats round their reduced levels differently.)
cmp "$out/window-jp2.bmp" "$out/window-sid.bmp"
echo "the SID and JPEG 2000 windows are identical"
