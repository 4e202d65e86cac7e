#!/usr/bin/env python3
"""Inserts a minimal EXIF block (big-endian TIFF, Orientation = 1) after a JPEG's SOI marker, so
that ImageMagick's -orient has an EXIF profile to write the orientation into."""
import struct
import sys

src, dst = sys.argv[1:3]
tiff = b'MM' + struct.pack('>HI', 42, 8) + struct.pack('>H', 1) + \
    struct.pack('>HHIHH', 0x0112, 3, 1, 1, 0) + struct.pack('>I', 0)
exif = b'Exif\x00\x00' + tiff
data = open(src, 'rb').read()
segment = b'\xff\xe1' + (len(exif) + 2).to_bytes(2, 'big') + exif
open(dst, 'wb').write(data[:2] + segment + data[2:])
