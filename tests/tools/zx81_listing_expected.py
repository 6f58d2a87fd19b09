#!/usr/bin/env python3
"""Works out the screen and BASIC listing of ZX81 memory images a second, independent way.

Written from the ZX81 manual's character set and token table, and from how the machine
lists a program (keywords spaced as on its screen, a number's hidden five-byte form not
shown); it never runs the program under test. Its output is the expected text of the tests
that read real files: the screen as 24 rows in the escape form (or one "# No screen" line),
an empty line, the listing in the escape form and its closing note.

Usage: zx81_listing_expected.py FILE [OUT]   (writes to OUT, or to standard output)
"""
import sys

BASE = 0x4009
PROGRAM = 0x407D - BASE

# Character codes 0 to 63 in the escape form: the block graphics drawn as two halves
# (' top, . bottom, : both), the chequers, then the printable characters.
GRAPHICS = [" ", "\\' ", "\\ '", "\\''", "\\. ", "\\: ", "\\.'", "\\:'", "\\##", "\\,,", "\\~~"]
PRINTABLE = "\"£$:?()><=+-*/;,." + "0123456789" + "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
CHARS = GRAPHICS + list(PRINTABLE)
assert len(CHARS) == 64
# Their inverse video, codes 128 to 191.
INVERSE = ["\\::", "\\.:", "\\:.", "\\..", "\\':", "\\ :", "\\'.", "\\ .", "\\@@", "\\;;", "\\!!"]
INVERSE += ["%" + c for c in PRINTABLE]
assert len(INVERSE) == 64

FUNCTIONS = {0x40: "RND", 0x41: "INKEY$", 0x42: "PI"}
KEYWORDS = ('"" AT TAB - CODE VAL LEN SIN COS TAN ASN ACS ATN LN EXP INT SQR SGN ABS PEEK USR '
            'STR$ CHR$ NOT ** OR AND <= >= <> THEN TO STEP LPRINT LLIST STOP SLOW FAST NEW '
            'SCROLL CONT DIM REM FOR GOTO GOSUB INPUT LOAD LIST LET PAUSE NEXT POKE PRINT PLOT '
            'RUN SAVE RAND IF CLS UNPLOT CLEAR RETURN COPY').split()
assert len(KEYWORDS) == 64
TOKENS = dict(FUNCTIONS)
for i, word in enumerate(KEYWORDS):
    if word != "-":
        TOKENS[0xC0 + i] = word

NEWLINE, NUMBER, REM = 0x76, 0x7E, 0xEA


def char(code):
    return INVERSE[code - 0x80] if code & 0x80 else CHARS[code]


def word(w):
    return w.isalpha() or w.endswith("$")


def list_line(body):
    """The statement bytes of one line (NEWLINE taken off) as text."""
    out = []
    # The machine puts a space before a keyword from ** on that starts with a letter,
    # and after a keyword or function (codes 192 up) that ends in a letter or $; a space
    # after a keyword stands in for the next keyword's leading one.
    spaced = True
    rem = bool(body) and body[0] == REM
    i = 0
    while i < len(body):
        b = body[i]
        i += 1
        if b == NUMBER and not rem:
            i += 5
        elif b < 0x40 or 0x80 <= b < 0xC0:
            out.append(char(b))
            if b != 0:
                spaced = False
        elif b in TOKENS:
            w = TOKENS[b]
            if b >= 0xD8 and w[0].isalpha() and not spaced:
                out.append(" ")
            out.append(w)
            spaced = False
            if b >= 0xC0 and word(w):
                out.append(" ")
                spaced = True
        else:
            out.append("\\{0x%02X}" % b)
            spaced = False
    return "".join(out)


def listing(image):
    d_file = (image[3] | image[4] << 8) - BASE
    if not PROGRAM <= d_file <= len(image):
        return ["# No program."]
    lines = []
    at = PROGRAM
    while at < d_file:
        if d_file - at < 4:
            lines.append("# The listing ends at 0x%04X: a line's header runs past D_FILE." % (at + BASE))
            break
        number = image[at] * 256 + image[at + 1]
        if number > 16383:
            lines.append("# The listing ends at 0x%04X: what follows up to D_FILE is not a BASIC line."
                         % (at + BASE))
            break
        size = image[at + 2] + 256 * image[at + 3]
        end = at + 4 + size
        if end > d_file:
            lines.append("# The listing ends at line %d: its length runs past D_FILE." % number)
            break
        body = image[at + 4:end]
        if body and body[-1] == NEWLINE:
            body = body[:-1]
        lines.append("%4d " % number + list_line(body))
        at = end
    return lines


UNICODE = [" ", "▘", "▝", "▀", "▖", "▌", "▞", "▛", "▒", "\U0001FB8F", "\U0001FB8E"]
UNICODE_INVERSE = ["█", "▟", "▙", "▄", "▜", "▐", "▚", "▗", "\U0001FB90", "\U0001FB91", "\U0001FB92"]


def screen_char(code):
    low = code & 0x3F
    if low <= 10:
        return (UNICODE_INVERSE if code & 0x80 else UNICODE)[low]
    return char(code)


def screen(image):
    d_file = (image[3] | image[4] << 8) - BASE
    if d_file == len(image):
        return ["# No screen: the file ends where the display file would begin."]
    if not PROGRAM <= d_file < len(image):
        return ["# No screen: D_FILE points outside the file."]
    if image[d_file] != NEWLINE:
        return ["# No screen: D_FILE does not point at a NEWLINE."]
    rows = []
    at = d_file + 1
    for row in range(24):
        codes = []
        while True:
            if at >= len(image):
                return ["# No screen: the display file is cut short by the end of the file."]
            b = image[at]
            at += 1
            if b == NEWLINE:
                break
            if len(codes) == 32:
                return ["# No screen: row %d is longer than 32 characters." % (row + 1)]
            if b & 0x40:
                return ["# No screen: row %d holds a code that is no character." % (row + 1)]
            codes.append(b)
        codes += [0] * (32 - len(codes))
        rows.append("".join(screen_char(c) for c in codes))
    return rows


def main():
    image = open(sys.argv[1], "rb").read()
    text = "\n".join(screen(image) + [""] + listing(image)) + "\n"
    if len(sys.argv) > 2:
        with open(sys.argv[2], "w", encoding="utf-8") as out:
            out.write(text)
    else:
        sys.stdout.write(text)


if __name__ == "__main__":
    main()
