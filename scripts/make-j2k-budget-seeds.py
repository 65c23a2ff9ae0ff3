#!/usr/bin/env python3
"""Seeds of the JPEG 2000 fuzz targets for codestreams whose declared size is beyond the
reader's memory budget (and one whose SIZ segment is too short to read ahead of the codec).

huge-declared-tile.j2k: tests/data/j2k/rgb-single.j2k declaring one tile of 4390912 x 2949120.
many-tile-components.j2k: 65535 tiles of 16 x 16 with 256 components, one empty tile-part.
short-siz.j2k: SOC, then a SIZ marker whose Lsiz is 0.
fine-tile-coding.j2k: one 4000 x 4000 tile of three components whose tile-part header gives
it 4 x 4 code-blocks (the main header 64 x 64).
skipped-bytes-tile-coding.j2k: fine-tile-coding.j2k with 16 bytes 0xFF before the SOT, which
OpenJPEG skips.
many-layers.j2k: one 600 x 600 tile of three components with 65535 layers over 16 x 16
precincts.
Run from the repository root."""
import struct

root = "fuzz/corpus/"


def write(targets, name, data):
    for t in targets:
        with open(root + t + "/" + name, "wb") as f:
            f.write(data)


rgb = bytearray(open("tests/data/j2k/rgb-single.j2k", "rb").read())
# Xsiz, Ysiz at 8 and 12, XTsiz, YTsiz at 24 and 28 (after SOC, SIZ, Lsiz, Rsiz).
struct.pack_into(">II", rgb, 8, 4390912, 2949120)
struct.pack_into(">II", rgb, 24, 4390912, 2949120)
write(["fuzz_j2k_reader", "fuzz_j2k_codestream_header"], "huge-declared-tile.j2k", bytes(rgb))

tiles, comps = 65535, 256
siz = struct.pack(">HIIIIIIIIH", 0, tiles * 16, 16, 0, 0, 16, 16, 0, 0, comps) + bytes([7, 1, 1]) * comps
cs = (b"\xff\x4f\xff\x51" + struct.pack(">H", len(siz) + 2) + siz
      + bytes.fromhex("ff52000c00000001010304040001")
      + bytes.fromhex("ff5c000d4040484850484850484850")
      + bytes.fromhex("ff90000a00000000000e0001ff93")
      + b"\xff\xd9")
write(["fuzz_j2k_reader", "fuzz_j2k_codestream_header", "fuzz_jp2_boxes"], "many-tile-components.j2k", cs)

write(["fuzz_j2k_reader", "fuzz_j2k_codestream_header"], "short-siz.j2k",
      b"\xff\x4f\xff\x51\x00\x00" + bytes(40))

siz = struct.pack(">HIIIIIIIIH", 0, 4000, 4000, 0, 0, 4000, 4000, 0, 0, 3) + bytes([7, 1, 1]) * 3
main = (b"\xff\x4f\xff\x51" + struct.pack(">H", len(siz) + 2) + siz
        + bytes.fromhex("ff52000c00000001010504040001")
        + b"\xff\x5c" + struct.pack(">H", 19) + bytes([0x40]) + bytes([0x48]) * 16)
tile = bytes.fromhex("ff52000c00000001010500000001") + b"\xff\x93"
sot = b"\xff\x90" + struct.pack(">HHIBB", 10, 0, 12 + len(tile), 0, 1)
write(["fuzz_j2k_reader", "fuzz_j2k_codestream_header"], "fine-tile-coding.j2k", main + sot + tile + b"\xff\xd9")
write(["fuzz_j2k_reader", "fuzz_j2k_codestream_header"], "skipped-bytes-tile-coding.j2k",
      main + b"\xff" * 16 + sot + tile + b"\xff\xd9")

siz = struct.pack(">HIIIIIIIIH", 0, 600, 600, 0, 0, 600, 600, 0, 0, 3) + bytes([7, 1, 1]) * 3
cod = bytes([1, 0]) + struct.pack(">H", 65535) + bytes([1, 5, 4, 4, 0, 1]) + bytes([0x44]) * 6
main = (b"\xff\x4f\xff\x51" + struct.pack(">H", len(siz) + 2) + siz
        + b"\xff\x52" + struct.pack(">H", len(cod) + 2) + cod
        + b"\xff\x5c" + struct.pack(">H", 19) + bytes([0x40]) + bytes([0x48]) * 16)
tile = b"\xff\x93" + bytes(64)
sot = b"\xff\x90" + struct.pack(">HHIBB", 10, 0, 12 + len(tile), 0, 1)
write(["fuzz_j2k_reader", "fuzz_j2k_codestream_header"], "many-layers.j2k", main + sot + tile + b"\xff\xd9")
