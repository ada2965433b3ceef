#!/usr/bin/env python3
"""Draw the program icon and write it as hicolor PNGs and an SVG.

The picture: a sheet of graph paper with two axes, a red decay curve, the
half-life marked by dotted lines, and blue measured points scattered about
the curve.

    python3 make_icon.py           # (re)write the files next to this script
    python3 make_icon.py --check   # exit 1 if the files differ from the drawing

icons/32x32/decayfit.png and icons/16x16/decayfit.png are drawn pixel by pixel
in the sixteen standard colours, with a transparent surround. The other sizes of
the hicolor theme (icons/NxN/decayfit.png for 22, 24, 48, 64, 128 and 256) are
drawn anti-aliased, each at its own size, from one drawing that also gives
icons/scalable/decayfit.svg. Standard library only: the PNG bytes are packed
and the smooth images rasterised here by hand.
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
CLEAR = None  # transparent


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


def png_ihdr(size):
    """8-bit RGBA, square."""
    return struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)


def png(ihdr, raw):
    return (b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", ihdr)
            + _chunk(b"IDAT", zlib.compress(raw, 9)) + _chunk(b"IEND", b""))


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


# --- smooth icons: 22 px and up, and the SVG ---------------------------------
#
# One drawing in design units (one unit is one pixel of the 32 px image, so the
# picture matches it) goes to two back ends: a rasteriser that draws each size
# anti-aliased at that size, and an SVG writer. The drawing asks its grid for
# every coordinate, so that at each bitmap size the straight lines and edges
# fall on whole pixels and stay sharp instead of blurring over two.

UNITS = 32
SMOOTH_SIZES = (22, 24, 48, 64, 128, 256)

SHADOW = (0, 0, 0, 0.3)
EDGE = (0, 0, 0, 1.0)
PAPER = (255, 255, 255, 1.0)
GRID_MAJOR = (150, 190, 230, 1.0)
GRID_MINOR = (210, 228, 246, 1.0)
MARK = (128, 128, 128, 1.0)
AXIS = (0, 0, 0, 1.0)
CURVE = (225, 0, 0, 1.0)
CURVE_SHADE = (128, 0, 0, 1.0)
POINT = (0, 40, 235, 1.0)


class PixelGrid:
    """Design units to the pixels of one bitmap size, with hinting."""

    def __init__(self, size):
        self.k = size / UNITS
        self.detail = self.k  # pixels per unit: how much fine detail fits

    def edge(self, v):
        return round(v * self.k)

    def width(self, units):
        """Width of a straight line: whole pixels, at least one."""
        return max(1, round(units * self.k))

    def centre(self, v, w):
        """Centre of a straight line w pixels wide, so its edges are on pixels."""
        p = v * self.k
        return math.floor(p) + 0.5 if w % 2 else float(round(p))

    def free(self, v):
        return v * self.k

    def length(self, units, least):
        """Width or radius of a smooth shape; `least` pixels keeps it visible."""
        return max(least, units * self.k)


class UnitGrid:
    """The SVG's grid: design units as they are, with the detail of 256 px."""

    detail = 256 / UNITS

    def edge(self, v):
        return v

    def width(self, units):
        return units

    def centre(self, v, w):
        return v

    def free(self, v):
        return v

    def length(self, units, least):
        return units


def curve_y(x):
    """The decay curve of the 32 px image, one half-life every 6 units."""
    return 25.5 - 19 * 2.0 ** (-(x - 7.5) / 6)


def draw_smooth(g, out):
    """Draw the icon on `out` (Raster or Svg) through grid `g`."""
    # Sheet: shadow to the lower right, dark edge, white paper.
    s0, s1 = g.edge(1), g.edge(30)
    off = max(1, g.edge(1) - g.edge(0))
    out.rect(s0 + off, s0 + off, s1 + off, s1 + off, SHADOW)
    out.rect(s0, s0, s1, s1, EDGE)
    b = g.width(0.75)
    out.rect(s0 + b, s0 + b, s1 - b, s1 - b, PAPER)
    inner0, inner1 = s0 + b, s1 - b

    # Graph paper, ruled from the axes: major lines every 4 units (below
    # 32 px, faint ones every 8), minor ones every unit once a unit is 4
    # pixels or more.
    def rule(step, units, colour):
        w = g.width(units)
        for i in range(-UNITS, UNITS + 1):
            for v, vertical in ((5.5 + step * i, True), (25.5 - step * i, False)):
                if i == 0 or not 2 < v < 29:
                    continue
                c = g.centre(v, w)
                if vertical:
                    out.rect(c - w / 2, inner0, c + w / 2, inner1, colour)
                else:
                    out.rect(inner0, c - w / 2, inner1, c + w / 2, colour)

    if g.detail >= 4:
        rule(1, 0.125, GRID_MINOR)
    if 4 * g.detail >= 4:
        rule(4, 0.25, GRID_MAJOR)
    else:
        rule(8, 0.25, GRID_MINOR)

    # Axes: intensity upwards from the origin (5.5, 25.5), time to the right.
    aw = g.width(0.75)
    ax, ay = g.centre(5.5, aw), g.centre(25.5, aw)
    top, right = g.free(5.5), g.free(25.5)
    out.rect(ax - aw / 2, top, ax + aw / 2, ay + aw / 2, AXIS)
    out.rect(ax - aw / 2, ay - aw / 2, right, ay + aw / 2, AXIS)
    head, half = g.length(2.5, 2), g.length(1.5, 1.5)
    out.polygon([(ax, top - head), (ax - half, top), (ax + half, top)], AXIS)
    out.polygon([(right + head, ay), (right, ay - half), (right, ay + half)], AXIS)

    # Half-life marks: dotted from the axes to the curve at one half-life,
    # with ticks on the axes beyond them.
    mw = g.width(0.5)
    mx, my = g.centre(13.5, mw), g.centre(curve_y(13.5), mw)
    dash, gap = g.length(1.0, 1), g.length(0.75, 1)
    x = ax + aw / 2 + gap
    while x + dash <= mx:
        out.rect(x, my - mw / 2, x + dash, my + mw / 2, MARK)
        x += dash + gap
    y = ay - aw / 2 - gap
    while y - dash >= my:
        out.rect(mx - mw / 2, y - dash, mx + mw / 2, y, MARK)
        y -= dash + gap
    tick = g.length(1.5, 1.5)
    out.rect(mx - aw / 2, ay, mx + aw / 2, ay + aw / 2 + tick, AXIS)
    out.rect(ax - aw / 2 - tick, my - aw / 2, ax, my + aw / 2, AXIS)

    # The decay curve, with a darker line under it for weight where there is
    # room for one: below 48 px it would only thicken the line.
    cw = g.length(1.25, 1.1)
    steps = 80
    xs = [7.5 + (26.5 - 7.5) * i / steps for i in range(steps + 1)]
    if g.detail >= 1.5:
        shade = g.length(0.45, 0.6)
        out.polyline([(g.free(x), g.free(curve_y(x)) + shade) for x in xs], cw, CURVE_SHADE)
    out.polyline([(g.free(x), g.free(curve_y(x))) for x in xs], cw, CURVE)

    # Measured points, off the curve as in the 32 px image; centred on pixel
    # corners, so that a small one is a crisp 2 x 2 block, not a smudge.
    r = g.length(1.2, 1.1)
    for x, y in ((11, 9), (16, 22), (20, 18), (25, 20)):
        out.disc(g.centre(x, 2), g.centre(y, 2), r, POINT)


class Raster:
    """RGBA image with coverage-based anti-aliasing (premultiplied floats).

    Written here, not taken from a library, because the script must run on
    the standard library alone.
    """

    def __init__(self, size):
        self.size = size
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(size * size)]

    def _blend(self, x, y, colour, cover):
        if cover <= 0 or not (0 <= x < self.size and 0 <= y < self.size):
            return
        r, g, b, a = colour
        a *= min(cover, 1.0)
        p = self.px[y * self.size + x]
        keep = 1.0 - a
        p[0] = r / 255 * a + p[0] * keep
        p[1] = g / 255 * a + p[1] * keep
        p[2] = b / 255 * a + p[2] * keep
        p[3] = a + p[3] * keep

    def _span(self, lo, hi):
        return range(max(0, math.floor(lo)), min(self.size, math.ceil(hi)))

    def rect(self, x0, y0, x1, y1, colour):
        # Exact area of each pixel inside the rectangle.
        for y in self._span(y0, y1):
            cy = min(y1, y + 1) - max(y0, y)
            for x in self._span(x0, x1):
                self._blend(x, y, colour, cy * (min(x1, x + 1) - max(x0, x)))

    def polygon(self, pts, colour, n=8):
        # Convex polygons only (the arrow heads): n x n samples per pixel.
        def inside(px, py):
            sign = 0
            for (ax, ay), (bx, by) in zip(pts, pts[1:] + pts[:1]):
                c = (bx - ax) * (py - ay) - (by - ay) * (px - ax)
                if c != 0:
                    if sign and (c > 0) != (sign > 0):
                        return False
                    sign = c
            return True

        xs, ys = [p[0] for p in pts], [p[1] for p in pts]
        for y in self._span(min(ys), max(ys)):
            for x in self._span(min(xs), max(xs)):
                hits = sum(inside(x + (i + 0.5) / n, y + (j + 0.5) / n)
                           for i in range(n) for j in range(n))
                self._blend(x, y, colour, hits / (n * n))

    def polyline(self, pts, width, colour):
        # Coverage from the distance of each pixel centre to the line, taken
        # over the whole line at once so that the segments do not overlap.
        half = width / 2
        cover = {}
        for (ax, ay), (bx, by) in zip(pts, pts[1:]):
            dx, dy = bx - ax, by - ay
            ll = dx * dx + dy * dy
            for y in self._span(min(ay, by) - half - 1, max(ay, by) + half + 1):
                for x in self._span(min(ax, bx) - half - 1, max(ax, bx) + half + 1):
                    px, py = x + 0.5, y + 0.5
                    t = 0.0 if ll == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / ll))
                    d = math.hypot(px - ax - t * dx, py - ay - t * dy)
                    c = half + 0.5 - d
                    if c > cover.get((x, y), 0.0):
                        cover[(x, y)] = c
        for (x, y), c in cover.items():
            self._blend(x, y, colour, c)

    def disc(self, cx, cy, r, colour):
        for y in self._span(cy - r - 1, cy + r + 1):
            for x in self._span(cx - r - 1, cx + r + 1):
                self._blend(x, y, colour, r + 0.5 - math.hypot(x + 0.5 - cx, y + 0.5 - cy))

    def scanlines(self):
        """Filter-0 scanlines of the straight-alpha RGBA image."""
        raw = bytearray()
        for y in range(self.size):
            raw.append(0)
            for r, g, b, a in self.px[y * self.size:(y + 1) * self.size]:
                if a <= 0:
                    raw += bytes(4)
                else:
                    raw += bytes((round(r / a * 255), round(g / a * 255),
                                  round(b / a * 255), round(a * 255)))
        return bytes(raw)


def _num(v):
    return f"{v:.3f}".rstrip("0").rstrip(".")


def _fill(colour):
    r, g, b, a = colour
    text = f'fill="#{r:02x}{g:02x}{b:02x}"'
    return text + (f' fill-opacity="{_num(a)}"' if a < 1 else "")


class Svg:
    """The same drawing as SVG elements in design units."""

    def __init__(self):
        self.parts = []

    def rect(self, x0, y0, x1, y1, colour):
        self.parts.append(f'<rect x="{_num(x0)}" y="{_num(y0)}" width="{_num(x1 - x0)}" '
                          f'height="{_num(y1 - y0)}" {_fill(colour)}/>')

    def polygon(self, pts, colour):
        points = " ".join(f"{_num(x)},{_num(y)}" for x, y in pts)
        self.parts.append(f'<polygon points="{points}" {_fill(colour)}/>')

    def polyline(self, pts, width, colour):
        points = " ".join(f"{_num(x)},{_num(y)}" for x, y in pts)
        stroke = _fill(colour).replace("fill", "stroke")
        self.parts.append(f'<polyline points="{points}" fill="none" {stroke} '
                          f'stroke-width="{_num(width)}" stroke-linecap="round" '
                          f'stroke-linejoin="round"/>')

    def disc(self, cx, cy, r, colour):
        self.parts.append(f'<circle cx="{_num(cx)}" cy="{_num(cy)}" r="{_num(r)}" {_fill(colour)}/>')

    def text(self):
        return ('<?xml version="1.0" encoding="UTF-8"?>\n'
                f'<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" '
                f'viewBox="0 0 {UNITS} {UNITS}">\n'
                '<title>decayfit</title>\n'
                + "".join(f"{p}\n" for p in self.parts) + "</svg>\n")


def smooth_png(size):
    out = Raster(size)
    draw_smooth(PixelGrid(size), out)
    return out


def smooth_svg():
    out = Svg()
    draw_smooth(UnitGrid(), out)
    return out.text().encode("utf-8")


# --- files -----------------------------------------------------------------

class PngImage:
    """A PNG to write, kept as pixels for the comparison.

    `slack` is how far a channel may be off in --check: the smooth images go
    through pow() and rounding, and another libm may round a last bit the
    other way.
    """

    def __init__(self, size, raw, slack=0):
        self.ihdr, self.raw, self.slack = png_ihdr(size), raw, slack

    def data(self):
        return png(self.ihdr, self.raw)

    def matches(self, data):
        try:
            ihdr, raw = png_decode(data)
        except (ValueError, zlib.error, struct.error):
            return False
        if ihdr != self.ihdr or len(raw) != len(self.raw):
            return False
        return raw == self.raw or all(abs(a - b) <= self.slack for a, b in zip(raw, self.raw))


def build():
    big, small = draw32(), draw16()
    files = {
        "icons/32x32/decayfit.png": PngImage(32, png_raw(big)),
        "icons/16x16/decayfit.png": PngImage(16, png_raw(small)),
    }
    for size in SMOOTH_SIZES:
        files[f"icons/{size}x{size}/decayfit.png"] = PngImage(size, smooth_png(size).scanlines(), slack=1)
    files["icons/scalable/decayfit.svg"] = smooth_svg()
    return files


def check(folder, files):
    stale = []
    for name, value in files.items():
        try:
            data = (folder / name).read_bytes()
        except OSError:
            stale.append(name)
            continue
        # PNGs are compared as pixels, not compressed bytes: another zlib may
        # pack the same image differently.
        same = data == value if isinstance(value, bytes) else value.matches(data)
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
        path.write_bytes(value if isinstance(value, bytes) else value.data())
        print(f"wrote {path}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
