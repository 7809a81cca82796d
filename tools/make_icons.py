#!/usr/bin/env python3
"""Makes the game's icons from its own drawing: the program renders assets/icons/scene.json
(bike 1 standing on flat ground under level 1's sky) headless, and this script cuts a square
around the bike and scales it down to every size the desktop and the phones ask for.

    make_icons.py RIDGELINE [OUT]      (OUT: default assets/icons)

Writes, into OUT:
  ridgeline-N.png           N = 16 32 48 64 72 96 128 144 192 256 512: the bike in a square
                            with rounded corners (transparent outside them)
  ridgeline-maskable-N.png  N = 192 512: the same picture to the edges with the bike inside
                            the middle 80 %, for launchers that cut their own shape
  ridgeline-touch-180.png   the square to the edges, no transparency (phones that round it)

Only the Python standard library: PNG is read and written with zlib, and each size is the
area average of the pixels it covers. Run it again after a change to the bike's drawing or
to the scene; the same program and scene give the same bytes.
"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
SCENE = os.path.join(ROOT, "assets", "icons", "scene.json")

# The render: tall, so the bike fills the width while the game's buttons stay in the corners
# far above and below the square cut out of the middle.
SHOT_W, SHOT_H = 1536, 2048
FRAMES = 400  # past the level name's banner; the bike stands still
# The cut, in the render's pixels: a square around the bike (found by looking at the render:
# the bike spans x 376 .. 1157 and y 613 .. 1148, where the ground begins).
ANY_SIDE = 1024
ANY_CENTRE = (766, 900)
MASK_SIDE = 1280  # the bike within the middle 80 % of it
CORNER = 0.18  # rounding of the square's corners, as a share of its side

ANY_SIZES = [16, 32, 48, 64, 72, 96, 128, 144, 192, 256, 512]
MASK_SIZES = [192, 512]
TOUCH_SIZE = 180


def read_png(path):
    """Decodes an 8-bit RGB or RGBA PNG into (width, height, rows of RGBA bytes)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(f"make_icons: {path} is not a PNG file")
    pos, idat, width = 8, [], 0
    height = depth = kind = 0
    while pos < len(data):
        length, tag = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if tag == b"IHDR":
            width, height, depth, kind, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or kind not in (2, 6) or interlace:
                sys.exit(f"make_icons: {path}: only 8-bit RGB(A) without interlacing is read")
        elif tag == b"IDAT":
            idat.append(body)
        elif tag == b"IEND":
            break
    channels = 4 if kind == 6 else 3
    raw = zlib.decompress(b"".join(idat))
    stride = width * channels
    rows, prev, at = [], bytearray(stride), 0
    for _ in range(height):
        kind_of_filter = raw[at]
        line = bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if kind_of_filter == 1:
                line[i] = (line[i] + a) & 255
            elif kind_of_filter == 2:
                line[i] = (line[i] + b) & 255
            elif kind_of_filter == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind_of_filter == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 255
        prev = line
        if channels == 3:
            rgba = bytearray(width * 4)
            rgba[0::4], rgba[1::4], rgba[2::4] = line[0::3], line[1::3], line[2::3]
            rgba[3::4] = b"\xff" * width
            line = rgba
        rows.append(bytes(line))
    return width, height, rows


def write_png(path, size, pixels):
    """Writes size x size RGBA pixels (a list of floats, 4 per pixel, 0..255) as a PNG."""
    raw = bytearray()
    for y in range(size):
        raw.append(0)
        row = pixels[y * size * 4:(y + 1) * size * 4]
        raw.extend(max(0, min(255, int(v + 0.5))) for v in row)

    def chunk(tag, body):
        return struct.pack(">I", len(body)) + tag + body + struct.pack(">I", zlib.crc32(tag + body))

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def weights(n_in, n_out):
    """For each output cell, the input cells it covers and how much of each (area average)."""
    scale = n_in / n_out
    table = []
    for o in range(n_out):
        a, b = o * scale, (o + 1) * scale
        cells, i = [], int(a)
        while i < b and i < n_in:
            w = min(b, i + 1) - max(a, i)
            if w > 1e-9:
                cells.append((i, w / scale))
            i += 1
        table.append(cells)
    return table


def scaled_square(rows, left, top, side, size):
    """The square [left, left+side) x [top, top+side) of the render, averaged down to size."""
    cols = weights(side, size)
    lines = weights(side, size)
    # Across first (each source row once), then down; colours weighted by alpha, so the
    # transparent outside adds no dark fringe.
    across = []
    for y in range(top, top + side):
        row = rows[y]
        out = []
        for cells in cols:
            r = g = b = a = 0.0
            for i, w in cells:
                p = (left + i) * 4
                al = row[p + 3] * w
                r += row[p] * al
                g += row[p + 1] * al
                b += row[p + 2] * al
                a += al
            out.extend((r, g, b, a))
        across.append(out)
    pixels = []
    for cells in lines:
        acc = [0.0] * (size * 4)
        for i, w in cells:
            src = across[i]
            for k in range(size * 4):
                acc[k] += src[k] * w
        for x in range(size):
            a = acc[x * 4 + 3]
            if a > 0:
                pixels.extend((acc[x * 4] / a, acc[x * 4 + 1] / a, acc[x * 4 + 2] / a, a))
            else:
                pixels.extend((0.0, 0.0, 0.0, 0.0))
    return pixels


def round_corners(pixels, size, radius_share):
    """Clears what lies outside a square with rounded corners (covered share, 4x4 samples)."""
    r = radius_share * size
    for y in range(size):
        for x in range(size):
            cover = 0
            for sy in range(4):
                for sx in range(4):
                    px, py = x + (sx + 0.5) / 4, y + (sy + 0.5) / 4
                    dx = max(r - px, 0.0, px - (size - r))
                    dy = max(r - py, 0.0, py - (size - r))
                    if dx * dx + dy * dy <= r * r:
                        cover += 1
            if cover < 16:
                pixels[(y * size + x) * 4 + 3] *= cover / 16
    return pixels


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    program = sys.argv[1]
    out = sys.argv[2] if len(sys.argv) == 3 else os.path.join(ROOT, "assets", "icons")
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        shot = os.path.join(tmp, "scene.png")
        # A data folder of its own: the level file reads the player's settings from the store.
        subprocess.run([program, "--headless", "--data-dir", tmp, "--level-file", SCENE,
                        "--frames", str(FRAMES), "--size", f"{SHOT_W}x{SHOT_H}",
                        "--screenshot", shot], check=True)
        width, height, rows = read_png(shot)
    if (width, height) != (SHOT_W, SHOT_H):
        sys.exit(f"make_icons: the render is {width}x{height}, not {SHOT_W}x{SHOT_H}")

    cx, cy = ANY_CENTRE
    for size in ANY_SIZES:
        pixels = scaled_square(rows, cx - ANY_SIDE // 2, cy - ANY_SIDE // 2, ANY_SIDE, size)
        write_png(os.path.join(out, f"ridgeline-{size}.png"), size, round_corners(pixels, size, CORNER))
    for size in MASK_SIZES:
        pixels = scaled_square(rows, cx - MASK_SIDE // 2, cy - MASK_SIDE // 2, MASK_SIDE, size)
        write_png(os.path.join(out, f"ridgeline-maskable-{size}.png"), size, pixels)
    pixels = scaled_square(rows, cx - ANY_SIDE // 2, cy - ANY_SIDE // 2, ANY_SIDE, TOUCH_SIZE)
    write_png(os.path.join(out, f"ridgeline-touch-{TOUCH_SIZE}.png"), TOUCH_SIZE, pixels)
    print(f"make_icons: icons written to {out}")


if __name__ == "__main__":
    main()
