#!/usr/bin/python3
"""Draws Waktoria's window picture and icons using only the Python standard library."""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# The window cuts out every pixel drawn in exactly this colour, so no palette
# entry may ever hold it.
WINDOW_KEY = (0, 255, 255)
# Palette colour stored under the GIF's transparent index; anything but cyan.
GIF_HOLE = (255, 0, 255)

# Warm café palette.
ESPRESSO = (48, 27, 14)
ROAST = (92, 52, 24)
COFFEE = (138, 78, 36)
CARAMEL = (200, 124, 52)
AMBER = (236, 166, 70)
HONEY = (250, 204, 112)
LATTE_TOP = (255, 249, 236)
LATTE_BOTTOM = (247, 230, 200)
CREAM = (255, 241, 210)
BRASS_LIGHT = (255, 226, 140)
BRASS = (218, 160, 62)
BRASS_DARK = (150, 96, 34)
BERRY = (196, 44, 36)


# ----------------------------------------------------------------------------
# Colour helpers


def mix(a, b, t):
    """Blends colour a towards b by t (0..1)."""
    t = 0.0 if t < 0.0 else 1.0 if t > 1.0 else t
    return (a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t)


def vertical(top, bottom, y0, y1):
    """Colour function for a top-to-bottom gradient between rows y0 and y1."""
    span = float(y1 - y0)
    return lambda x, y: mix(top, bottom, (y - y0) / span)


def clamp(v, lo, hi):
    return lo if v < lo else hi if v > hi else v


# ----------------------------------------------------------------------------
# Signed distance shapes: negative inside, positive outside, in pixels.
# Working with distances gives smooth edges inside the picture while the
# outline against transparency can still be cut hard.


def sd_box(px, py, x0, y0, x1, y1, r=0.0):
    cx, cy = (x0 + x1) * 0.5, (y0 + y1) * 0.5
    qx = abs(px - cx) - (x1 - x0) * 0.5 + r
    qy = abs(py - cy) - (y1 - y0) * 0.5 + r
    if qx <= 0.0 and qy <= 0.0:
        return (qx if qx > qy else qy) - r
    return math.hypot(max(qx, 0.0), max(qy, 0.0)) - r


def sd_box4(px, py, x0, y0, x1, y1, r_top, r_bottom):
    """Rounded box whose top and bottom corners have different radii."""
    return sd_box(px, py, x0, y0, x1, y1, r_top if py < (y0 + y1) * 0.5 else r_bottom)


def sd_circle(px, py, cx, cy, r):
    return math.hypot(px - cx, py - cy) - r


def sd_ellipse(px, py, cx, cy, rx, ry):
    dx, dy = px - cx, py - cy
    k0 = math.hypot(dx / rx, dy / ry)
    k1 = math.hypot(dx / (rx * rx), dy / (ry * ry))
    if k1 == 0.0:
        return -min(rx, ry)
    return k0 * (k0 - 1.0) / k1


def dist_segment(px, py, ax, ay, bx, by):
    ex, ey = bx - ax, by - ay
    wx, wy = px - ax, py - ay
    ee = ex * ex + ey * ey
    t = 0.0 if ee == 0.0 else clamp((wx * ex + wy * ey) / ee, 0.0, 1.0)
    return math.hypot(wx - ex * t, wy - ey * t)


def sd_stroke(px, py, points, width):
    """A polyline drawn with round caps."""
    best = 1e9
    for i in range(len(points) - 1):
        (ax, ay), (bx, by) = points[i], points[i + 1]
        d = dist_segment(px, py, ax, ay, bx, by)
        if d < best:
            best = d
    return best - width * 0.5


def sd_polygon(px, py, pts):
    """Exact distance to a closed polygon (any simple shape)."""
    n = len(pts)
    d = (px - pts[0][0]) ** 2 + (py - pts[0][1]) ** 2
    sign = 1.0
    j = n - 1
    for i in range(n):
        vix, viy = pts[i]
        vjx, vjy = pts[j]
        ex, ey = vjx - vix, vjy - viy
        wx, wy = px - vix, py - viy
        ee = ex * ex + ey * ey
        t = clamp((wx * ex + wy * ey) / ee, 0.0, 1.0) if ee else 0.0
        bx, by = wx - ex * t, wy - ey * t
        d = min(d, bx * bx + by * by)
        c1, c2, c3 = py >= viy, py < vjy, ex * wy > ey * wx
        if (c1 and c2 and c3) or not (c1 or c2 or c3):
            sign = -sign
        j = i
    return sign * math.sqrt(d)


def arc(cx, cy, rx, ry, a0, a1, steps=24):
    """Points along an elliptic arc; angles in degrees, 0 = right, 90 = down."""
    out = []
    for i in range(steps + 1):
        a = math.radians(a0 + (a1 - a0) * i / steps)
        out.append((cx + rx * math.cos(a), cy + ry * math.sin(a)))
    return out


def shrink(rect, by):
    return (rect[0] + by, rect[1] + by, rect[2] - by, rect[3] - by)


def solid_of(rect, r):
    """A rectangle wholly inside a rounded box with corner radius r."""
    return (rect[0] + r, rect[1] + 1, rect[2] - r, rect[3] - 1)


# ----------------------------------------------------------------------------
# Raster with straight (non-premultiplied) alpha.


class Raster:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.rgb = [(0.0, 0.0, 0.0)] * (w * h)
        self.alpha = [0.0] * (w * h)

    def paint(self, sdf, colour, bbox, opacity=1.0, solid=None, hole=None):
        """Composites a shape over the raster.

        sdf(x, y) gives the distance at a pixel centre; colour is an RGB tuple
        or a function (x, y) -> RGB; bbox (x0, y0, x1, y1) bounds the shape.
        solid, if given, is a rectangle known to lie wholly inside the shape,
        where the distance need not be worked out (large plates draw faster);
        hole likewise is a rectangle known to lie wholly outside it.
        """
        sx0, sy0, sx1, sy1 = solid if solid else (0, 0, -1, -1)
        hx0, hy0, hx1, hy1 = hole if hole else (0, 0, -1, -1)
        x0 = max(0, int(math.floor(bbox[0])) - 1)
        y0 = max(0, int(math.floor(bbox[1])) - 1)
        x1 = min(self.w, int(math.ceil(bbox[2])) + 2)
        y1 = min(self.h, int(math.ceil(bbox[3])) + 2)
        flat = not callable(colour)
        rgb, alpha, w = self.rgb, self.alpha, self.w
        for y in range(y0, y1):
            cy = y + 0.5
            row = y * w
            for x in range(x0, x1):
                cx = x + 0.5
                if sx0 <= x and x + 1 <= sx1 and sy0 <= y and y + 1 <= sy1:
                    a = opacity
                elif hx0 <= x and x + 1 <= hx1 and hy0 <= y and y + 1 <= hy1:
                    continue
                else:
                    d = sdf(cx, cy)
                    if d >= 0.5:
                        continue
                    a = (0.5 - d if d > -0.5 else 1.0) * opacity
                src = colour if flat else colour(cx, cy)
                i = row + x
                if a >= 1.0:
                    rgb[i] = src
                    alpha[i] = 1.0
                    continue
                da = alpha[i]
                out_a = a + da * (1.0 - a)
                if out_a <= 0.0:
                    continue
                k = da * (1.0 - a) / out_a
                s = a / out_a
                d_rgb = rgb[i]
                rgb[i] = (
                    src[0] * s + d_rgb[0] * k,
                    src[1] * s + d_rgb[1] * k,
                    src[2] * s + d_rgb[2] * k,
                )
                alpha[i] = out_a

    def outlined(self, sdf, fill, edge, width, bbox, solid=None):
        """Paints a shape with an edge of the given width inside its outline."""
        if solid:
            # Only the band near the outline needs the edge colour; the fill
            # covers the rest.
            solid = shrink(solid, width)
            ring = lambda x, y: max(sdf(x, y), -(sdf(x, y) + width + 1.0))
            self.paint(ring, edge, bbox, hole=shrink(solid, 2.0))
        else:
            self.paint(sdf, edge, bbox)
        self.paint(lambda x, y: sdf(x, y) + width, fill, bbox, solid=solid)

    def pixel(self, x, y):
        i = y * self.w + x
        r, g, b = self.rgb[i]
        return (int(round(r)), int(round(g)), int(round(b))), self.alpha[i]


# ----------------------------------------------------------------------------
# Colour reduction


def median_cut(histogram, count):
    """Reduces a {colour: pixels} histogram to at most `count` colours.

    Returns (palette, mapping colour -> palette index). Deterministic: boxes
    and their contents are always handled in sorted order.
    """
    boxes = [sorted(histogram)]

    def score(box):
        if len(box) < 2:
            return -1
        spread = max(max(c[k] for c in box) - min(c[k] for c in box) for k in range(3))
        pixels = sum(histogram[c] for c in box)
        return spread * math.sqrt(pixels)

    scores = [score(boxes[0])]
    while len(boxes) < count:
        best = max(range(len(boxes)), key=lambda i: (scores[i], -i))
        if scores[best] <= 0:
            break
        box = boxes[best]
        spreads = [max(c[k] for c in box) - min(c[k] for c in box) for k in range(3)]
        axis = spreads.index(max(spreads))
        box.sort(key=lambda c: (c[axis], c))
        total = sum(histogram[c] for c in box)
        run, cut = 0, 1
        for i, c in enumerate(box):
            run += histogram[c]
            if run * 2 >= total:
                cut = clamp(i + 1, 1, len(box) - 1)
                break
        boxes[best:best + 1] = [box[:cut], box[cut:]]
        scores[best:best + 1] = [score(box[:cut]), score(box[cut:])]

    palette, mapping = [], {}
    for box in boxes:
        pixels = sum(histogram[c] for c in box)
        avg = tuple(int(round(sum(c[k] * histogram[c] for c in box) / pixels)) for k in range(3))
        while avg in palette:  # keep entries distinct
            avg = (avg[0], avg[1], avg[2] - 1 if avg[2] > 0 else avg[2] + 1)
        for c in box:
            mapping[c] = len(palette)
        palette.append(avg)
    return palette, mapping


def nearest(colour, palette, allowed=None):
    return min(allowed if allowed is not None else range(len(palette)),
               key=lambda i: sum((colour[k] - palette[i][k]) ** 2 for k in range(3)))


# ----------------------------------------------------------------------------
# GIF writer


def lzw_encode(indices, min_code_size=8):
    """GIF-flavoured LZW: variable code width from min_code_size + 1 up to 12 bits."""
    clear = 1 << min_code_size
    end = clear + 1
    out = bytearray()
    state = {"acc": 0, "bits": 0, "size": min_code_size + 1, "next": end + 1}

    def emit(code):
        state["acc"] |= code << state["bits"]
        state["bits"] += state["size"]
        while state["bits"] >= 8:
            out.append(state["acc"] & 0xFF)
            state["acc"] >>= 8
            state["bits"] -= 8
        # Widen once the next code to be assigned no longer fits; the decoder
        # widens at the same point because it assigns codes one step later.
        if state["next"] >= (1 << state["size"]) and state["size"] < 12:
            state["size"] += 1

    table = {}
    emit(clear)
    prefix = indices[0]
    for value in indices[1:]:
        key = (prefix << 8) | value
        code = table.get(key)
        if code is not None:
            prefix = code
            continue
        emit(prefix)
        if state["next"] >= 4095:
            # The table is full: start over rather than emit stale codes.
            emit(clear)
            table.clear()
            state["next"] = end + 1
            state["size"] = min_code_size + 1
        else:
            table[key] = state["next"]
            state["next"] += 1
        prefix = value
    emit(prefix)
    emit(end)
    if state["bits"]:
        out.append(state["acc"] & 0xFF)
    return bytes(out)


def gif_bytes(width, height, palette, indices, transparent):
    assert len(palette) == 256 and len(indices) == width * height
    out = bytearray(b"GIF89a")
    # Global colour table present, 8 bits colour resolution, 256 entries.
    out += struct.pack("<HHBBB", width, height, 0xF7, transparent, 0)
    for r, g, b in palette:
        out += bytes((r, g, b))
    # Graphic control extension: no disposal, transparent index in use.
    out += b"\x21\xF9\x04" + struct.pack("<BHB", 0x01, 0, transparent) + b"\x00"
    out += b"\x2C" + struct.pack("<HHHHB", 0, 0, width, height, 0)
    out.append(8)
    data = lzw_encode(indices, 8)
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        out.append(len(chunk))
        out += chunk
    out += b"\x00\x3B"
    return bytes(out)


# ----------------------------------------------------------------------------
# ICO writer (BMP DIBs with an AND mask, as Windows and Qt both expect)


def and_mask(width, height, opaque):
    """1-bit mask rows bottom-up, each padded to 4 bytes; 1 = see-through."""
    stride = ((width + 31) // 32) * 4
    out = bytearray()
    for y in range(height - 1, -1, -1):
        row = bytearray(stride)
        for x in range(width):
            if not opaque[y * width + x]:
                row[x >> 3] |= 0x80 >> (x & 7)
        out += row
    return bytes(out)


def dib_header(width, height, bpp, image_bytes):
    # Height is doubled because the colour bitmap and the mask are stacked.
    return struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, bpp, 0, image_bytes, 0, 0, 0, 0)


def palettised_dib(width, height, bpp, palette, indices, opaque):
    colours = 1 << bpp
    assert len(palette) <= colours
    pal = bytearray()
    for r, g, b in list(palette) + [(0, 0, 0)] * (colours - len(palette)):
        pal += bytes((b, g, r, 0))
    stride = ((width * bpp + 31) // 32) * 4
    bits = bytearray()
    for y in range(height - 1, -1, -1):
        row = bytearray(stride)
        for x in range(width):
            v = indices[y * width + x]
            if bpp == 8:
                row[x] = v
            else:  # 4 bits, high nibble first
                row[x >> 1] |= v << (4 if x % 2 == 0 else 0)
        bits += row
    mask = and_mask(width, height, opaque)
    return dib_header(width, height, bpp, len(bits) + len(mask)) + bytes(pal) + bytes(bits) + mask


def bgra_dib(width, height, pixels):
    """pixels: list of (r, g, b, a) with 0..255 values."""
    bits = bytearray()
    for y in range(height - 1, -1, -1):
        for x in range(width):
            r, g, b, a = pixels[y * width + x]
            bits += bytes((b, g, r, a))
    mask = and_mask(width, height, [p[3] > 0 for p in pixels])
    return dib_header(width, height, 32, len(bits) + len(mask)) + bytes(bits) + mask


def png_bytes(width, height, pixels):
    """pixels: list of (r, g, b, a) with 0..255 values; an 8-bit RGBA PNG, the same bytes every run."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = bytearray()
    for y in range(height):
        raw.append(0)  # no filter
        for r, g, b, a in pixels[y * width:(y + 1) * width]:
            raw += bytes((r, g, b, a))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + chunk(b"IEND", b""))


def ico_bytes(images):
    """images: list of (width, height, colour_count, bpp, dib)."""
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for w, h, colours, bpp, dib in images:
        out += struct.pack("<BBBBHHII", w % 256, h % 256, colours % 256, 0, 1, bpp, len(dib), offset)
        offset += len(dib)
    for image in images:
        out += image[4]
    return bytes(out)


# ----------------------------------------------------------------------------
# Lettering for the small title: strokes on a grid 6 units tall.

GLYPHS = {
    "W": (5.0, [[(0, 0), (1.25, 6), (2.5, 1.6), (3.75, 6), (5, 0)]]),
    "A": (4.2, [[(0, 6), (2.1, 0), (4.2, 6)], [(0.8, 4.0), (3.4, 4.0)]]),
    "K": (3.8, [[(0, 0), (0, 6)], [(3.8, 0), (0, 3.8)], [(1.3, 2.6), (3.8, 6)]]),
    "T": (4.2, [[(0, 0), (4.2, 0)], [(2.1, 0), (2.1, 6)]]),
    "O": (4.4, [arc(2.2, 3, 2.2, 3, 0, 360, 40)]),
    "R": (3.9, [[(0, 6), (0, 0), (2.1, 0)] + arc(2.1, 1.7, 1.7, 1.7, -90, 90, 14)
                + [(0, 3.4)], [(1.9, 3.4), (3.9, 6)]]),
    "I": (0.0, [[(0, 0), (0, 6)]]),
}


def text_strokes(text, x, y, unit, gap=1.6):
    """Returns (polylines, width) for text laid out from (x, y) top-left."""
    lines, pen = [], 0.0
    for ch in text:
        advance, strokes = GLYPHS[ch]
        for s in strokes:
            lines.append([(x + (pen + px) * unit, y + py * unit) for px, py in s])
        pen += advance + gap
    return lines, (pen - gap) * unit


def text_width(text, unit, gap=1.6):
    return text_strokes(text, 0, 0, unit, gap)[1]


def bbox_of(points, pad):
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return (min(xs) - pad, min(ys) - pad, max(xs) + pad, max(ys) + pad)


# ----------------------------------------------------------------------------
# Motifs shared by the picture and the icon


def draw_bell(img, bx, by, r, tilt, line, rim=True):
    """An alarm-clock bell: a brass dome on a rim, its base centred on (bx, by).

    tilt is in degrees from upright, positive leaning right. Small icons drop
    the rim and knob, which would only blur into the outline there.
    """
    t = math.radians(tilt)
    ux, uy = math.sin(t), -math.cos(t)  # towards the dome's top
    vx, vy = -uy, ux                    # along the rim

    def local(x, y):
        dx, dy = x - bx, y - by
        return dx * vx + dy * vy, dx * ux + dy * uy

    def dome(x, y):
        across, up = local(x, y)
        return max(math.hypot(across, up) - r, -up)

    def rim_sdf(x, y):
        across, up = local(x, y)
        return sd_box(across, up, -r - line * 1.5, -line * 1.8, r + line * 1.5, line * 0.6, line)

    kx, ky = bx + ux * (r + line * 0.6), by + uy * (r + line * 0.6)
    knob = lambda x, y: sd_circle(x, y, kx, ky, max(1.2, r * 0.2))
    reach = r + line * 3
    box = (bx - reach, by - reach, bx + reach, by + reach)
    hx, hy = bx + ux * r * 0.6 - vx * r * 0.35, by + uy * r * 0.6 - vy * r * 0.35
    shade = lambda x, y: mix(BRASS_LIGHT, BRASS_DARK, (math.hypot(x - hx, y - hy) - r * 0.1) / (r * 1.2))
    if rim:
        img.outlined(knob, BRASS_DARK, ESPRESSO, line, box)
    img.outlined(dome, shade, ESPRESSO, line, box)
    if rim:
        img.outlined(rim_sdf, vertical(BRASS, BRASS_DARK, by - line * 2, by + line), ESPRESSO,
                     line, box)


# ----------------------------------------------------------------------------
# The window picture

PICTURE_W, PICTURE_H = 381, 307
CX = 189.5  # the controls are laid out around this column

BODY = (5, 14, 375, 300)
PANEL = (16, 42, 364, 180)
DISPLAY = (10, 184, 370, 297)  # dark recess behind the black time frame


def body_sdf(x, y):
    return sd_box4(x, y, *BODY, 30, 10)


def draw_bells(img):
    # Each bell leans out from a top corner, its base on the corner's curve.
    corner_x, corner_y, reach, lean = BODY[0] + 30, BODY[1] + 30, 31, 30
    for side in (-1, 1):
        a = math.radians(lean)
        bx = CX + side * (CX - corner_x + reach * math.sin(a))
        draw_bell(img, bx, corner_y - reach * math.cos(a), 13, side * lean, 2.0)


def draw_top_knob(img):
    knob = lambda x, y: sd_box(x, y, CX - 20, 5, CX + 20, 22, 5)
    img.outlined(knob, vertical(BRASS_LIGHT, BRASS_DARK, 5, 16), ESPRESSO, 2.0,
                 (CX - 21, 4, CX + 21, 23))


def draw_feet(img):
    for cx in (CX - 128, CX + 128):
        foot = lambda x, y, cx=cx: sd_box(x, y, cx - 20, 290, cx + 20, 305, 5)
        img.outlined(foot, ROAST, ESPRESSO, 2.0, (cx - 21, 289, cx + 21, 306))


def draw_body(img):
    fill = vertical(AMBER, COFFEE, 14, 300)
    img.outlined(body_sdf, fill, ESPRESSO, 2.0, BODY, solid_of(BODY, 30))
    # A light rim just inside the edge gives the plate some thickness.
    rim = lambda x, y: abs(body_sdf(x, y) + 3.5) - 0.8
    img.paint(rim, lambda x, y: mix(fill(x, y), (255, 236, 190), 0.45), BODY, 0.9,
              hole=shrink(solid_of(BODY, 30), 6))


def draw_panel(img):
    panel = lambda x, y: sd_box(x, y, *PANEL, 14)
    shadow = lambda x, y: sd_box(x, y, PANEL[0] + 1, PANEL[1] + 2, PANEL[2] + 1, PANEL[3] + 2, 14)
    inside = solid_of(PANEL, 14)
    img.paint(shadow, ROAST, PANEL, 0.45, hole=inside)
    img.outlined(panel, vertical(LATTE_TOP, LATTE_BOTTOM, PANEL[1], PANEL[3]), COFFEE, 1.6, PANEL,
                 inside)
    # Faint inner shade along the top edge so the panel reads as recessed.
    inner = lambda x, y: max(panel(x, y) + 1.6, -(panel(x, y + 2.5) + 1.6))
    img.paint(inner, (214, 176, 128), PANEL, 0.35, hole=shrink(inside, 5))


def draw_display(img):
    recess = lambda x, y: sd_box(x, y, *DISPLAY, 9)
    lower = lambda x, y: sd_box(x, y, DISPLAY[0], DISPLAY[1] + 1.5, DISPLAY[2], DISPLAY[3] + 1.5, 9)
    inside = solid_of(DISPLAY, 9)
    img.paint(lower, (236, 180, 110), (DISPLAY[0], DISPLAY[1], DISPLAY[2], DISPLAY[3] + 2),
              hole=shrink(inside, 4))
    img.paint(recess, (26, 14, 7), DISPLAY, solid=inside)


def draw_title(img):
    unit, text = 2.55, "WAKTORIA"
    width = text_width(text, unit)
    x0, y0 = CX - width / 2, 20.5
    lines, _ = text_strokes(text, x0, y0, unit)
    pts = [p for line in lines for p in line]
    box = bbox_of(pts, 4)
    sdf = lambda x, y: min(sd_stroke(x, y, line, 2.9) for line in lines)
    img.paint(lambda x, y: sdf(x - 1.2, y - 1.4), ROAST, (box[0], box[1], box[2] + 2, box[3] + 2), 0.8)
    img.paint(sdf, CREAM, box)
    for side in (-1, 1):
        draw_bean(img, CX + side * (width / 2 + 20), 28.5, side * 28)


def draw_bean(img, cx, cy, tilt):
    a = math.radians(tilt)
    ca, sa = math.cos(a), math.sin(a)

    def local(x, y):
        dx, dy = x - cx, y - cy
        return dx * ca + dy * sa, -dx * sa + dy * ca

    bean = lambda x, y: sd_ellipse(*local(x, y), 0, 0, 8.5, 6)
    img.outlined(bean, lambda x, y: mix((150, 86, 40), ROAST, (local(x, y)[1] + 6) / 12),
                 ESPRESSO, 1.4, (cx - 10, cy - 10, cx + 10, cy + 10))
    crease = [(-6.5, 1.2), (-2.5, -1.2), (2.5, 1.2), (6.5, -1.2)]
    crease = [(cx + px * ca - py * sa, cy + px * sa + py * ca) for px, py in crease]
    img.paint(lambda x, y: sd_stroke(x, y, crease, 1.6), ESPRESSO, bbox_of(crease, 2))


def draw_cup(img):
    left, right, top, bottom = 30, 76, 130, 166
    mid = (left + right) / 2
    steam_colour = (196, 150, 108)
    fade = lambda x, y: mix(steam_colour, LATTE_TOP, (124 - y) / 34)
    for i, sx in enumerate((mid - 10, mid, mid + 10)):
        wave = [(sx + 2.6 * math.sin(t / 5.0 + i * 2.1), 123 - t)
                for t in range(0, 27 - (i % 2) * 6)]
        img.paint(lambda x, y, w=wave: sd_stroke(x, y, w, 2.4), fade, bbox_of(wave, 3))
    saucer = lambda x, y: sd_ellipse(x, y, mid + 1, bottom + 1, 34, 6)
    img.outlined(saucer, vertical((238, 206, 168), (186, 128, 80), bottom - 6, bottom + 7), ROAST,
                 1.4, (mid - 36, bottom - 8, mid + 38, bottom + 8))
    handle = lambda x, y: abs(sd_ellipse(x, y, right, 144, 10, 9)) - 3.6
    img.paint(handle, ESPRESSO, (right - 14, 132, right + 14, 156))
    img.paint(lambda x, y: handle(x, y) + 1.4, COFFEE, (right - 14, 132, right + 14, 156))
    cup = lambda x, y: sd_box4(x, y, left, top, right, bottom, 3, 15)
    cup_fill = lambda x, y: mix((214, 136, 66), (120, 62, 28), ((x - left) / (right - left)) ** 1.5)
    img.outlined(cup, cup_fill, ESPRESSO, 1.5, (left, top, right, bottom))
    shine = [(left + 7, top + 8), (left + 7, bottom - 12)]
    img.paint(lambda x, y: sd_stroke(x, y, shine, 3.0), (250, 206, 150), bbox_of(shine, 3), 0.8)
    coffee = lambda x, y: sd_ellipse(x, y, mid, top + 2.5, (right - left) / 2 - 2.5, 3.2)
    img.paint(coffee, (84, 44, 18), (left, top - 2, right, top + 7))
    heart = [(mid - 4, top + 20), (mid, top + 24.5), (mid + 4, top + 20)]
    for hx in (mid - 2.2, mid + 2.2):
        img.paint(lambda x, y, hx=hx: sd_circle(x, y, hx, top + 18.8, 2.6), (255, 228, 200),
                  (hx - 4, top + 15, hx + 4, top + 23))
    img.paint(lambda x, y: sd_polygon(x, y, heart) - 0.4, (255, 228, 200), bbox_of(heart, 2))


def draw_hourglass(img):
    cx, top, bottom = 2 * CX - 53, 116, 176
    frame = vertical((178, 108, 50), (110, 60, 26), top, bottom)
    for px in (cx - 22, cx + 22):
        post = lambda x, y, px=px: sd_box(x, y, px - 2.5, top + 3, px + 2.5, bottom - 3, 1.5)
        img.outlined(post, frame, ESPRESSO, 1.2, (px - 3, top, px + 3, bottom))
    half = 17.0
    neck_y = (top + bottom) / 2
    right_side = []
    for i in range(17):
        t = i / 16.0
        y = top + 6 + (neck_y - top - 6) * t
        right_side.append((cx + 2.2 + (half - 2.2) * math.cos(t * math.pi / 2) ** 0.8, y))
    right_side += [(x, 2 * neck_y - y) for x, y in reversed(right_side[:-1])]
    glass = right_side + [(2 * cx - x, y) for x, y in reversed(right_side)]
    glass_sdf = lambda x, y: sd_polygon(x, y, glass)
    img.outlined(glass_sdf, (255, 252, 242), (150, 98, 52), 1.3, bbox_of(glass, 2))
    inside = lambda x, y: glass_sdf(x, y) + 2.2
    sand = (236, 168, 62)
    upper = lambda x, y: max(inside(x, y), 136 - y, y - neck_y)
    img.paint(upper, sand, (cx - half, 130, cx + half, neck_y))
    pile = lambda x, y: max(inside(x, y), sd_ellipse(x, y, cx, bottom - 6, 15, 9))
    img.paint(pile, sand, (cx - half, bottom - 18, cx + half, bottom - 4))
    stream = [(cx, neck_y - 1), (cx, bottom - 12)]
    img.paint(lambda x, y: sd_stroke(x, y, stream, 1.5), sand, bbox_of(stream, 2))
    glint = [(cx - 11, top + 10), (cx - 6, top + 20)]
    img.paint(lambda x, y: sd_stroke(x, y, glint, 1.8), (255, 255, 255), bbox_of(glint, 2), 0.9)
    for y0 in (top, bottom - 6):
        cap = lambda x, y, y0=y0: sd_box(x, y, cx - 26, y0, cx + 26, y0 + 6, 3)
        img.outlined(cap, frame, ESPRESSO, 1.3, (cx - 27, y0 - 1, cx + 27, y0 + 7))


def draw_picture():
    img = Raster(PICTURE_W, PICTURE_H)
    draw_top_knob(img)
    draw_feet(img)
    draw_body(img)
    draw_bells(img)
    draw_title(img)
    draw_panel(img)
    draw_cup(img)
    draw_hourglass(img)
    draw_display(img)
    return img


def picture_indexed(img):
    """Hard-cuts the picture at half coverage and reduces it to one 256-entry table whose index 0 is
    the hole: (width, height, palette, indices)."""
    w, h = img.w, img.h
    colours, histogram = [], {}
    for y in range(h):
        for x in range(w):
            c, a = img.pixel(x, y)
            # Edge pixels keep their full colour rather than a blend with the
            # hole, so no fringe is left when the desktop shows through.
            if a < 0.5:
                colours.append(None)
                continue
            colours.append(c)
            histogram[c] = histogram.get(c, 0) + 1
    palette, mapping = median_cut(histogram, 255)
    assert len(palette) == 255, "picture needs 255 opaque colours, got %d" % len(palette)
    palette = [GIF_HOLE] + palette
    assert WINDOW_KEY not in palette and palette.count(GIF_HOLE) == 1
    indices = [0 if c is None else mapping[c] + 1 for c in colours]
    return w, h, palette, indices


def indexed_rgba(palette, indices):
    """The pixels of an indexed image whose index 0 is see-through, as (r, g, b, a)."""
    return [palette[i] + (255,) if i else (0, 0, 0, 0) for i in indices]


# ----------------------------------------------------------------------------
# The window icon: a small amber alarm clock


def draw_clock_icon(size):
    img = Raster(size, size)
    big = size >= 32
    u = size / 48.0
    line = 2.0 * u if big else 1.0
    c = size / 2.0
    cy = c + (2.5 * u if big else 1.0)
    r = 18.5 * u if big else 6.6
    if big:
        for side in (-1, 1):
            leg = [(c + side * 11 * u, 40 * u), (c + side * 15 * u, 46 * u)]
            img.paint(lambda x, y, l=leg: sd_stroke(x, y, l, 3.2 * u), ESPRESSO, bbox_of(leg, 3))
    lean = math.radians(40)
    for side in (-1, 1):
        reach = r - (1.5 * u if big else 1.0)
        draw_bell(img, c + side * reach * math.sin(lean), cy - reach * math.cos(lean),
                  9.5 * u if big else 4.2, side * 40, line, rim=False)
    disc = lambda x, y: sd_circle(x, y, c, cy, r)
    img.outlined(disc, lambda x, y: mix(HONEY, CARAMEL, (y - cy + r) / (2 * r)), ESPRESSO,
                 line, (c - r - 1, cy - r - 1, c + r + 1, cy + r + 1))
    fr = r - (4.5 * u if big else 1.6)
    face = lambda x, y: sd_circle(x, y, c, cy, fr)
    img.outlined(face, (255, 250, 238), COFFEE, 0.8 * u if big else 0.0,
                 (c - fr - 1, cy - fr - 1, c + fr + 1, cy + fr + 1))
    if big:
        for k in range(12):
            a = math.radians(k * 30)
            inner = fr - (3.5 if k % 3 == 0 else 2.2) * u
            outer = fr - 1.2 * u
            tick = [(c + math.sin(a) * inner, cy - math.cos(a) * inner),
                    (c + math.sin(a) * outer, cy - math.cos(a) * outer)]
            img.paint(lambda x, y, t=tick: sd_stroke(x, y, t, (1.6 if k % 3 == 0 else 1.0) * u),
                      ROAST, bbox_of(tick, 2))
        hour = [(c, cy), (c - fr * 0.45, cy - fr * 0.28)]
        minute = [(c, cy), (c + fr * 0.28, cy - fr * 0.72)]
    else:
        # At 16 pixels only straight hands along the pixel grid stay crisp.
        hour = [(c, cy), (c - 2.6, cy)]
        minute = [(c, cy), (c, cy - 3.8)]
    hand_w = 2.4 * u if big else 1.1
    for hand in (hour, minute):
        img.paint(lambda x, y, h=hand: sd_stroke(x, y, h, hand_w), ESPRESSO, bbox_of(hand, 3))
    if big:
        img.paint(lambda x, y: sd_circle(x, y, c, cy, 2.2 * u), BERRY, (c - 3, cy - 3, c + 3, cy + 3))
    return img


def icon_images():
    """The icon's images, and the 32-bit pixels of each size for PNG files: (images, {size: rgba})."""
    eight, full, pixels = [], [], {}
    for size in (48, 32, 16):
        img = draw_clock_icon(size)
        opaque, rgba, histogram = [], [], {}
        for y in range(size):
            for x in range(size):
                col, a = img.pixel(x, y)
                opaque.append(a >= 0.5)
                alpha = int(round(clamp(a, 0.0, 1.0) * 255))
                rgba.append(col + (alpha,) if alpha else (0, 0, 0, 0))
                if a >= 0.5:
                    histogram[col] = histogram.get(col, 0) + 1
        # Index 0 stays black: see-through pixels must be black in the colour
        # bitmap so the AND/XOR pair leaves the screen untouched.
        palette, mapping = median_cut(histogram, 255)
        palette = [(0, 0, 0)] + palette
        indices = []
        for i, o in enumerate(opaque):
            y, x = divmod(i, size)
            indices.append(mapping[img.pixel(x, y)[0]] + 1 if o else 0)
        assert WINDOW_KEY not in palette
        eight.append((size, size, 0, 8, palettised_dib(size, size, 8, palette, indices, opaque)))
        full.append((size, size, 0, 32, bgra_dib(size, size, rgba)))
        pixels[size] = rgba
    return eight + full, pixels


# ----------------------------------------------------------------------------
# Button faces: 16-colour smiling and sad faces

FACE_PALETTE = [
    (0, 0, 0),        # see-through pixels (masked)
    (74, 40, 8),      # outline
    (150, 84, 14),    # outline softening
    (214, 128, 20),   # deep shade
    (240, 168, 28),   # shade
    (252, 204, 44),   # yellow
    (255, 226, 84),   # bright yellow
    (255, 244, 170),  # highlight
    (255, 255, 255),  # glints
    (160, 30, 26),    # mouth
    (236, 104, 96),   # tongue / blush
    (246, 156, 74),   # blush on yellow
    (60, 116, 214),   # tear (only used within TEAR_AREA)
    (170, 206, 250),  # tear glint
    (112, 62, 12),    # brows
    (250, 186, 52),   # between shade and yellow
]


TEAR_AREA = (19, 15, 25, 24)
TEAR_COLOURS = (12, 13)


def draw_face(happy):
    img = Raster(32, 32)
    face = lambda x, y: sd_circle(x, y, 16, 16, 15)
    shade = lambda x, y: mix(mix((255, 246, 160), (252, 210, 50), math.hypot(x - 12, y - 10) / 9),
                             (226, 140, 22), (math.hypot(x - 12, y - 10) - 9) / 14)
    img.outlined(face, shade, FACE_PALETTE[1], 1.5, (0, 0, 32, 32))
    for ex in (11.5, 20.5):
        eye_y = 12.5 if happy else 13.5
        img.paint(lambda x, y, ex=ex: sd_ellipse(x, y, ex, eye_y, 1.9, 2.9), FACE_PALETTE[1],
                  (ex - 3, eye_y - 4, ex + 3, eye_y + 4))
        # A whole-pixel glint: blended ones would turn into odd colours in 16.
        gx, gy = math.floor(ex) - 1, math.floor(eye_y) - 2
        img.paint(lambda x, y, gx=gx, gy=gy: sd_box(x, y, gx, gy, gx + 1, gy + 2), (255, 255, 255),
                  (gx, gy, gx + 1, gy + 2))
    if happy:
        mouth = arc(16, 17.5, 8.5, 8, 0, 180, 20)
        mouth_sdf = lambda x, y: sd_polygon(x, y, mouth)
        img.outlined(mouth_sdf, FACE_PALETTE[9], FACE_PALETTE[1], 1.2, (6, 16, 26, 27))
        tongue = lambda x, y: max(sd_circle(x, y, 16, 27.5, 5.0), mouth_sdf(x, y) + 1.2)
        img.paint(tongue, FACE_PALETTE[10], (10, 20, 22, 27))
        for bx in (7.0, 25.0):
            img.paint(lambda x, y, bx=bx: sd_ellipse(x, y, bx, 19, 2.6, 1.6), FACE_PALETTE[11],
                      (bx - 3, 17, bx + 3, 21))
    else:
        frown = arc(16, 28, 7.5, 5.5, 205, 335, 16)
        img.paint(lambda x, y: sd_stroke(x, y, frown, 2.0), FACE_PALETTE[1], (7, 20, 25, 27))
        for side in (-1, 1):
            brow = [(16 + side * 2.8, 7.0), (16 + side * 7.6, 9.0)]
            img.paint(lambda x, y, b=brow: sd_stroke(x, y, b, 1.6), FACE_PALETTE[14],
                      bbox_of(brow, 2))
        tear = [(22.0, 16.2), (23.9, 20.4), (20.1, 20.4)]
        img.paint(lambda x, y: min(sd_circle(x, y, 22, 21.2, 2.1), sd_polygon(x, y, tear)),
                  FACE_PALETTE[12], TEAR_AREA)
        img.paint(lambda x, y: sd_circle(x, y, 21.3, 21.0, 0.6), FACE_PALETTE[13], (20, 19, 23, 23))
    return img


def face_icon(happy):
    img = draw_face(happy)
    everything = range(1, len(FACE_PALETTE))
    no_tear = [i for i in everything if i not in TEAR_COLOURS]
    indices, opaque = [], []
    for y in range(32):
        for x in range(32):
            col, a = img.pixel(x, y)
            o = a >= 0.5
            opaque.append(o)
            in_tear = not happy and TEAR_AREA[0] <= x < TEAR_AREA[2] and TEAR_AREA[1] <= y < TEAR_AREA[3]
            indices.append(nearest(col, FACE_PALETTE, everything if in_tear else no_tear) if o else 0)
    assert WINDOW_KEY not in FACE_PALETTE
    dib = palettised_dib(32, 32, 4, FACE_PALETTE, indices, opaque)
    return ico_bytes([(32, 32, 16, 4, dib)]), indexed_rgba(FACE_PALETTE, indices)


# ----------------------------------------------------------------------------


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def main():
    # The Windows program takes the GIF and the icons; the Linux one the same pixels as PNG files, which
    # Qt reads without loading an image-format plugin, and which the desktop's icon theme wants.
    w, h, palette, indices = picture_indexed(draw_picture())
    write("waktoria.gif", gif_bytes(w, h, palette, indices, 0))
    write("waktoria.png", png_bytes(w, h, indexed_rgba(palette, indices)))
    images, pixels = icon_images()
    write("waktoria.ico", ico_bytes(images))
    for size, rgba in pixels.items():
        write("waktoria-%d.png" % size, png_bytes(size, size, rgba))
    for name, happy in (("smile", True), ("sad", False)):
        ico, rgba = face_icon(happy)
        write(name + ".ico", ico)
        write(name + ".png", png_bytes(32, 32, rgba))


if __name__ == "__main__":
    main()
