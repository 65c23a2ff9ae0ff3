#!/usr/bin/python3
"""Writes the seed corpora of fuzz/fuzz_msig and fuzz/fuzz_tiff_directory: small valid "MSIG"
blocks (short and long header, all chunk types, an unknown type) and TIFF directories (the
fixtures of tests/data/metadata made by make-geotiff-fixtures.py, the GeoJP2 payload of the JP2
fixture, and a synthetic big-endian directory with every field type)."""
import os
import struct
import sys

root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
corpus = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "fuzz", "corpus")
data = os.path.join(root, "tests", "data", "metadata")


def msig(v0, v1, chunks):
    out = b"MSIG" + bytes([v0, v1]) + bytes(range(1, 9))
    if (v0, v1) == (0x32, 0x10):
        out += bytes(16)
    out += bytes([len(chunks), 0])
    for kind, payload in chunks:
        out += struct.pack("<BBI", kind, 0, len(payload)) + payload
    return out + bytes(6)


geo = struct.pack("<6d", 0.5, 0.0, 0.0, 0.5, 440720.0, 3751320.0)
seeds = {
    "fuzz_msig": {
        "geo-short-header": msig(0x31, 0x00, [(0, geo)]),
        "long-header-all-kinds": msig(0x32, 0x10, [(1, b"user"), (0, geo), (2, b"-q 1")]),
        "unknown-type": msig(0x31, 0x00, [(1, b"ab"), (7, b"1234"), (0, geo)]),
    },
    "fuzz_tiff_directory": {},
}

entries = [  # tag, type, count, values packed big-endian
    (256, 3, 1, struct.pack(">H", 4)),
    (269, 2, 5, b"name\0"),
    (273, 4, 2, struct.pack(">2I", 1, 2)),
    (282, 5, 1, struct.pack(">2I", 72, 1)),
    (283, 10, 1, struct.pack(">2i", -3, 2)),
    (300, 11, 2, struct.pack(">2f", 1.5, -2.0)),
    (33550, 12, 3, struct.pack(">3d", 1.0, 2.0, 0.0)),
    (34735, 8, 3, struct.pack(">3h", -1, 2, -3)),
]
ifd = struct.pack(">H", len(entries))
tail = b""
base = 8 + 2 + 12 * len(entries) + 4
for tag, kind, count, values in entries:
    if len(values) <= 4:
        field = values.ljust(4, b"\0")
    else:
        field = struct.pack(">I", base + len(tail))
        tail += values
    ifd += struct.pack(">HHI", tag, kind, count) + field
seeds["fuzz_tiff_directory"]["all-types-big"] = b"MM\0\x2a" + struct.pack(">I", 8) + ifd + bytes(4) + tail
for name in ("utm11-big.tif", "rotated-point-big.tif"):
    seeds["fuzz_tiff_directory"][name] = open(os.path.join(data, name), "rb").read()
jp2 = open(os.path.join(data, "wgs84-geojp2.jp2"), "rb").read()
uuid = bytes.fromhex("b14bf8bd083d4b43a5ae8cd7d5a6ce03")
at = jp2.index(uuid)
length = struct.unpack(">I", jp2[at - 8:at - 4])[0]
seeds["fuzz_tiff_directory"]["geojp2-payload"] = jp2[at + 16:at - 8 + length]
# Regression: a directory in descending tag order with a repeated tag (entry-by-entry inserts
# once made a directory of 65535 such entries take over a minute).
desc = [(tag, 3, 1, struct.pack(">HH", tag, 0)) for tag in range(40000, 40000 - 330, -1)]
desc.insert(100, (39950, 4, 1, struct.pack(">I", 7)))
seeds["fuzz_tiff_directory"]["descending-tags"] = (
    b"MM\0\x2a" + struct.pack(">IH", 8, len(desc)) +
    b"".join(struct.pack(">HHI", t, k, c) + v for t, k, c, v in desc) + bytes(4))
# Regression: a key directory in descending id order with one id twice, and model tags, so that
# the keys also reach libgeotiff (key-by-key inserts once made 16383 such keys take 20 s).
keys = [1024, 0, 1, 1, 1025, 0, 1, 1, 3072, 0, 1, 32611]
for i in range(220):
    keys += [60000 - i, 0, 1, i]
keys += [59990, 0, 1, 7]
shorts = [1, 1, 0, len(keys) // 4] + keys
model = [(33550, 12, 3, struct.pack("<3d", 30.0, 30.0, 0.0)),
         (33922, 12, 6, struct.pack("<6d", 0, 0, 0, 500000.0, 4100000.0, 0)),
         (34735, 3, len(shorts), struct.pack("<%dH" % len(shorts), *shorts))]
at = 8 + 2 + 12 * len(model) + 4
ifd, tail = struct.pack("<H", len(model)), b""
for tag, kind, count, values in model:
    ifd += struct.pack("<HHII", tag, kind, count, at + len(tail))
    tail += values
seeds.setdefault("fuzz_geotiff", {})["descending-keys.tif"] = (
    b"II\x2a\0" + struct.pack("<I", 8) + ifd + bytes(4) + tail)

for target, files in seeds.items():
    os.makedirs(os.path.join(corpus, target), exist_ok=True)
    for name, content in files.items():
        with open(os.path.join(corpus, target, name), "wb") as f:
            f.write(content)
        print(f"{target}/{name}: {len(content)} bytes")
