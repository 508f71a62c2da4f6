"""Pictures as pixels: screenshots and the window's artwork, each decoded the one way into RGB (and, where
the file has one, its alpha), with the few questions the checks ask of them."""

import functools
import os
import re
import subprocess

CONVERT = "/usr/bin/convert"  # the real ImageMagick: a `convert` earlier on PATH may be a stand-in
CYAN = (0, 255, 255)          # the key colour, never to be seen on screen
# The window's picture as the program has it compiled in.
ARTWORK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "resources", "waktoria.png")


def hex_colour(colour):
    """(r, g, b) as the desktops' settings write a colour: '#rrggbb'."""
    return "#%02x%02x%02x" % tuple(colour)


class Image:
    """An RGB picture, 8 bits a channel, rows top to bottom; `alpha` one byte a pixel, 255 where the
    file has no alpha of its own."""

    def __init__(self, width, height, rgb, alpha=None):
        self.width, self.height, self.rgb = width, height, rgb
        self.alpha = alpha if alpha is not None else b"\xff" * (width * height)

    @classmethod
    def load(cls, path):
        pam = subprocess.run([CONVERT, path, "-depth", "8", "-type", "TrueColorAlpha", "pam:-"], check=True,
                             capture_output=True, timeout=60).stdout
        header = re.match(rb"P7\nWIDTH (\d+)\nHEIGHT (\d+)\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", pam)
        if header is None:
            raise RuntimeError(f"{path}: not decoded as an 8-bit RGBA PAM")
        width, height = int(header.group(1)), int(header.group(2))
        rgb = bytearray(pam[header.end():])
        if len(rgb) != width * height * 4:
            raise RuntimeError(f"{path}: {len(rgb)} bytes of pixels for {width}x{height}")
        alpha = bytes(rgb[3::4])
        del rgb[3::4]
        return cls(width, height, bytes(rgb), alpha)

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.rgb[i:i + 3])

    def opaque_pixel(self, x, y):
        """(r, g, b) of an opaque pixel, None where the picture is see-through (transparent or the key)."""
        colour = self.pixel(x, y)
        return None if self.alpha[y * self.width + x] == 0 or colour == CYAN else colour

    def count(self, colour, rect=None):
        """Pixels of exactly this colour inside rect = (x, y, w, h), clipped to the picture."""
        x0, y0, w, h = rect if rect else (0, 0, self.width, self.height)
        x1, y1 = min(self.width, x0 + w), min(self.height, y0 + h)
        x0, y0 = max(0, x0), max(0, y0)
        needle = bytes(colour)
        total = 0
        for y in range(y0, y1):
            row = self.rgb[3 * (y * self.width + x0):3 * (y * self.width + x1)]
            total += sum(1 for i in range(0, len(row), 3) if row[i:i + 3] == needle)
        return total

    def mask(self, colour, rect):
        """For each row of rect = (x, y, w, h), top to bottom: whether each pixel is exactly this colour."""
        x0, y0, w, h = rect
        needle = bytes(colour)
        rows = (self.rgb[3 * (y * self.width + x0):3 * (y * self.width + x0 + w)] for y in range(y0, y0 + h))
        return [[row[i:i + 3] == needle for i in range(0, len(row), 3)] for row in rows]

    def find(self, colour):
        """The first pixel of exactly this colour as (x, y), or None."""
        needle = bytes(colour)
        start = 0
        while True:
            i = self.rgb.find(needle, start)
            if i < 0:
                return None
            if i % 3 == 0:
                return ((i // 3) % self.width, (i // 3) // self.width)
            start = i + 1

    # Where red is low and green and blue are both high and well above it: at or near the key colour.
    # The margin over red keeps out the smoothed corner of a blue frame over white (the focus frame's
    # at 168 DPI is (99, 152, 185)), which is no blend with the key colour.
    _NEAR_CYAN = re.compile(rb"(?=[\x00-\x63][\x97-\xff][\x97-\xff])")

    def near_cyan(self, rect=None):
        """Pixels at or near the key colour, as (x, y), inside rect (x, y, w, h) or anywhere."""
        found = []
        for m in self._NEAR_CYAN.finditer(self.rgb):
            i = m.start()
            if i % 3:
                continue
            r, g, b = self.rgb[i:i + 3]
            x, y = (i // 3) % self.width, (i // 3) // self.width
            inside = rect is None or (rect[0] <= x < rect[0] + rect[2] and rect[1] <= y < rect[1] + rect[3])
            if abs(g - b) < 0x40 and min(g, b) - r >= 0x50 and inside:
                found.append((x, y))
        return found


@functools.cache
def artwork():
    """The window's picture (ARTWORK), read once."""
    return Image.load(ARTWORK)
