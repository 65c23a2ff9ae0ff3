#!/usr/bin/env bash
# Golden run of the example program on the bundled samples: the printed properties must match
# the golden texts, the JP2 window's pixels must equal GDAL's decoding of the same window, and
# the SID sample (the same pixels at the same place) must give the same BMP.
set -euo pipefail
tool=$1
root=$(cd "$(dirname "$0")/.." && pwd)
sample="$root/tests/data/demo/sample.jp2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Pixels 32..95 in x and y: pixel centres start at the upper-left pixel's (500001, 4649999).
(cd "$work" && "$tool" "$sample" --rect 500065 4649935 500191 4649809 -o window.bmp) \
  | sed "s|$sample|SAMPLE|" > "$work/out.txt"
diff -u "$root/tests/data/demo/sample.golden.txt" "$work/out.txt"

gdal_translate -q -of ENVI -co INTERLEAVE=BSQ -srcwin 32 32 64 64 "$sample" "$work/ref.raw"
/usr/bin/python3 - "$work/window.bmp" "$work/ref.raw" <<'PY'
import struct, sys
bmp = open(sys.argv[1], "rb").read()
ref = open(sys.argv[2], "rb").read()
assert bmp[:2] == b"BM", "not a BMP"
w, h = struct.unpack("<ii", bmp[18:26])
bits = struct.unpack("<H", bmp[28:30])[0]
off = struct.unpack("<I", bmp[10:14])[0]
assert (w, h, bits) == (64, 64, 24), (w, h, bits)
stride = (w * 3 + 3) // 4 * 4
bad = 0
for y in range(h):
    row = off + (h - 1 - y) * stride
    for x in range(w):
        b, g, r = bmp[row + 3 * x: row + 3 * x + 3]
        for k, v in enumerate((r, g, b)):
            if v != ref[k * w * h + y * w + x]:
                bad += 1
assert bad == 0, f"{bad} samples differ from GDAL"
print("window.bmp: 64 x 64, equal to GDAL's decoding")
PY

# The SID sample, written by the test writer from the JP2 sample's pixels: the same window.
sid="$root/tests/data/demo/sample.sid"
(cd "$work" && "$tool" "$sid" --rect 500065 4649935 500191 4649809 -o sid-window.bmp) \
  | sed "s|$sid|SAMPLE|" > "$work/sid-out.txt"
diff -u "$root/tests/data/demo/sample-sid.golden.txt" "$work/sid-out.txt"
cmp "$work/window.bmp" "$work/sid-window.bmp"
echo "sid-window.bmp: equal to the JP2 window"

# Errors as a command-line user expects them: usage and a clear message, non-zero exit.
if "$tool" > /dev/null 2>&1; then echo "no arguments must fail"; exit 1; fi
expect_failure() {  # expect_failure FILE TEXT: the tool fails on FILE with TEXT in its message
  local msg
  if msg=$("$tool" "$1" --info 2>&1); then echo "$1 must fail"; exit 1; fi
  case "$msg" in *"$2"*) ;; *) echo "unexpected message for $1: $msg"; exit 1;; esac
}
expect_failure "$work/missing.jp2" "cannot read: No such file or directory"
# Special files are refused at once, never waited on (the time limit turns a hang into a failure).
mkfifo "$work/fifo.jp2"
for special in "$work/fifo.jp2" /dev/null; do
  if msg=$(timeout 10 "$tool" "$special" --info 2>&1); then echo "$special must fail"; exit 1; fi
  case "$msg" in *"cannot read: not a regular file"*) ;; *) echo "unexpected message for $special: $msg"; exit 1;; esac
done
expect_failure "$work" "cannot read: Is a directory"
printf 'not an image at all' > "$work/text.jp2"
expect_failure "$work/text.jp2" "neither a SID nor a JPEG 2000 file"
# The first bytes choose the reader, not the extension.
printf 'msid\011\000\000\000' > "$work/fake.jp2"
expect_failure "$work/fake.jp2" "invalid sid file format [50607]"
cp "$sample" "$work/renamed.sid"
"$tool" "$work/renamed.sid" --info | grep -q "^format: *JPEG 2000$"
printf '\377\117\377\121' > "$work/codestream.sid"
expect_failure "$work/codestream.sid" "[509"
echo "sarvo_extract golden run passed"
