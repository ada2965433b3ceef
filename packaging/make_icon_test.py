#!/usr/bin/env python3
"""Tests of make_icon.py: --check must catch a changed icon file, and the
smooth sizes must keep their straight lines on whole pixels."""

import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import make_icon  # noqa: E402

# Drawn once: every test compares against the same images.
BUILT = make_icon.build()


def rewrite_png(path, change):
    """Decode the PNG at `path`, let change(bytearray of scanlines) edit it,
    and write it back re-encoded."""
    ihdr, raw = make_icon.png_decode(path.read_bytes())
    raw = bytearray(raw)
    change(raw)
    path.write_bytes(make_icon.png(ihdr, bytes(raw)))


def channel_offset(size, x, y, channel):
    """Index of one channel of pixel (x, y) in filter-0 RGBA scanlines."""
    return y * (1 + 4 * size) + 1 + 4 * x + channel


class CheckTest(unittest.TestCase):
    """--check on a fresh copy of the files, then on copies with one edit."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = Path(self.tmp.name)
        for name, value in BUILT.items():
            path = self.dir / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_bytes(value if isinstance(value, bytes) else value.data())

    def tearDown(self):
        self.tmp.cleanup()

    def stale(self):
        return make_icon.check(self.dir, BUILT)

    def test_fresh_files_pass(self):
        self.assertEqual(self.stale(), [])

    def test_one_channel_changed_is_caught(self):
        # Pixel art is compared exactly; the smooth images allow one level of
        # rounding, no more. The pixel is an opaque one near the middle.
        cases = [
            ("pixel art off by one", "icons/32x32/decayfit.png", 32, 1, True),
            ("smooth off by two", "icons/48x48/decayfit.png", 48, 2, True),
            ("smooth off by one", "icons/48x48/decayfit.png", 48, 1, False),
        ]
        for name, rel, size, delta, caught in cases:
            with self.subTest(name):
                path = self.dir / rel
                original = path.read_bytes()
                at = channel_offset(size, size // 2, size // 2, 1)

                def bump(raw):
                    raw[at] = raw[at] - delta if raw[at] >= delta else raw[at] + delta

                rewrite_png(path, bump)
                self.assertEqual(rel in self.stale(), caught)
                path.write_bytes(original)

    def test_other_edits_are_caught(self):
        cases = [
            ("svg edited", "icons/scalable/decayfit.svg",
             lambda p: p.write_text(p.read_text().replace("#ff", "#fe", 1))),
            ("png missing", "icons/256x256/decayfit.png", lambda p: p.unlink()),
            ("png of another size", "icons/64x64/decayfit.png",
             lambda p: p.write_bytes((self.dir / "icons/48x48/decayfit.png").read_bytes())),
            ("png corrupt", "icons/128x128/decayfit.png",
             lambda p: p.write_bytes(p.read_bytes()[:40])),
        ]
        for name, rel, edit in cases:
            with self.subTest(name):
                path = self.dir / rel
                original = path.read_bytes()
                edit(path)
                self.assertEqual(self.stale(), [rel])
                path.write_bytes(original)


class SharpnessTest(unittest.TestCase):
    """A straight line that straddles two pixels turns into two gray ones.

    Along a row and a column through the plot (away from the arrow heads,
    whose slanted edges are rightly smooth), every opaque neutral pixel must
    be one of the drawing's own colours: black, the marks' gray or white.
    The curve, the points and the grid are coloured, so their smooth edges
    never look neutral.
    """

    def pixels(self, size):
        raw = make_icon.smooth_png(size).scanlines()
        stride = 1 + 4 * size
        return lambda x, y: tuple(raw[y * stride + 1 + 4 * x:y * stride + 5 + 4 * x])

    def test_lines_on_whole_pixels(self):
        for size in make_icon.SMOOTH_SIZES:
            with self.subTest(size=size):
                px = self.pixels(size)
                mid = int(20.5 * size / make_icon.UNITS)
                line = [px(x, mid) for x in range(size)] + [px(mid, y) for y in range(size)]
                neutral = {p[:3] for p in line if p[3] == 255 and p[0] == p[1] == p[2]}
                self.assertLessEqual(neutral, {(0,) * 3, (128,) * 3, (255,) * 3})
                # The row crosses the vertical axis and the sheet's edges.
                self.assertIn((0, 0, 0), neutral)


if __name__ == "__main__":
    unittest.main()
