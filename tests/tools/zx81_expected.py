#!/usr/bin/env python3
"""Works out the catalogue rows of ZX81 files a second, independent way.

A plain re-implementation of the analysis (ZX81 name and BASIC CRC-32) and of the row
that a scan makes, with zlib's crc32 for the checksums. Its output is the expected
table of the tests that read real files; it never runs the program under test.

Usage: zx81_expected.py ROOT FILE...   (FILE relative to ROOT)
Prints one C++ table entry per file: path, ZX name, length, file CRC, BASIC CRC,
comment, and (as a comment) the step that gave the name.
"""
import os
import sys
import zlib

CHARS = " " + "_" * 10 + "\"#$:?()><=+-*/;,." + "0123456789" + "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
assert len(CHARS) == 64


def char_text(code):
    if code & 0x40:
        return "_"
    return CHARS[code & 0x3F]


def zx_text(data):
    return "".join(char_text(b) for b in data)


class Beyond(Exception):
    pass


def file_derived(name):
    upper = "".join(chr(ord(c) - 32) if "a" <= c <= "z" else c for c in name)
    return upper.split(".", 1)[0]


def size_class(length):
    for limit, text in ((1024, "(1Kb)"), (2048, "(TS1000 or 16Kb)"), (16384, "(16Kb)"),
                        (32768, "(32Kb)"), (65536, "(64Kb)")):
        if length <= limit:
            return text
    return ""


def analyse(image, file_name):
    """Gives (name, basic_crc or None, step)."""
    size = len(image)
    if size == 0 or size > 65536:
        return "", None, "not read"

    def peek(offset):
        if offset < 0 or offset >= size - 1:
            return 0
        return image[offset] | image[offset + 1] << 8

    def at(offset):
        if offset < 0 or offset >= size:
            raise Beyond()
        return image[offset]

    v = peek(3) - 16393
    if not 122 <= v <= size - 1:
        return "", None, "no BASIC segment"
    crc = "%08X" % zlib.crc32(bytes(image[122:v + 1]))
    try:
        name, step = find_name(image, size, peek, at)
    except Beyond:
        return "", crc, "beyond the image"
    if name is None:
        return file_derived(file_name), crc, step + ", file-derived"
    return name, crc, step


def find_name(image, size, peek, at):
    nxtlin = peek(32)
    n = nxtlin - 16391
    if n >= size:
        return "", "NXTLIN beyond the image"
    if n > 2:
        while n > 0:
            if at(n) == 0x76 or n == 115:
                break
            n -= 1
        t = at(n + 5)
        if t in (0xF8, 0x62):
            if at(n + 6) != 0x0B:
                return None, "NXTLIN line without quote"
            last = nxtlin - 16390
            s = "".join(char_text(at(k)) for k in range(n + 7, last + 1))
            if s and len(s) <= 25:
                if t == 0xF8:
                    return s, "NXTLIN SAVE"
                p = s.find("P") + 1
                keep = len(s) - p - 1
                right = s[len(s) - keep:] if keep > 0 else ""
                return right[:-1], "NXTLIN 0x62"
    for k in range(115, size - 12):
        if image[k] == 0x38 and image[k + 1] == 0x26 and image[k + 2] == 0x3B and image[k + 5] == 0x35:
            if k + 7 >= size - 1:
                return "", "first signature at the end"
            end = image.find(0x0B, k + 7)
            s = zx_text(image[k + 7:end if end >= 0 else size])
            return s[:-1], "first signature"
    for k in range(115, size - 6):
        if image[k] == 0x00 and image[k + 1] == 0xF8 and image[k + 2] == 0x0B:
            end = image.find(0x0B, k + 3)
            s = zx_text(image[k + 3:end if end >= 0 else size])
            if s and len(s) < 25 and "_" not in s:
                return s, "second signature"
            break
    s = zx_text(image[54:83]).strip(" ")
    if not s or "_" in s:
        return None, "printer buffer empty"
    return s, "printer buffer"


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def main():
    root = sys.argv[1]
    for rel in sys.argv[2:]:
        with open(os.path.join(root, rel), "rb") as f:
            data = f.read()
        base = os.path.basename(rel)
        name, crc, step = analyse(data, base)
        row = [rel, name, str(len(data)), "%08X" % zlib.crc32(data), crc or "",
               name + " " + size_class(len(data))]
        print("    {" + ", ".join(c_string(x) for x in row) + "},  // " + step)


if __name__ == "__main__":
    main()
