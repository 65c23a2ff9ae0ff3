#!/usr/bin/env bash
# Fixtures for the facade's end-to-end tests: JP2 files written by GDAL's JP2OpenJPEG driver
# (lossy 9/7, odd sizes, a UTM position) and the third-party decodes they are compared with:
#   NAME.jp2        the image
#   NAME.geo        gdalinfo's geotransform (six numbers) and size (width height bands)
#   NAME.win.raw    gdal_translate -srcwin 13 7 30 20 of the full-resolution image, band-sequential
#   NAME.rN.raw     opj_decompress -r N of the whole image (magnification 2^-N), band-sequential,
#                   for every reduced level N listed
# "tiled" has odd sides and several tiles, so that every reduced level has one column and one
# row more than its width and height times the magnification.
set -euo pipefail
out=${1:-$(dirname "$0")/../tests/data/facade}
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

make_image() {  # name bands width height resolutions "reduced levels" [extra gdal_translate options]
  /usr/bin/python3 - "$tmp/$1.tif" "$2" "$3" "$4" <<'PY'
import sys, math
from osgeo import gdal, osr
path, bands, w, h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
ds = gdal.GetDriverByName("GTiff").Create(path, w, h, bands, gdal.GDT_Byte)
ds.SetGeoTransform([350000.0, 0.5, 0.0, 5600000.0, 0.0, -0.5])
srs = osr.SpatialReference()
srs.ImportFromEPSG(32632)
ds.SetProjection(srs.ExportToWkt())
for b in range(bands):
    data = bytearray(w * h)
    for y in range(h):
        for x in range(w):
            v = 128 + 100 * math.sin(0.21 * x + 0.13 * y + 1.7 * b) + 20 * math.cos(0.05 * x * y)
            data[y * w + x] = max(0, min(255, int(v)))
    ds.GetRasterBand(b + 1).WriteRaster(0, 0, w, h, bytes(data))
ds = None
PY
  gdal_translate -q -of JP2OpenJPEG -co QUALITY=40 -co RESOLUTIONS=$5 "${@:7}" "$tmp/$1.tif" "$out/$1.jp2"
  rm -f "$out/$1.jp2.aux.xml"
  /usr/bin/python3 - "$out/$1.jp2" > "$out/$1.geo" <<'PY'
import sys
from osgeo import gdal
ds = gdal.Open(sys.argv[1])
print(" ".join(repr(v) for v in ds.GetGeoTransform()))
print(ds.RasterXSize, ds.RasterYSize, ds.RasterCount)
PY
  gdal_translate -q -of ENVI -co INTERLEAVE=BSQ -srcwin 13 7 30 20 "$out/$1.jp2" "$tmp/win.raw"
  mv "$tmp/win.raw" "$out/$1.win.raw"
  for r in $6; do
    opj_decompress -quiet -i "$out/$1.jp2" -o "$tmp/r.raw" -r "$r" > /dev/null
    mv "$tmp/r.raw" "$out/$1.r$r.raw"
  done
}

make_image rgb 3 77 53 3 1
make_image four 4 61 45 3 1
make_image tiled 3 157 103 4 "1 2 3" -co BLOCKXSIZE=64 -co BLOCKYSIZE=64
ls -la "$out"
