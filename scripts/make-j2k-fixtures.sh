#!/usr/bin/env bash
# Makes the JPEG 2000 test files in tests/data/j2k/ with third-party encoders (opj_compress,
# gdal_translate -of JP2OpenJPEG), plus the oracles the tests compare with: opj_dump's header
# description (*.dump.txt) and opj_decompress's decodes (*.rN.rawl: little-endian, one plane
# per component; 1 byte per sample up to 8 bits, else 2).
# Needs libopenjp2-tools, gdal-bin and /usr/bin/python3 with osgeo. Deterministic input.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=$here/tests/data/j2k
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$out"
cd "$tmp"

# Raw input planes: smooth gradients plus a little pseudo-random texture, so that every
# resolution level and layer carries data. Args: name width height comps bits signed.
raw() {
  /usr/bin/python3 - "$@" <<'PY'
import struct, sys
name, w, h, n, bits, signed = sys.argv[1], *map(int, sys.argv[2:6]), sys.argv[6] == "s"
# Optional per-component subsampling "1x1:2x2:..." as argv[7].
subs = [(1, 1)] * n
if len(sys.argv) > 7:
    subs = [tuple(map(int, s.split("x"))) for s in sys.argv[7].split(":")]
seed = 12345
def rnd():
    global seed
    seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
    return seed >> 16
lo, hi = (-(1 << (bits - 1)), (1 << (bits - 1)) - 1) if signed else (0, (1 << bits) - 1)
data = bytearray()
for c in range(n):
    dx, dy = subs[c]
    cw, ch = (w + dx - 1) // dx, (h + dy - 1) // dy
    for y in range(ch):
        for x in range(cw):
            v = ((x * 7 + y * 5 + c * 40) * (hi - lo)) // (7 * cw + 5 * ch + 120) + lo
            v += (rnd() % 9) - 4
            v = max(lo, min(hi, v))
            if bits <= 8:
                data += struct.pack("b" if signed else "B", v)
            else:
                data += struct.pack("<h" if signed else "<H", v)
open(name, "wb").write(bytes(data))
PY
}

enc() {  # output, raw input, -F spec, options...
  local o=$1 i=$2 f=$3; shift 3
  opj_compress -i "$i" -o "$out/$o" -F "$f" "$@" >/dev/null
  opj_dump -i "$out/$o" >"$out/${o%.*}.dump.txt" 2>/dev/null
}

ref() {  # file, reduce level
  opj_decompress -i "$out/$1" -o "$tmp/ref.rawl" -r "$2" -threads 1 >/dev/null
  cp "$tmp/ref.rawl" "$out/${1%.*}.r$2.rawl"
}

raw rgb.raw 67 45 3 8 u
raw rgb100.raw 100 90 3 8 u
raw grey12.raw 61 47 1 12 u
raw s8.raw 53 41 1 8 s
raw four.raw 40 30 4 8 u
raw sub.raw 48 40 3 8 u "1x1:2x2:2x2"
raw rgb128.raw 128 96 3 8 u

# One tile, 5/3, 3 levels, three layers.
enc rgb-single.j2k rgb.raw 67,45,3,8,u -n 4 -r 40,20,10
ref rgb-single.j2k 0; ref rgb-single.j2k 1; ref rgb-single.j2k 3
# Tiled, odd origin and tile offset, 9/7, RPCL, precincts.
enc rgb-tiled.j2k rgb100.raw 100,90,3,8,u -t 32,24 -d 5,3 -T 2,1 -I -n 3 -p RPCL -c [64,64],[32,32] -r 30,10
ref rgb-tiled.j2k 0; ref rgb-tiled.j2k 1; ref rgb-tiled.j2k 2
# Tiled and lossless, tiles of about a kilobyte: for the bytes-read guard.
enc rgb-tiles-lossless.j2k rgb128.raw 128,96,3,8,u -t 32,32 -n 3
# 12-bit grey, 5 levels.
enc grey12.j2k grey12.raw 61,47,1,12,u -n 5
ref grey12.j2k 0
# Signed 8-bit.
enc signed8.j2k s8.raw 53,41,1,8,s -n 3
ref signed8.j2k 0
# Four components, no colour transform; also as JP2.
enc four.j2k four.raw 40,30,4,8,u -n 3 -mct 0
enc four.jp2 four.raw 40,30,4,8,u -n 3 -mct 0
# Four components, the colour transform over the first three, 9/7, two tiles.
enc four-mct.j2k four.raw 40,30,4,8,u -n 3 -mct 1 -I -t 24,30
ref four-mct.j2k 0; ref four-mct.j2k 1
# Subsampled chroma (4:2:0).
enc sub420.j2k sub.raw 48,40,3,8,u@1x1:2x2:2x2 -n 3 -mct 0
# A plain JP2 from the reference encoder.
enc rgb-single.jp2 rgb.raw 67,45,3,8,u -n 4 -r 40,20,10

# GeoJP2 and GMLJP2 boxes through GDAL, before and after the codestream.
/usr/bin/python3 - <<'PY'
from osgeo import gdal, osr
gdal.UseExceptions()
ds = gdal.GetDriverByName("GTiff").Create("geo.tif", 37, 29, 3, gdal.GDT_Byte)
ds.SetGeoTransform([440720.0, 60.0, 0.0, 3751320.0, 0.0, -60.0])
srs = osr.SpatialReference(); srs.ImportFromEPSG(26711)
ds.SetProjection(srs.ExportToWkt())
for b in range(3):
    band = ds.GetRasterBand(b + 1)
    band.WriteRaster(0, 0, 37, 29, bytes(((x * 3 + y * 5 + b * 60) & 255) for y in range(29) for x in range(37)))
ds = None
# RGB with an alpha band: GDAL writes a channel definition box with a shared opacity channel.
ds = gdal.GetDriverByName("GTiff").Create("rgba.tif", 21, 17, 4, gdal.GDT_Byte)
for b in range(4):
    ds.GetRasterBand(b + 1).WriteRaster(0, 0, 21, 17, bytes(((x * 5 + y * 3 + b * 50) & 255) for y in range(17) for x in range(21)))
ds.GetRasterBand(4).SetColorInterpretation(gdal.GCI_AlphaBand)
ds = None
PY
gdal_translate -q -of JP2OpenJPEG -co QUALITY=100 -co REVERSIBLE=YES -co ALPHA=YES rgba.tif "$out/rgba.jp2"
gdal_translate -q -of JP2OpenJPEG -co QUALITY=100 -co REVERSIBLE=YES geo.tif "$out/geo-before.jp2"
gdal_translate -q -of JP2OpenJPEG -co QUALITY=100 -co REVERSIBLE=YES -co GEOBOXES_AFTER_JP2C=YES \
  geo.tif "$out/geo-after.jp2"
rm -f "$out"/*.aux.xml
ls -l "$out"
