#!/usr/bin/env python3
"""Reads a RetroArch playlist back with Python's json module, as a second and independent reader.

The file must be strict UTF-8 JSON holding the playlist's fields as RetroArch writes them for
entries whose core it detects itself: version "1.5", empty default core, the display and sort
modes 0, and items of exactly path, label, core_path and core_name "DETECT", crc32 as eight
upper-case hexadecimal digits and "|crc", db_name "Sinclair - ZX 81.lpl".

Usage: playlist_fields.py FILE
Prints one line per item: its path and its label, each as the hexadecimal of its UTF-8 bytes,
then its CRC-32's eight digits, separated by single blanks.
Exits with 1 and a message on standard error when the file is not such a playlist.
"""
import json
import re
import sys

HEAD = {
    "version": "1.5",
    "default_core_path": "",
    "default_core_name": "",
    "label_display_mode": 0,
    "right_thumbnail_mode": 0,
    "left_thumbnail_mode": 0,
    "sort_mode": 0,
}
ITEM_KEYS = ["path", "label", "core_path", "core_name", "crc32", "db_name"]


def fail(message):
    print(message, file=sys.stderr)
    sys.exit(1)


def main():
    try:
        with open(sys.argv[1], encoding="utf-8", errors="strict") as f:
            playlist = json.load(f)
    except (UnicodeDecodeError, json.JSONDecodeError) as failure:
        fail(failure)
    if list(playlist.keys()) != list(HEAD.keys()) + ["items"]:
        fail("fields: %s" % list(playlist.keys()))
    for key, value in HEAD.items():
        if playlist[key] != value or type(playlist[key]) is not type(value):
            fail("%s: %r" % (key, playlist[key]))
    for item in playlist["items"]:
        if list(item.keys()) != ITEM_KEYS:
            fail("item fields: %s" % list(item.keys()))
        if item["core_path"] != "DETECT" or item["core_name"] != "DETECT":
            fail("core: %r %r" % (item["core_path"], item["core_name"]))
        if item["db_name"] != "Sinclair - ZX 81.lpl":
            fail("db_name: %r" % item["db_name"])
        crc = re.fullmatch(r"([0-9A-F]{8})\|crc", item["crc32"])
        if not crc:
            fail("crc32: %r" % item["crc32"])
        print(item["path"].encode("utf-8").hex(), item["label"].encode("utf-8").hex(), crc.group(1))


if __name__ == "__main__":
    main()
