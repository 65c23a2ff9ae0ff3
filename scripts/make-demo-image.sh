#!/usr/bin/env bash
# Makes the small georeferenced JP2 that `make demo` extracts from: a synthetic 256 x 192 RGB
# image (smooth gradients with a grid, so a wrong band or offset is easy to see) in UTM zone 33N,
# 2 m pixels, written by GDAL's JP2OpenJPEG driver with a GeoJP2 box.
set -euo pipefail
out=${1:-$(dirname "$0")/../tests/data/demo/sample.jp2}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
/usr/bin/python3 - "$tmp/sample.tif" <<'PY'
import sys
from osgeo import gdal, osr
w, h = 256, 192
ds = gdal.GetDriverByName("GTiff").Create(sys.argv[1], w, h, 3, gdal.GDT_Byte)
ds.SetGeoTransform([500000.0, 2.0, 0.0, 4650000.0, 0.0, -2.0])
srs = osr.SpatialReference()
srs.ImportFromEPSG(32633)
ds.SetProjection(srs.ExportToWkt())
rows = [bytearray(w * h) for _ in range(3)]
for y in range(h):
    for x in range(w):
        grid = (x % 32 == 0) or (y % 32 == 0)
        rows[0][y * w + x] = 255 if grid else x
        rows[1][y * w + x] = 255 if grid else (y * 255) // (h - 1)
        rows[2][y * w + x] = 255 if grid else ((x + y) * 2) % 256
for b in range(3):
    ds.GetRasterBand(b + 1).WriteRaster(0, 0, w, h, bytes(rows[b]))
ds = None
PY
gdal_translate -q -of JP2OpenJPEG -co QUALITY=100 -co REVERSIBLE=YES -co RESOLUTIONS=4 \
  "$tmp/sample.tif" "$out"
rm -f "$out.aux.xml"
echo "wrote $out"
