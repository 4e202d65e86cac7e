#!/usr/bin/env python3
"""Copies a PNG keeping only the named chunk types (IHDR, PLTE, IDAT and IEND always stay)."""
import struct
import sys

src, dst, keep = sys.argv[1], sys.argv[2], set(sys.argv[3].split(',')) | {'IHDR', 'PLTE', 'IDAT', 'IEND'}
data = open(src, 'rb').read()
out, pos = [data[:8]], 8
while pos < len(data):
    length, = struct.unpack('>I', data[pos:pos + 4])
    kind = data[pos + 4:pos + 8].decode('latin-1')
    if kind in keep:
        out.append(data[pos:pos + 12 + length])
    pos += 12 + length
open(dst, 'wb').write(b''.join(out))
