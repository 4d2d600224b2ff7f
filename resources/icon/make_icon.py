#!/usr/bin/env python3
"""Render the PatchLauncher icon (a white adhesive patch across a teal badge)
from vector geometry into a six-image, 32-bit Windows .ico file.

Usage: python3 make_icon.py [output.ico]   (standard library only)
"""

import math
import os
import struct
import sys
import zlib

SIZES = (256, 128, 64, 48, 32, 16)  # order of the images inside the .ico
SUPERSAMPLE = 4                      # 4x4 samples per pixel on shape edges
PNG_FROM = 64                        # this size and up is stored as PNG
                                     # (Vista on; XP's largest, 48, stays BMP)


# --- Geometry: signed distance functions in unit coordinates (0..1) --------
# Negative inside, positive outside. Exact distances let us skip
# supersampling for pixels that lie well inside or outside a shape.

def rounded_box(cx, cy, half_w, half_h, radius, angle=0.0):
    """Rectangle centred on (cx, cy) with rounded corners, rotated by angle."""
    cos_a, sin_a = math.cos(angle), math.sin(angle)

    def sdf(x, y):
        dx, dy = x - cx, y - cy
        lx = abs(dx * cos_a + dy * sin_a) - half_w + radius
        ly = abs(-dx * sin_a + dy * cos_a) - half_h + radius
        outside = math.hypot(max(lx, 0.0), max(ly, 0.0))
        return outside + min(max(lx, ly), 0.0) - radius

    return sdf


def circle(cx, cy, radius):
    return lambda x, y: math.hypot(x - cx, y - cy) - radius


def along(cx, cy, angle, t, s=0.0):
    """Point t along the direction `angle` and s across it, from (cx, cy)."""
    cos_a, sin_a = math.cos(angle), math.sin(angle)
    return cx + t * cos_a - s * sin_a, cy + t * sin_a + s * cos_a


# --- Paint: colour as a function of position -------------------------------

def hex_rgb(code):
    return tuple(int(code[i:i + 2], 16) / 255.0 for i in (1, 3, 5))


def solid(code, alpha=1.0):
    rgb = hex_rgb(code)
    return lambda x, y: (rgb[0], rgb[1], rgb[2], alpha)


def vertical_gradient(top, bottom, y0, y1):
    """Linear blend from `top` at y0 to `bottom` at y1."""
    top_rgb, bottom_rgb = hex_rgb(top), hex_rgb(bottom)

    def paint(x, y):
        t = min(max((y - y0) / (y1 - y0), 0.0), 1.0)
        return tuple(a + (b - a) * t for a, b in zip(top_rgb, bottom_rgb)) + (1.0,)

    return paint


# --- Artwork ----------------------------------------------------------------

def scene(size):
    """List of layers (sdf, paint, bbox, softness) drawn back to front.

    Small sizes get a larger badge, a thicker patch and no fine detail so the
    shape still reads at 16 and 32 pixels; the holes only appear from 64 px,
    below that they would be sub-pixel smudges.
    """
    small = size <= 32
    holes_visible = size >= 64
    inset = 0.5 / size if small else 0.055   # small icons use the full cell
    corner = 0.20 if small else 0.22
    angle = -math.pi / 4                     # patch runs lower-left to upper-right
    band_len = 0.84 if small else 0.80       # full length of the patch
    band_w = 0.40 if small else 0.32         # full width of the patch
    pad_len = 0.30 if small else 0.28
    pad_w = band_w - (0.14 if small else 0.10)
    c = 0.5

    badge_box = (inset, inset, 1.0 - inset, 1.0 - inset)
    half = 0.5 - inset
    layers = [
        (rounded_box(c, c, half, half, corner),
         vertical_gradient("#22A7A6", "#0A3F73", inset, 1.0 - inset),
         badge_box, 0.0),
    ]

    if not small:
        # Faint lighter rim along the top half gives the badge some depth.
        layers.append((rounded_box(c, c - 0.004, half - 0.012, half - 0.016, corner - 0.012),
                       vertical_gradient("#3CC3BC", "#1A6E8E", inset, 0.55), badge_box, 0.0))
        layers.append((rounded_box(c, c + 0.004, half - 0.016, half - 0.016, corner - 0.016),
                       vertical_gradient("#22A7A6", "#0A3F73", inset, 1.0 - inset),
                       badge_box, 0.0))
        # Soft shadow under the patch, offset downwards.
        layers.append((rounded_box(c + 0.01, c + 0.035, band_len / 2, band_w / 2,
                                   band_w / 2, angle),
                       solid("#021B33", 0.35), badge_box, 0.035))

    # The patch itself: a white capsule with a coloured gauze pad.
    layers.append((rounded_box(c, c, band_len / 2, band_w / 2, band_w / 2, angle),
                   solid("#FFFFFF"), badge_box, 0.0))
    layers.append((rounded_box(c, c, pad_len / 2, pad_w / 2, 0.035 if not small else 0.02,
                               angle),
                   solid("#9ED8D6"), badge_box, 0.0))

    if holes_visible:
        # Breathing holes on the pad (3 x 2) and on each adhesive wing (1 x 2).
        dot_r = 0.0135
        holes = [(t, s) for t in (-0.085, 0.0, 0.085) for s in (-0.045, 0.045)]
        holes += [(t, s) for t in (-0.27, 0.27) for s in (-0.045, 0.045)]
        for t, s in holes:
            x, y = along(c, c, angle, t, s)
            colour = "#6FB9BA" if abs(t) < 0.2 else "#CFE3EA"
            layers.append((circle(x, y, dot_r), solid(colour),
                           (x - dot_r, y - dot_r, x + dot_r, y + dot_r), 0.0))
    return layers


# --- Rasteriser ---------------------------------------------------------------

def coverage(sdf, px, py, size, softness):
    """Fraction of pixel (px, py) covered by the shape, in 0..1."""
    cx, cy = (px + 0.5) / size, (py + 0.5) / size
    d = sdf(cx, cy) * size                       # distance in pixels
    if softness > 0.0:                           # blurred shape: smooth ramp
        t = min(max(0.5 - d / (2.0 * softness * size), 0.0), 1.0)
        return t * t * (3.0 - 2.0 * t)
    if d <= -0.75:                               # pixel square wholly inside
        return 1.0
    if d >= 0.75:                                # wholly outside
        return 0.0
    n = SUPERSAMPLE
    hits = 0
    for j in range(n):
        sy = (py + (j + 0.5) / n) / size
        for i in range(n):
            if sdf((px + (i + 0.5) / n) / size, sy) <= 0.0:
                hits += 1
    return hits / (n * n)


def render(size):
    """Return a size*size list of premultiplied (r, g, b, a) floats, top row first."""
    pixels = [(0.0, 0.0, 0.0, 0.0)] * (size * size)
    for sdf, paint, (x0, y0, x1, y1), softness in scene(size):
        pad = softness * 2.0 + 1.0 / size
        for py in range(max(0, int((y0 - pad) * size)), min(size, int((y1 + pad) * size) + 1)):
            for px in range(max(0, int((x0 - pad) * size)), min(size, int((x1 + pad) * size) + 1)):
                cov = coverage(sdf, px, py, size, softness)
                if cov <= 0.0:
                    continue
                r, g, b, a = paint((px + 0.5) / size, (py + 0.5) / size)
                a *= cov
                dr, dg, db, da = pixels[py * size + px]
                k = 1.0 - a                       # Porter-Duff "over"
                pixels[py * size + px] = (r * a + dr * k, g * a + dg * k,
                                          b * a + db * k, a + da * k)
    return pixels


def to_byte(v):
    return max(0, min(255, int(round(v * 255.0))))


def straight_rgba(pixel):
    """One pixel as straight-alpha (r, g, b, a) bytes, as ICO and PNG store it."""
    r, g, b, a = pixel
    alpha = to_byte(a)
    if not alpha:
        return 0, 0, 0, 0
    return to_byte(r / a), to_byte(g / a), to_byte(b / a), alpha


# --- ICO container ------------------------------------------------------------

def dib_entry(size, pixels):
    """Classic BMP icon image: BITMAPINFOHEADER, bottom-up BGRA, 1-bpp AND mask."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    xor = bytearray()
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for y in range(size - 1, -1, -1):             # DIB rows run bottom-up
        row_mask = bytearray(mask_stride)
        for x in range(size):
            r, g, b, alpha = straight_rgba(pixels[y * size + x])
            xor += bytes((b, g, r, alpha))
            if alpha < 128:                       # mask for alpha-unaware viewers
                row_mask[x >> 3] |= 0x80 >> (x & 7)
        mask += row_mask
    body = xor + mask
    # biSizeImage = pixel data + mask, so readers that trust it stay in bounds.
    header = header[:20] + struct.pack("<I", len(body)) + header[24:]
    return header + bytes(body)


def png_filtered(row, prev, kind):
    """One scanline under PNG filter `kind` (0 none .. 4 Paeth), 4 bytes a pixel."""
    out = bytearray((kind,))
    for i, x in enumerate(row):
        a = row[i - 4] if i >= 4 else 0
        b = prev[i]
        c = prev[i - 4] if i >= 4 else 0
        if kind == 0:
            p = 0
        elif kind == 1:
            p = a
        elif kind == 2:
            p = b
        elif kind == 3:
            p = (a + b) // 2
        else:
            pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
            p = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
        out.append((x - p) & 0xFF)
    return bytes(out)


def png_chunk(kind, body):
    return (struct.pack(">I", len(body)) + kind + body +
            struct.pack(">I", zlib.crc32(kind + body)))


def png_entry(size, pixels):
    """PNG icon image (8-bit RGBA), as Windows Vista and later read the large sizes.

    Each row takes the filter with the smallest sum of absolute differences,
    and zlib runs with fixed settings, so the same pixels give the same bytes.
    """
    raw = bytearray()
    prev = bytes(size * 4)
    for y in range(size):
        row = bytes(v for x in range(size) for v in straight_rgba(pixels[y * size + x]))
        candidates = [png_filtered(row, prev, kind) for kind in range(5)]
        raw += min(candidates, key=lambda f: sum(min(v, 256 - v) for v in f[1:]))
        prev = row
    deflate = zlib.compressobj(9, zlib.DEFLATED, 15, 9, zlib.Z_DEFAULT_STRATEGY)
    idat = deflate.compress(bytes(raw)) + deflate.flush()
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) +
            png_chunk(b"IDAT", idat) + png_chunk(b"IEND", b""))


def build_ico(sizes=SIZES):
    images = [(png_entry if s >= PNG_FROM else dib_entry)(s, render(s)) for s in sizes]
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for s, data in zip(sizes, images):
        dim = 0 if s >= 256 else s                # 0 in the byte means 256
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for data in images:
        out += data
    return bytes(out)


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    target = argv[1] if len(argv) > 1 else os.path.join(here, "PatchLauncher.ico")
    with open(target, "wb") as fh:
        fh.write(build_ico())
    print("wrote %s" % target)


if __name__ == "__main__":
    main(sys.argv)
