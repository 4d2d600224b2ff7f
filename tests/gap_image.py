#!/usr/bin/python3
"""A copy of a PE image with a gap between two sections: its second
section's raw size halved, so that the bytes after its new end belong to no
section. Prints the offset of the gap's first byte.

Usage: gap_image.py IN OUT
"""

import struct
import sys

image = bytearray(open(sys.argv[1], "rb").read())
pe = struct.unpack_from("<I", image, 0x3C)[0]
optional_size = struct.unpack_from("<H", image, pe + 20)[0]
second = pe + 24 + optional_size + 40
size, pointer = struct.unpack_from("<II", image, second + 16)
struct.pack_into("<I", image, second + 16, size // 2)
open(sys.argv[2], "wb").write(image)
print(pointer + size // 2)
