#!/usr/bin/env python3
"""Writes the seed corpus of the classical metadata fuzz target.

Classical metadata is a big-endian record stream: a signed 16-bit version (at most 1), a
second 16-bit word, then records (lead word, zero-terminated name, type code, element count,
number of dimensions, dimensions, elements) up to a record named IMAGE::EOM.
"""
import os
import struct
import sys

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(__file__), "..", "fuzz", "corpus", "fuzz_classical_metadata")
os.makedirs(out, exist_ok=True)

FORMATS = {1: "B", 2: "H", 3: "I", 6: "f", 7: "d", 8: "b", 9: "h", 10: "i"}


def record(name, code, values, dims=None):
    dims = [len(values)] if dims is None else dims
    b = struct.pack(">I", 0) + name.encode() + b"\0"
    b += struct.pack(">III", code, len(values), len(dims))
    b += b"".join(struct.pack(">I", d) for d in dims)
    if code == 5:
        b += b"".join(v.encode() + b"\0" for v in values)
    else:
        b += b"".join(struct.pack(">" + FORMATS[code], v) for v in values)
    return b


def stream(*records, version=0):
    return struct.pack(">hH", version, 0) + b"".join(records) + record("IMAGE::EOM", 3, [0])


seeds = {
    "empty": struct.pack(">hHI", 0, 0, 0) + b"\0",
    "geo": stream(
        record("IMAGE::SOM", 3, [0]),
        record("IMAGE::XY_ORIGIN", 7, [500000.0, 4100000.0]),
        record("IMAGE::X_RESOLUTION", 7, [30.0]),
        record("IMAGE::Y_RESOLUTION", 7, [30.0]),
        record("IMAGE::X_ROTATION", 7, [0.5]),
        record("IMAGE::Y_ROTATION", 7, [0.25]),
        record("IMAGE::WKT", 5, ['PROJCS["UTM 11N"]'])),
    "pixel": stream(
        record("IMAGE::COLOR_SCHEME", 3, [13]),
        record("IMAGE::DATA_TYPE", 3, [2]),
        record("IMAGE::BITS_PER_SAMPLE", 2, [12]),
        record("IMAGE::DYNAMIC_RANGE_WINDOW", 7, [4096.0]),
        record("IMAGE::DYNAMIC_RANGE_LEVEL", 7, [2047.5]),
        record("IMAGE::DEFAULT_DATA_VALUE", 2, [1, 2, 3]),
        record("IMAGE::NO_DATA_VALUE", 1, [0, 0, 0]),
        record("IMAGE::TRANSPARENT_DATA_VALUE", 1, [255]),
        record("IMAGE::INPUT_LUT", 1, list(range(12)), dims=[3, 4])),
    "types": stream(
        record("u8", 1, [0, 255]), record("u16", 2, [1, 65535]), record("u32", 3, [7]),
        record("text", 5, ["a", "bc"]), record("f32", 6, [-1.5]), record("f64", 7, [0.25]),
        record("s8", 8, [-128]), record("s16", 9, [-2]), record("s32", 10, [-100000]),
        record("grid", 2, list(range(6)), dims=[2, 3]), record("none", 3, [9], dims=[]),
        version=-1),
    "epsg": stream(
        record("GEO::ProjectedCSTypeGeoKey", 2, [32611]),
        record("GEO::HORIZONTAL_DATUM", 2, [6326]),
        record("IMAGE::HORIZONTAL_UNITS", 2, [9001]),
        record("IMG::PROJECTION:PARAMETERS", 7, [0.0] * 15)),
    # A coordinate whose WKT comes from the IMG projection tags (a transverse Mercator record),
    # so that fuzzing reaches the projection setters.
    "img-projection": stream(
        record("IMAGE::XY_ORIGIN", 7, [500000.0, 4100000.0]),
        record("IMAGE::X_RESOLUTION", 7, [30.0]),
        record("IMAGE::Y_RESOLUTION", 7, [30.0]),
        record("IMG::PROJECTION:TYPE", 5, ["External"]),
        record("IMG::PROJECTION:NUMBER", 2, [9]),
        record("IMG::PROJECTION:NAME", 5, ["Transverse Mercator"]),
        record("IMG::PROJECTION:ZONE", 2, [11]),
        record("IMG::PROJECTION:PARAMETERS", 7, [0, 0, 0.9996, 0, -2.042035, 0, 500000.0, 0] + [0.0] * 7),
        record("IMG::SPHEROID:NAME", 5, ["WGS 84"]),
        record("IMG::SPHEROID:SEMI_MAJOR_AXIS", 7, [6378137.0]),
        record("IMG::SPHEROID:SEMI_MINOR_AXIS", 7, [6356752.314245]),
        record("IMG::SPHEROID:ECCENTRICITY_SQUARED", 7, [0.00669438]),
        record("IMG::SPHEROID:RADIUS", 7, [6371000.0]),
        record("IMG::HORIZONTAL_UNITS", 5, ["meters"])),
    # Regression: names that come back replace their records (a database scan per record once
    # made a megabyte of such records take minutes).
    "repeated-names": stream(
        *[record("n%d" % i, 1, [i]) for i in range(100)],
        *[record("n%d" % i, 1, [255 - i]) for i in range(99, -1, -2)]),
}
for name, data in seeds.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
