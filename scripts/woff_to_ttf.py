#!/usr/bin/env python3
"""Unpacks a WOFF 1.0 font into the TrueType/OpenType file it was made from.

  woff_to_ttf.py IN.woff OUT.ttf

A WOFF file is the font's tables, each compressed with zlib (or stored when that did not make it smaller),
behind a directory of their original lengths and checksums. The tables come back as they were, in tag
order, 4-byte aligned, behind a new table directory. A damaged file is refused with a message and exit
status 1.
"""

import struct
import sys
import zlib


def woff_to_sfnt(data):
    if len(data) < 44:
        raise ValueError("shorter than a WOFF header")
    signature, flavor, length, count = struct.unpack(">4sIIH", data[:14])
    if signature != b"wOFF":
        raise ValueError("not a WOFF file")
    if length != len(data) or count == 0 or 44 + 20 * count > len(data):
        raise ValueError("header does not match the file")
    entries = sorted(struct.unpack(">4sIIII", data[44 + 20 * i : 64 + 20 * i]) for i in range(count))
    selector = max(k for k in range(16) if (1 << k) <= count)
    search_range = 16 << selector
    out = bytearray(struct.pack(">IHHHH", flavor, count, search_range, selector, count * 16 - search_range))
    offset = 12 + 16 * count
    tables = []
    for tag, at, stored, original, checksum in entries:
        if at + stored > len(data) or stored > original:
            raise ValueError(f"table {tag!r} lies outside the file")
        raw = data[at : at + stored]
        table = zlib.decompress(raw) if stored < original else raw
        if len(table) != original:
            raise ValueError(f"table {tag!r} has {len(table)} bytes, not {original}")
        out += struct.pack(">4sIII", tag, checksum, offset, original)
        tables.append(table)
        offset += (original + 3) & ~3
    for table in tables:
        out += table + b"\0" * (-len(table) % 4)
    return bytes(out)


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    try:
        with open(sys.argv[1], "rb") as f:
            font = woff_to_sfnt(f.read())
    except (OSError, ValueError, zlib.error) as e:
        print(f"woff_to_ttf: {sys.argv[1]}: {e}", file=sys.stderr)
        return 1
    with open(sys.argv[2], "wb") as f:
        f.write(font)
    return 0


if __name__ == "__main__":
    sys.exit(main())
