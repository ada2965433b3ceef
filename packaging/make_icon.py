#!/usr/bin/env python3
"""Draw the program icon and write it as decayfit.ico and hicolor PNGs.

The picture: a sheet of graph paper with two axes, a red decay curve, the
half-life marked by dotted lines, and blue measured points scattered about
the curve.

    python3 make_icon.py           # (re)write the files next to this script
    python3 make_icon.py --check   # exit 1 if the files differ from the drawing

decayfit.ico holds three images: 32x32 in two colours, 32x32 and 16x16 in the
sixteen standard colours. icons/32x32/decayfit.png and icons/16x16/decayfit.png
are the sixteen-colour images with a transparent surround. Standard library
only: the ICO and PNG bytes are packed here by hand.
"""

import argparse
import math
import struct
import sys
import zlib
from pathlib import Path

HERE = Path(__file__).resolve().parent

# The sixteen standard colours of 4-bit Windows bitmaps, in their usual order.
PALETTE16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, MAROON, GRAY, SILVER, RED, BLUE, WHITE = 0, 1, 8, 7, 9, 12, 15
CLEAR = None  # transparent: AND mask bit set

PALETTE2 = [(0, 0, 0), (255, 255, 255)]


class Canvas:
    def __init__(self, size):
        self.size = size
        self.px = [[CLEAR] * size for _ in range(size)]

    def set(self, x, y, c):
        if 0 <= x < self.size and 0 <= y < self.size:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.set(x, y, c)

    def hline(self, x0, x1, y, c, step=1):
        for x in range(x0, x1 + 1, step):
            self.set(x, y, c)

    def vline(self, x, y0, y1, c, step=1):
        for y in range(y0, y1 + 1, step):
            self.set(x, y, c)


def decay_curve(cv, x0, x1, y_base, height, half_px, colour, shade):
    """Draw y = y_base - height * 2^(-(x - x0) / half_px), gap-free.

    Each column gets the run of rows the curve passes through within it, so
    the steep start stays a connected line; a second, darker pixel under it
    gives the line some weight.
    """
    def y_at(x):
        return y_base - height * 2.0 ** (-(x - x0) / half_px)

    for x in range(x0, x1 + 1):
        top = round(y_at(x - 0.5 if x > x0 else x))
        bottom = round(y_at(x + 0.5))
        for y in range(min(top, bottom), max(top, bottom) + 1):
            cv.set(x, y, colour)
        if shade is not None:
            cv.set(x, max(top, bottom) + 1, shade)


def sheet(cv, x0, y0, x1, y1):
    """White sheet with a black edge and a gray shadow to the lower right."""
    cv.rect(x0 + 1, y0 + 1, x1 + 1, y1 + 1, GRAY)
    cv.rect(x0, y0, x1, y1, BLACK)
    cv.rect(x0 + 1, y0 + 1, x1 - 1, y1 - 1, WHITE)


def draw32():
    cv = Canvas(32)
    sheet(cv, 1, 1, 29, 29)
    # Half-life marks first, so the curve and the axes draw over them: half
    # the start height at x = 13, one half-life after the start at x = 7.
    cv.hline(7, 12, 16, GRAY, step=2)
    cv.vline(13, 17, 24, GRAY, step=2)
    decay_curve(cv, 7, 26, y_base=25, height=19, half_px=6, colour=RED, shade=MAROON)
    # Axes with arrow heads: time to the right, intensity upwards.
    cv.vline(5, 4, 25, BLACK)
    cv.hline(5, 26, 25, BLACK)
    cv.set(4, 5, BLACK), cv.set(6, 5, BLACK), cv.set(5, 3, BLACK)
    cv.set(25, 24, BLACK), cv.set(25, 26, BLACK), cv.set(27, 25, BLACK)
    cv.set(13, 26, BLACK)  # tick at the half-life
    cv.set(4, 16, BLACK)   # tick at half the start value
    # Measured points, a little off the curve as real counts are.
    for x, y in ((10, 8), (15, 21), (19, 17), (24, 19)):
        cv.rect(x, y, x + 1, y + 1, BLUE)
    return cv


def draw16():
    cv = Canvas(16)
    sheet(cv, 0, 0, 14, 14)
    decay_curve(cv, 4, 13, y_base=12, height=9, half_px=3, colour=RED, shade=None)
    cv.vline(2, 2, 12, BLACK)
    cv.hline(2, 13, 12, BLACK)
    cv.set(1, 3, BLACK), cv.set(3, 3, BLACK)
    cv.set(12, 11, BLACK), cv.set(12, 13, BLACK)
    for x, y in ((6, 9), (10, 7)):
        cv.set(x, y, BLUE)
    return cv


def monochrome(cv):
    """Two-colour version: the sheet stays white, everything drawn on it black.

    The dotted half-life marks would only clutter the picture at one bit per
    pixel, so they are dropped; the shadow stays, as a solid black edge.
    """
    out = Canvas(cv.size)
    for y in range(cv.size):
        for x in range(cv.size):
            c = cv.px[y][x]
            if c is CLEAR:
                continue
            inside = 2 <= x <= 28 and 2 <= y <= 28
            if c == WHITE or (c == GRAY and inside):
                out.px[y][x] = 1
            else:
                out.px[y][x] = 0
    return out


# --- ICO -------------------------------------------------------------------

def _rows_bottom_up(cv):
    return reversed(cv.px)


def _pack_bits(values, bits):
    """Pack small integers MSB first into bytes, row padded to 32 bits."""
    per_byte = 8 // bits
    out = bytearray()
    for i in range(0, len(values), per_byte):
        b = 0
        for j in range(per_byte):
            v = values[i + j] if i + j < len(values) else 0
            b = (b << bits) | v
        out.append(b)
    while len(out) % 4:
        out.append(0)
    return bytes(out)


def ico_image(cv, palette, bits):
    """One icon image: BITMAPINFOHEADER, palette, XOR bitmap, AND mask."""
    size = cv.size
    xor = b"".join(_pack_bits([0 if c is CLEAR else c for c in row], bits)
                   for row in _rows_bottom_up(cv))
    mask = b"".join(_pack_bits([1 if c is CLEAR else 0 for c in row], 1)
                    for row in _rows_bottom_up(cv))
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, bits, 0,
                         len(xor) + len(mask), 0, 0, 0, 0)
    colours = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    return header + colours + xor + mask


def ico(images):
    """images: list of (canvas, palette, bits)."""
    entries, blobs = [], []
    offset = 6 + 16 * len(images)
    for cv, palette, bits in images:
        blob = ico_image(cv, palette, bits)
        entries.append(struct.pack("<BBBBHHII", cv.size % 256, cv.size % 256,
                                   len(palette) % 256, 0, 1, bits, len(blob), offset))
        blobs.append(blob)
        offset += len(blob)
    return struct.pack("<HHH", 0, 1, len(images)) + b"".join(entries) + b"".join(blobs)


# --- PNG -------------------------------------------------------------------

def _chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data
            + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))


def png_raw(cv):
    """Filter-0 scanlines of the RGBA image, before compression."""
    raw = bytearray()
    for row in cv.px:
        raw.append(0)
        for c in row:
            raw += bytes((0, 0, 0, 0)) if c is CLEAR else bytes(PALETTE16[c] + (255,))
    return bytes(raw)


def png_ihdr(cv):
    return struct.pack(">IIBBBBB", cv.size, cv.size, 8, 6, 0, 0, 0)


def png(cv):
    return (b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", png_ihdr(cv))
            + _chunk(b"IDAT", zlib.compress(png_raw(cv), 9)) + _chunk(b"IEND", b""))


def png_decode(data):
    """IHDR fields and raw scanlines of a PNG; ValueError if malformed."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("no PNG signature")
    pos, ihdr, idat, end = 8, None, b"", False
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        (crc,) = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        if zlib.crc32(kind + body) & 0xFFFFFFFF != crc:
            raise ValueError(f"bad CRC in {kind!r}")
        if kind == b"IHDR":
            ihdr = body
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            end = True
        pos += 12 + length
    if ihdr is None or not end:
        raise ValueError("IHDR or IEND missing")
    return ihdr, zlib.decompress(idat)


# --- files -----------------------------------------------------------------

def build():
    big, small = draw32(), draw16()
    return {
        "decayfit.ico": ico([(monochrome(big), PALETTE2, 1),
                             (big, PALETTE16, 4),
                             (small, PALETTE16, 4)]),
        "icons/32x32/decayfit.png": (big, png(big)),
        "icons/16x16/decayfit.png": (small, png(small)),
    }


def check(folder, files):
    stale = []
    for name, value in files.items():
        path = folder / name
        try:
            data = path.read_bytes()
        except OSError:
            stale.append(name)
            continue
        if isinstance(value, bytes):
            same = data == value
        else:
            # Compare pixels, not compressed bytes: another zlib may pack the
            # same image differently.
            cv, _ = value
            try:
                same = png_decode(data) == (png_ihdr(cv), png_raw(cv))
            except (ValueError, zlib.error, struct.error):
                same = False
        if not same:
            stale.append(name)
    return stale


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true",
                        help="compare the files with the drawing; write nothing")
    parser.add_argument("--dir", type=Path, default=HERE,
                        help="folder of the icon files (default: this script's)")
    args = parser.parse_args(argv)

    files = build()
    if args.check:
        stale = check(args.dir, files)
        if stale:
            print("differ from make_icon.py output: " + ", ".join(stale), file=sys.stderr)
            return 1
        print("icon files match make_icon.py")
        return 0

    for name, value in files.items():
        path = args.dir / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(value if isinstance(value, bytes) else value[1])
        print(f"wrote {path}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
