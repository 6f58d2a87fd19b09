#!/usr/bin/env python3
"""Works out, a second and independent way, what a scan that looks inside containers finds.

Decodes the ZX81 programs of .P81 files, .T81 tapes and ZX81 .TZX tapes from the formats'
published descriptions, and groups every file of a folder tree and every program found
inside its containers by identical bytes. Its output is the expected table of the corpus
test; it never runs the program under test.

Usage: container_expected.py ROOT
Prints C++ table entries: one per program found (container, number, name, length, CRC-32),
then one per group of byte-identical items (two or more), each item as a container and a
program number (0 for a loose file itself).
"""
import os
import struct
import sys
import zlib

CHARS = " " + "_" * 10 + "\"#$:?()><=+-*/;,." + "0123456789" + "ABCDEFGHIJKLMNOPQRSTUVWXYZ"


def zx_name(codes):
    text = "".join("_" if c & 0x40 else CHARS[c & 0x3F] for c in codes)
    return text.strip(" ")


def e_line_length(image):
    """Bytes from 0x4009 up to E_LINE (system variable at 0x4014), or None."""
    if len(image) < 13:
        return None
    length = struct.unpack_from("<H", image, 11)[0] - 0x4009
    return length if length >= 0x407E - 0x4009 else None


def split_name(data):
    for i, b in enumerate(data):
        if b & 0x80:
            return data[:i + 1], data[i + 1:]
    return None, None


def p81_programs(data):
    programs, at = [], 0
    while at < len(data):
        name, rest = split_name(data[at:])
        length = e_line_length(rest) if name is not None else None
        if length is None or length > len(rest):
            break
        programs.append((zx_name(name), rest[:length]))
        at += len(name) + length
    return programs


def zx_codes(text):
    codes = []
    for c in text.upper():
        if c == "_" or c not in CHARS:
            return None
        codes.append(CHARS.index(c))
    if not codes:
        return None
    codes[-1] |= 0x80
    return bytes(codes)


def t81_programs(data):
    if data[:4] != b"EO81":
        return []
    programs, at = [], 4
    while len(data) - at >= 48:
        name = data[at:at + 32].split(b"\0")[0].decode("ascii").strip(" ")
        length = int(data[at + 32:at + 48].rstrip(b"\0"))
        block = data[at + 48:at + 48 + length]
        at += 48 + length
        codes = zx_codes(name)
        if codes and block.startswith(codes):
            block = block[len(codes):]
        if e_line_length(block) is not None and e_line_length(block) <= len(block):
            programs.append((name, block))
    return programs


def tzx_programs(data):
    """ZX81 programs in generalized data blocks (ID 0x19); every other block is stepped over."""
    if data[:8] != b"ZXTape!\x1a":
        return []
    fixed = {0x12: 4, 0x20: 2, 0x22: 0, 0x23: 2, 0x24: 2, 0x25: 0, 0x27: 0, 0x34: 8, 0x5A: 9}
    programs, at = [], 10
    while at < len(data):
        block_id = data[at]
        at += 1
        if block_id in fixed:
            at += fixed[block_id]
            continue
        if block_id == 0x10:
            at += 4 + struct.unpack_from("<H", data, at + 2)[0]
        elif block_id in (0x21, 0x30):
            at += 1 + data[at]
        elif block_id == 0x31:
            at += 2 + data[at + 1]
        elif block_id in (0x28, 0x32):
            at += 2 + struct.unpack_from("<H", data, at)[0]
        elif block_id == 0x33:
            at += 1 + 3 * data[at]
        elif block_id == 0x19:
            size = struct.unpack_from("<I", data, at)[0]
            body = data[at + 4:at + 4 + size]
            at += 4 + size
            pause, totp, npp, asp, totd, npd, asd = struct.unpack_from("<HIBBIBB", body, 0)
            pos = 14
            if totp:
                pos += (asp or 256) * (1 + 2 * npp) + 3 * totp
            if not totd or (asd or 256) != 2:
                continue
            pulses = []
            for symbol in range(2):
                words = struct.unpack_from("<%dH" % npd, body, pos + 1)
                pulses.append(next((i for i, w in enumerate(words) if w == 0), npd))
                pos += 1 + 2 * npd
            stream = body[pos:pos + totd // 8]
            if pulses[0] > pulses[1]:
                stream = bytes(b ^ 0xFF for b in stream)
            name, image = split_name(stream)
            if name is not None and e_line_length(image) is not None and e_line_length(image) <= len(image):
                programs.append((zx_name(name), image))
        else:
            raise SystemExit("block 0x%02X not expected in the corpus" % block_id)
    return programs


def main():
    root = sys.argv[1]
    readers = {".p81": p81_programs, ".t81": t81_programs, ".tzx": tzx_programs}
    groups = {}
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if not d.startswith("."))
        for name in sorted(files):
            if name.startswith("."):
                continue
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, root)
            data = open(path, "rb").read()
            groups.setdefault(data, []).append((relative, 0))
            reader = readers.get(os.path.splitext(name)[1].lower())
            if not reader:
                continue
            for number, (program, image) in enumerate(reader(data), start=1):
                print('    {"%s", %d, "%s", %d, "%08X"},' % (relative, number, program, len(image), zlib.crc32(image)))
                groups.setdefault(image, []).append((relative, number))
    print()
    for items in sorted(g for g in groups.values() if len(g) > 1):
        print("    {" + ", ".join('{"%s", %d}' % item for item in sorted(items)) + "},")


if __name__ == "__main__":
    main()
