#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the hostile EMF+ pictures of tests/data/hostile/: each a few hundred bytes whose
records claim far more work or memory than the picture shows. Deterministic: running it again
writes the same bytes.

    python3 tests/support/make_hostile_emfplus.py tests/data/hostile
"""

import struct
import sys
from pathlib import Path

SIZE = 1000  # natural size of every picture, in pixels


def u32(*values):
    return b"".join(struct.pack("<I", v & 0xFFFFFFFF) for v in values)


def i32(*values):
    return b"".join(struct.pack("<i", v) for v in values)


def f32(*values):
    return b"".join(struct.pack("<f", v) for v in values)


def u16(*values):
    return b"".join(struct.pack("<H", v) for v in values)


VERSION = 0xDBC01002


class Plus:
    """GDI+ records, carried in EMF comment records."""

    def __init__(self):
        self.records = b""
        self.record(0x4001, 0, u32(VERSION, 0, 96, 96))

    def record(self, kind, flags, data=b""):
        padded = data + b"\0" * (-len(data) % 4)
        self.records += u16(kind, flags) + u32(12 + len(padded), len(data)) + padded

    def object(self, kind, slot, data, flags=0):
        self.record(0x4008, flags | kind << 8 | slot, data)

    def emf(self, width=SIZE, height=SIZE):
        self.record(0x4002, 0)
        comment = u32(0x2B464D45) + self.records
        body = u32(70, 12 + len(comment), len(comment)) + comment
        eof = u32(14, 20, 0, 0, 20)
        header = u32(1, 88, 0, 0, width - 1, height - 1, 0, 0, width * 100, height * 100)
        header += u32(0x464D4520, 0x10000, 88 + len(body) + len(eof), 3, 16)
        header += u32(0, 0, 0, 1000, 1000, 1000, 1000)
        return header + body + eof


def solid(argb):
    return u32(VERSION, 0, argb)


def rle_bmp(width, height):
    """A .bmp file of an 8-bit RLE bitmap that ends at once: a few bytes, width x height pixels."""
    bits = bytes([0, 1])
    info = u32(40) + i32(width, height) + u16(1, 8) + u32(1, len(bits), 0, 0, 1, 0)
    palette = u32(0xFF3366CC)
    offset = 14 + len(info) + len(palette)
    return b"BM" + u32(offset + len(bits), 0, offset) + info + palette + bits


def bitmap_image(width, height):
    """A GDI+ image object holding a compressed (file) bitmap."""
    return u32(VERSION, 1, 0, 0, 0, 0, 1) + rle_bmp(width, height)


def fill_rect(plus, brush, rect, colour=False):
    """FillRects of one rectangle with a brush object, or (colour) an ARGB colour."""
    plus.record(0x400A, 0x8000 if colour else 0, u32(brush, 1) + f32(*rect))


def pictures():
    out = {}

    # Enormous images drawn into the whole picture, and again turned and sheared: one as large
    # as a picture may hold, one four times larger.
    plus = Plus()
    for slot, side in ((1, 2896), (2, 5792)):
        plus.object(5, slot, bitmap_image(side, side))
        plus.record(0x401A, slot, u32(0xFF, 2) + f32(0, 0, side, side) + f32(0, 0, SIZE, SIZE))
        plus.record(0x401B, slot, u32(0xFF, 2) + f32(0, 0, side, side) + u32(3) +
                    f32(500, -200, 1200, 500, -200, 500))
    out["emfplus-drawimage-huge.emf"] = plus.emf()

    # Every slot of the object table holding an enormous image, each drawn once.
    plus = Plus()
    for slot in range(64):
        plus.object(5, slot, bitmap_image(2896, 2896))
        plus.record(0x401A, slot, u32(0xFF, 2) + f32(0, 0, 2896, 2896) +
                    f32(slot * 15, slot * 15, 100, 100))
    out["emfplus-images-many.emf"] = plus.emf()

    # A tiny image tiled at a transform that shrinks it a millionfold, and one magnified as much;
    # then an enormous image tiled with flips, which doubles it both ways.
    plus = Plus()
    tiny = u32(VERSION, 1, 2, 2, 8, 0x0026200A, 0) + u32(0xFFFF0000, 0xFF00FF00, 0xFF0000FF,
                                                          0xFF808080)
    plus.object(1, 1, u32(VERSION, 2, 2, 0) + f32(1e-6, 0, 0, 1e-6, 0, 0) + tiny)
    fill_rect(plus, 1, (0, 0, SIZE, SIZE / 2))
    plus.object(1, 2, u32(VERSION, 2, 2, 3) + f32(1e6, 0, 0, 1e6, -3e6, -3e6) + tiny)
    fill_rect(plus, 2, (0, SIZE / 2, SIZE, SIZE / 2))
    for slot in range(3, 64):
        plus.object(1, slot, u32(VERSION, 2, 2, 3) + f32(0.01, 0.001, 0, 0.01, 0, 0) +
                    bitmap_image(2896, 2896))
        fill_rect(plus, slot, (slot * 10, slot * 10, 200, 200))
    out["emfplus-texture-brush-huge-transform.emf"] = plus.emf()

    # Pens: the widest there is, with a dash pattern, compound stripes and a custom cap; a hair
    # line of the finest dashes along the longest line; both drawn magnified.
    plus = Plus()
    cap_path = u32(VERSION, 3, 0) + f32(0, 0, 1e7, 1e7, -1e7, 1e7) + bytes([0, 1, 0x81, 0])
    cap = u32(VERSION, 0, 1, 0) + f32(0) + u32(0, 0, 0) + f32(10, 1e7, 0, 0, 0, 0) + \
        u32(len(cap_path)) + cap_path
    dashes = f32(*([0.01] * 64))
    compound = f32(*[i / 63 for i in range(64)])
    options = i32(5) + u32(2, 64) + dashes + u32(64) + compound + u32(len(cap)) + cap
    plus.object(2, 1, u32(VERSION, 0, 0x20 | 0x40 | 0x100 | 0x400 | 0x1000, 0) + f32(1e7) +
                options + solid(0x800000FF))
    plus.record(0x402E, 0, f32(1e3, 1e3))
    plus.record(0x400D, 1, u32(3) + f32(-1e7, -1e7, 1e7, 1e7, -1e7, 1e7))
    plus.record(0x402B, 0)
    plus.object(2, 2, u32(VERSION, 0, 0x20 | 0x100, 0) + f32(1) + i32(5) + u32(2) +
                f32(0.01, 0.01) + solid(0xFF000000))
    plus.record(0x400D, 2, u32(2) + f32(-1e7, 500, 1e7, 501))
    plus.record(0x400B, 2, u32(1) + f32(-1e7, -1e7, 2e7, 2e7))
    out["emfplus-pen-huge.emf"] = plus.emf()

    # Fonts: the largest em size, a line of text in it, and text squeezed and stretched.
    plus = Plus()
    face = "Arial".encode("utf-16-le")
    plus.object(6, 1, u32(VERSION) + f32(1e7) + u32(2, 0, 0, 5) + face)
    plus.object(6, 2, u32(VERSION) + f32(4000) + u32(2, 0, 0, 5) + face)
    text = ("W@" * 40).encode("utf-16-le")
    plus.record(0x401C, 0x8001, u32(0xFF000000, 0xFF, 80) + f32(0, 0, 0, 0) + text)
    plus.record(0x401C, 0x8002, u32(0xFF000000, 0xFF, 80) + f32(-2000, -2000, 0, 0) + text)
    plus.record(0x402E, 0, f32(1e4, 1e-4))
    plus.record(0x401C, 0x8002, u32(0xFF000000, 0xFF, 80) + f32(0, 0, 0, 0) + text)
    plus.record(0x402B, 0)
    plus.record(0x402E, 0, f32(0.02, 50))
    glyphs = u16(*([0x24] * 80)) + f32(*[v for i in range(80) for v in (i * 10.0, 10.0)])
    plus.record(0x4036, 0x8002, u32(0xFF000000, 0, 0, 80) + glyphs)
    out["emfplus-font-huge.emf"] = plus.emf()

    # Containers and saved states nested as deep as they go, each narrowing the clip and
    # turning the world, then a fill at the bottom.
    plus = Plus()
    for level in range(1100):
        plus.record(0x4027, 0, f32(0, 0, 2, 2) + f32(0, 0, 1, 1) + u32(level))
        plus.record(0x402F, 0, f32(1))
        plus.record(0x4032, 0x0100, f32(-1e6, -1e6, 2e6, 2e6))
        plus.record(0x4025, 0, u32(level))
    fill_rect(plus, 0xFF0000FF, (0, 0, 10, 10), colour=True)
    out["emfplus-containers-deep.emf"] = plus.emf()

    # A region tree as deep and as wide as regions go: stripes across and down, combined by
    # exclusive or, so that every stripe crosses every other; then clipped to and filled.
    plus = Plus()

    def stripes(count, across):
        nodes = []
        for i in range(count):
            at = i * SIZE / count
            rect = (at, -10, SIZE / count / 2, SIZE + 20) if across else (-10, at, SIZE + 20, SIZE / count / 2)
            nodes.append(u32(0x10000000) + f32(*rect))
        while len(nodes) > 1:  # a balanced tree of unions
            nodes = [u32(2) + nodes[i] + nodes[i + 1] if i + 1 < len(nodes) else nodes[i]
                     for i in range(0, len(nodes), 2)]
        return nodes[0]

    tree = u32(3) + stripes(256, True) + stripes(256, False)
    plus.object(4, 1, u32(VERSION, 1023) + tree)
    deep = u32(0x10000000) + f32(0, 0, SIZE, SIZE)
    for level in range(64):
        deep = u32(3) + deep + u32(0x10000000) + f32(level * 7, level * 7, 500, 500)
    plus.object(4, 2, u32(VERSION, 129) + deep)
    for _ in range(8):
        plus.record(0x4013, 0x8001, u32(0xFF00FF00))
        plus.record(0x4034, 0x0101)
        fill_rect(plus, 0xFFFF0000, (0, 0, SIZE, SIZE), colour=True)
        plus.record(0x4013, 0x8002, u32(0xFF0000FF))
        plus.record(0x4034, 0x0302)
    out["emfplus-region-deep.emf"] = plus.emf()

    # A path gradient filled over the whole picture again and again.
    plus = Plus()
    plus.object(1, 1, u32(VERSION, 3, 0, 0, 0xFFFF0000) + f32(500, 500) + u32(1, 0xFF0000FF) +
                u32(4) + f32(0, 0, SIZE, 0, SIZE, SIZE, 0, SIZE))
    for _ in range(100):
        fill_rect(plus, 1, (0, 0, SIZE, SIZE))
    out["emfplus-path-gradient-repeat.emf"] = plus.emf()

    # A small embedded picture, itself fifty gradient fills of the whole picture, drawn as
    # often as embedded pictures may be.
    inner = Plus()
    inner.object(1, 1, u32(VERSION, 4, 0, 0) + f32(0, 0, SIZE, 10) +
                 u32(0xFF000000, 0xFFFFFFFF, 0, 0))
    for _ in range(50):
        fill_rect(inner, 1, (0, 0, SIZE, SIZE))
    embedded = inner.emf()
    plus = Plus()
    plus.object(5, 1, u32(VERSION, 2, 3, len(embedded)) + embedded)
    for _ in range(256):
        plus.record(0x401A, 1, u32(0xFF, 2) + f32(0, 0, SIZE, SIZE) + f32(0, 0, SIZE, SIZE))
    out["emfplus-embedded-repeat.emf"] = plus.emf()

    # A pen of half-pixel dashes with round dash caps along a line across the picture, drawn
    # a thousand times: each line asks for two thousand dashes drawn one by one.
    plus = Plus()
    plus.object(2, 1, u32(VERSION, 0, 0x20 | 0x40 | 0x100, 0) + f32(2) + i32(5) + u32(2, 2) +
                f32(0.25, 0.25) + solid(0xFF0000FF))
    for i in range(1000):
        plus.record(0x400D, 1, u32(2) + f32(0, i, SIZE, i))
    out["emfplus-pen-dashes-repeat.emf"] = plus.emf()
    return out


def main():
    folder = Path(sys.argv[1] if len(sys.argv) > 1 else "tests/data/hostile")
    folder.mkdir(parents=True, exist_ok=True)
    for name, data in pictures().items():
        (folder / name).write_bytes(data)
        print(f"{name}: {len(data)} bytes")


if __name__ == "__main__":
    main()
