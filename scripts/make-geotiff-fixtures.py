#!/usr/bin/python3
"""Makes the small GeoTIFF and GeoJP2 fixtures of tests/data/metadata/ with GDAL, and beside each
one the output of the independent readers that tests compare with:

  NAME.tif / NAME.jp2    the file GDAL writes
  NAME.tiffdump.txt      `tiffdump -m 100000` of the TIFF (for a JP2: of its GeoJP2 payload)
  NAME.listgeo.txt       `listgeo -no_norm` of the same TIFF

To add a fixture, append a dict to FIXTURES (see the fields of the first one) and run
    /usr/bin/python3 scripts/make-geotiff-fixtures.py [OUTPUT_DIR]
The osgeo module lives in /usr/bin/python3 only; tiffdump and listgeo come from libtiff-tools and
geotiff-bin.
"""
import os
import struct
import subprocess
import sys
import tempfile

from osgeo import gdal, osr

gdal.UseExceptions()

# The GeoJP2 uuid (the uuid box whose payload is a degenerate GeoTIFF).
GEOJP2_UUID = bytes.fromhex("b14bf8bd083d4b43a5ae8cd7d5a6ce03")

FIXTURES = [
    {
        # Big-endian ("MM") GeoTIFF: UTM zone 11N, 60 m pixels, with RATIONAL and ASCII tags.
        "name": "utm11-big",
        "format": "tif",
        "size": (8, 4),
        "geotransform": [440720.0, 60.0, 0.0, 3751320.0, 0.0, -60.0],
        "epsg": 32611,
        "metadata": {"TIFFTAG_XRESOLUTION": "72", "TIFFTAG_YRESOLUTION": "300",
                     "TIFFTAG_RESOLUTIONUNIT": "2", "TIFFTAG_DOCUMENTNAME": "streams fixture"},
        "creation": ["ENDIANNESS=BIG"],
    },
    {
        # Big-endian rotated grid (ModelTransformationTag, 16 doubles), pixel-is-point.
        "name": "rotated-point-big",
        "format": "tif",
        "size": (4, 4),
        "geotransform": [1000.5, 10.0, 2.5, 2000.25, -1.5, -10.0],
        "epsg": 32633,
        "metadata": {"AREA_OR_POINT": "Point"},
        "creation": ["ENDIANNESS=BIG"],
    },
    {
        # A JP2 whose GeoJP2 box holds a little-endian ("II") TIFF: geographic WGS 84.
        "name": "wgs84-geojp2",
        "format": "jp2",
        "size": (8, 8),
        "geotransform": [-117.5, 0.25, 0.0, 34.0, 0.0, -0.125],
        "epsg": 4326,
        "metadata": {},
        "creation": ["QUALITY=100", "REVERSIBLE=YES", "RESOLUTIONS=1", "GMLJP2=NO"],
    },
]


def write_source(path, fx, creation):
    w, h = fx["size"]
    ds = gdal.GetDriverByName("GTiff").Create(path, w, h, 1, gdal.GDT_Byte, creation)
    ds.SetGeoTransform(fx["geotransform"])
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(fx["epsg"])
    ds.SetProjection(srs.ExportToWkt())
    for key, value in fx["metadata"].items():
        ds.SetMetadataItem(key, value)
    ds.GetRasterBand(1).WriteRaster(0, 0, w, h, bytes((x * 37) % 256 for x in range(w * h)))
    ds = None


def geojp2_payload(path):
    """The payload of the first top-level GeoJP2 uuid box (ISO/IEC 15444-1 box structure)."""
    data = open(path, "rb").read()
    at = 0
    while at + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        header = 8
        if length == 1:
            length = struct.unpack(">Q", data[at + 8:at + 16])[0]
            header = 16
        elif length == 0:
            length = len(data) - at
        body = data[at + header:at + length]
        if kind == b"uuid" and body[:16] == GEOJP2_UUID:
            return body[16:]
        at += length
    raise SystemExit(f"{path}: no GeoJP2 box")


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "metadata")
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        for fx in FIXTURES:
            name = fx["name"]
            target = os.path.join(out, f"{name}.{fx['format']}")
            if fx["format"] == "tif":
                write_source(target, fx, ["COMPRESS=NONE"] + fx["creation"])
                tiff = target
            else:
                source = os.path.join(tmp, f"{name}.tif")
                write_source(source, fx, [])
                gdal.Translate(target, source, format="JP2OpenJPEG", creationOptions=fx["creation"])
                tiff = os.path.join(tmp, f"{name}-payload.tif")
                with open(tiff, "wb") as f:
                    f.write(geojp2_payload(target))
            for leftover in (target + ".aux.xml",):
                if os.path.exists(leftover):
                    os.remove(leftover)
            dump = subprocess.run(["tiffdump", "-m", "100000", tiff], check=True,
                                  capture_output=True, text=True).stdout
            # The first line names the (possibly temporary) file; keep only what describes it.
            dump = "\n".join(dump.splitlines()[1:]) + "\n"
            open(os.path.join(out, f"{name}.tiffdump.txt"), "w").write(dump)
            geo = subprocess.run(["listgeo", "-no_norm", tiff], check=True,
                                 capture_output=True, text=True).stdout
            open(os.path.join(out, f"{name}.listgeo.txt"), "w").write(geo)
            print(f"wrote {target} ({os.path.getsize(target)} bytes)")


if __name__ == "__main__":
    main()
