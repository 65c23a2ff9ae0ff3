#!/usr/bin/env bash
# Makes the GeoTIFF fixtures of the georeferencing tests (tests/data/georef/) with GDAL, and
# records what independent tools read from them:
#   <name>.tif           a tiny GeoTIFF written by GDAL (4 x 3 pixels, one byte band)
#   <name>.listgeo.txt   `listgeo -no_norm` of it (the GeoTIFF keys and model tags)
#   <name>.gdalinfo.json `gdalinfo -json` of it (geoTransform, the corner of pixel (0, 0))
# and the GeoJP2 payload of a JP2 that GDAL's JP2OpenJPEG driver writes (geojp2_utm.tif, the
# bytes of the uuid box after its 16-byte id; a minimal TIFF file).
set -euo pipefail
out=${1:-$(dirname "$0")/../tests/data/georef}
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

/usr/bin/python3 - "$out" <<'PY'
import sys
from osgeo import gdal, osr
gdal.UseExceptions()
out = sys.argv[1]
drv = gdal.GetDriverByName("GTiff")

utm = osr.SpatialReference()
utm.ImportFromEPSG(26915)  # NAD83 / UTM zone 15N: SHORT and ASCII keys only

# A user-defined transverse Mercator on Clarke 1866: GDAL writes DOUBLE keys for it.
custom = osr.SpatialReference()
custom.SetProjCS("Custom TM")
custom.SetGeogCS("Clarke 1866 based", "Custom datum", "Clarke 1866", 6378206.4, 294.9786982138982)
custom.SetTM(12.5, -93.25, 0.9996, 250000.0, 10000.0)
custom.SetLinearUnits("metre", 1.0)

def make(name, geotransform, srs, options=(), point=False):
    ds = drv.Create(f"{out}/{name}.tif", 4, 3, 1, gdal.GDT_Byte, options=list(options))
    if point:
        ds.SetMetadataItem("AREA_OR_POINT", "Point")
    ds.SetGeoTransform(geotransform)
    ds.SetProjection(srs.ExportToWkt())
    ds.GetRasterBand(1).Fill(7)
    ds = None

make("utm_area_ii", [500000, 30, 0, 4000000, 0, -30], utm)
make("custom_ii", [250000.5, 2.5, 0, 120000.25, 0, -2.5], custom)
make("custom_mm", [250000.5, 2.5, 0, 120000.25, 0, -2.5], custom, ["ENDIANNESS=BIG"])
make("point_ii", [500000, 30, 0, 4000000, 0, -30], utm, point=True)
make("rotated_mm", [500000, 30, 2, 4000000, 3, -30], utm, ["ENDIANNESS=BIG"])
PY

# GeoJP2: the payload of the uuid box with the GeoTIFF-box id b14bf8bd-083d-4b43-a5ae-8cd7d5a6ce03.
gdal_translate -q -of JP2OpenJPEG -co GMLJP2=NO "$out/utm_area_ii.tif" "$tmp/utm.jp2"
/usr/bin/python3 - "$tmp/utm.jp2" "$out/geojp2_utm.tif" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
geojp2 = bytes.fromhex("b14bf8bd083d4b43a5ae8cd7d5a6ce03")
pos = 0
while pos + 8 <= len(data):
    length, kind = struct.unpack(">I4s", data[pos:pos + 8])
    header = 8
    if length == 1:
        length = struct.unpack(">Q", data[pos + 8:pos + 16])[0]
        header = 16
    elif length == 0:
        length = len(data) - pos
    if kind == b"uuid" and data[pos + header:pos + header + 16] == geojp2:
        open(sys.argv[2], "wb").write(data[pos + header + 16:pos + length])
        break
    pos += length
else:
    sys.exit("no GeoJP2 box")
PY
for f in "$out"/*.tif; do
  base=${f%.tif}
  listgeo -no_norm "$f" >"$base.listgeo.txt"
  gdalinfo -json -nomd -norat -noct "$f" >"$base.gdalinfo.json"
done
rm -f "$out"/*.aux.xml
echo "wrote fixtures to $out"
