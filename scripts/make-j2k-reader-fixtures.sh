#!/usr/bin/env bash
# Makes the oracles of the JPEG 2000 reader tests in tests/data/j2k/reader/, plus two files that
# GDAL writes (a palette JP2 and an RGBA JP2 with a channel definition box). Inputs are the
# codestreams of tests/data/j2k/ (scripts/make-j2k-fixtures.sh).
#
# For every listed file and level L (0, 1 and the coarsest) opj_decompress writes
#   NAME-EXT.rL.rawl      the whole image at reduction L (NAME.EXT the input file)
#   NAME-EXT.rL.win.rawl  the window of the image at level L given below, decoded with -d
# (little-endian, one plane per component; 1 byte per sample up to 8 bits, else 2). A JP2 file's
# first codestream is decoded as a raw codestream, so that no colour conversion or palette is
# applied: the reader delivers component samples. The window at a level of W x H samples is
#   x = min(W - 1, (W / 4) | 1), w = max(1, W - x - 1),
#   y = min(H - 1, (H / 5) | 1), h = max(1, min(H - y, 37))   (integer division)
# What gdalinfo reports of the GeoJP2 files (its geotransform on the first line, its WKT on the
# second) is kept as geo-before.gdalinfo.txt and geo-after.gdalinfo.txt.
# Needs libopenjp2-tools, gdal-bin and /usr/bin/python3 with osgeo.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
src=$here/tests/data/j2k
out=$src/reader
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$out"

# Files GDAL writes: a palette image (pclr/cmap) and RGBA with cdef opacity.
(cd "$tmp" && /usr/bin/python3 - <<'PY'
from osgeo import gdal
gdal.UseExceptions()
ds = gdal.GetDriverByName("GTiff").Create("pal.tif", 23, 19, 1, gdal.GDT_Byte)
ct = gdal.ColorTable()
for i in range(8):
    ct.SetColorEntry(i, (i * 30, 255 - i * 30, (i * 70) % 256, 255))
band = ds.GetRasterBand(1)
band.SetRasterColorTable(ct)
band.WriteRaster(0, 0, 23, 19, bytes(((x + y) % 8) for y in range(19) for x in range(23)))
ds = None
ds = gdal.GetDriverByName("GTiff").Create("rgba.tif", 29, 21, 4, gdal.GDT_Byte)
for k in range(4):
    ds.GetRasterBand(k + 1).WriteRaster(
        0, 0, 29, 21, bytes(((x * (k + 3) + y * 7 + k * 50) & 255) for y in range(21) for x in range(29)))
ds.GetRasterBand(4).SetColorInterpretation(gdal.GCI_AlphaBand)
ds = None
PY
)
# Signed 12-bit grey samples (a smooth ramp with some texture) through opj_compress.
/usr/bin/python3 - "$tmp/s12.raw" <<'PY'
import struct, sys
w, h, seed, data = 37, 29, 7, bytearray()
for y in range(h):
    for x in range(w):
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        v = (x * 97 + y * 61) % 4096 - 2048 + (seed >> 16) % 17 - 8
        data += struct.pack("<h", max(-2048, min(2047, v)))
open(sys.argv[1], "wb").write(bytes(data))
PY
opj_compress -i "$tmp/s12.raw" -o "$out/signed12.j2k" -F 37,29,1,12,s -n 3 >/dev/null
gdal_translate -q -of JP2OpenJPEG -co QUALITY=100 -co REVERSIBLE=YES "$tmp/pal.tif" "$out/palette.jp2"
gdal_translate -q -of JP2OpenJPEG -co QUALITY=100 -co REVERSIBLE=YES -co ALPHA=YES \
  -co RESOLUTIONS=3 "$tmp/rgba.tif" "$out/rgba.jp2"
rm -f "$out"/*.aux.xml

# First codestream of a file as a .j2k, and its image area and levels: "x0 y0 x1 y1 levels".
codestream() {  # in out
  /usr/bin/python3 - "$1" "$2" <<'PY'
import struct, sys
d = open(sys.argv[1], "rb").read()
if d[:4] != b"\xff\x4f\xff\x51":
    pos = 0
    while pos + 8 <= len(d):
        lbox, tbox = struct.unpack(">I4s", d[pos:pos + 8])
        head = 8
        if lbox == 1:
            lbox = struct.unpack(">Q", d[pos + 8:pos + 16])[0]; head = 16
        elif lbox == 0:
            lbox = len(d) - pos
        if tbox == b"jp2c":
            d = d[pos + head:pos + lbox]; break
        pos += lbox
open(sys.argv[2], "wb").write(d)
x1, y1, x0, y0 = struct.unpack(">IIII", d[8:24])
# COD: SPcod byte 0 is the number of decomposition levels.
i = d.find(b"\xff\x52")
print(x0, y0, x1, y1, d[i + 9])
PY
}

refs() {  # file [levels...]; default 0, 1 and the coarsest
  local f=$1 name=${1/./-}; shift
  local j2k=$tmp/$name.j2k
  read -r x0 y0 x1 y1 levels < <(codestream "$src/$f" "$j2k")
  local list=("$@")
  [ ${#list[@]} -gt 0 ] || list=(0 1 "$levels")
  for L in "${list[@]}"; do
    opj_decompress -i "$j2k" -o "$tmp/o.rawl" -r "$L" -threads 1 >/dev/null
    cp "$tmp/o.rawl" "$out/$name.r$L.rawl"
    # The window at the level, as reference-grid coordinates for -d.
    read -r d0 d1 d2 d3 < <(/usr/bin/python3 - "$x0" "$y0" "$x1" "$y1" "$L" <<'PY'
import sys
x0, y0, x1, y1, L = map(int, sys.argv[1:])
c = lambda v: -(-v // (1 << L))
W, H = c(x1) - c(x0), c(y1) - c(y0)
x = min(W - 1, (W // 4) | 1); w = max(1, W - x - 1)
y = min(H - 1, (H // 5) | 1); h = max(1, min(H - y, 37))
print((c(x0) + x) << L, (c(y0) + y) << L, min(x1, (c(x0) + x + w) << L), min(y1, (c(y0) + y + h) << L))
PY
)
    opj_decompress -i "$j2k" -o "$tmp/w.rawl" -r "$L" -d "$d0,$d1,$d2,$d3" -threads 1 >/dev/null
    cp "$tmp/w.rawl" "$out/$name.r$L.win.rawl"
  done
}

refs rgb-single.j2k
refs rgb-single.jp2
refs rgb-tiled.j2k
refs grey12.j2k
refs signed8.j2k
refs four.jp2
refs four.j2k
refs rgb-tiles-lossless.j2k
refs geo-before.jp2 0
# Subsampled components one at a time (-c), each on its own grid: with all three, opj_decompress
# would take them for sYCC and convert them to RGB.
for c in 0 1 2; do
  for L in 0 1 2; do
    opj_decompress -i "$src/sub420.j2k" -o "$tmp/c.rawl" -r "$L" -c "$c" -threads 1 >/dev/null
    cp "$tmp/c.rawl" "$out/sub420-j2k.c$c.r$L.rawl"
  done
done
(src=$out; refs rgba.jp2)
(src=$out; refs palette.jp2 0)
(src=$out; refs signed12.j2k)
# A rate limit of r bits per sample keeps the first trunc(width x height x r / 8) bytes of the
# codestream, decoded as far as they go: NAME-EXT.rateR.r0.rawl.
cut() {  # file bytes rate
  head -c "$2" "$src/$1" >"$tmp/cut.j2k"
  opj_decompress -i "$tmp/cut.j2k" -o "$tmp/cut.rawl" -allow-partial -threads 1 >/dev/null 2>&1
  cp "$tmp/cut.rawl" "$out/${1/./-}.rate$3.r0.rawl"
}
cut rgb-tiled.j2k 562 0.5    # 100 x 90 x 0.5 / 8 = 562.5
cut rgb-single.j2k 376 1     # 67 x 45 / 8 = 376.875

for g in geo-before geo-after; do
  gdalinfo -json "$src/$g.jp2" | /usr/bin/python3 -c '
import json, sys
info = json.load(sys.stdin)
print(" ".join(repr(v) for v in info["geoTransform"]))
print(info["coordinateSystem"]["wkt"].replace("\n", ""))' >"$out/$g.gdalinfo.txt"
done
rm -f "$src"/*.aux.xml "$out"/*.aux.xml
ls -l "$out"
