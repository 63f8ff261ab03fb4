#!/usr/bin/env python3
"""Packs the icons drawn for the Linux window (app/qt/resources/*.png) into the
Windows .ico files the resource script takes: korvalin.ico (icon 128, the
program) and korvalin-page.ico (icon 129, the page). Each image is stored as
PNG inside the .ico, which Windows reads from Vista on.

Usage: app/win32/make_icons.py   (rewrites the two .ico files beside it)
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
PNGS = os.path.join(HERE, "..", "qt", "resources")
SIZES = (16, 32, 48)


def png_size(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        raise ValueError("not a PNG file")
    return struct.unpack(">II", data[16:24])


def pack_icon(images):
    """An .ico file (header, directory, images) from PNG byte strings."""
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    directory = b""
    for data in images:
        width, height = png_size(data)
        # 0 in the one-byte width or height stands for 256.
        directory += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32,
                                 len(data), offset)
        offset += len(data)
    return header + directory + b"".join(images)


def main():
    for stem, target in (("korvalin", "korvalin.ico"), ("korvalin-page", "korvalin-page.ico")):
        images = []
        for size in SIZES:
            with open(os.path.join(PNGS, "%s-%d.png" % (stem, size)), "rb") as source:
                images.append(source.read())
        with open(os.path.join(HERE, target), "wb") as out:
            out.write(pack_icon(images))
    return 0


if __name__ == "__main__":
    sys.exit(main())
