#!/usr/bin/env python3
"""Reads a CSV file back with Python's csv module, as a second and independent reader.

The file must be UTF-8 (strictly: a byte that is not UTF-8 fails the read, and a byte-order
mark stays in the first field) and well-formed CSV (strict quoting).

Usage: csv_fields.py FILE
Prints one line per record: its fields, each as the hexadecimal of its UTF-8 bytes,
separated by single blanks (an empty field is empty), so that any text comes through.
Exits with 1 and a message on standard error when the file cannot be read so.
"""
import csv
import sys


def main():
    try:
        with open(sys.argv[1], encoding="utf-8", errors="strict", newline="") as f:
            for record in csv.reader(f, strict=True):
                print(" ".join(field.encode("utf-8").hex() for field in record))
    except (UnicodeDecodeError, csv.Error) as failure:
        print(failure, file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
