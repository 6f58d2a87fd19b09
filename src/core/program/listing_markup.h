#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/program/basic_listing.h"

namespace brannoc {

// How a listing is written as text.
//
// kScreen: what the ZX81 shows, in the escape form (ZX81EscapeText); for reading.
//
// kZxText2P and kZmakebas: text that ZXText2P 1.0 and zmakebas (-p, ZX81 output) read
// back into the program's bytes (the hidden five-byte numbers aside, which both work out
// again from the digits). Both converters drop spaces outside strings and REM lines, read
// keywords from their words, and stop a REM's tokenising at the word REM.
//
// ZXText2P: the pound as "#", the quote image as \", inverse characters as "%" and the
// character, the block graphics as \ and two drawing characters (\## \,, \~~ and their
// inverse forms \@@ \;; \!! for the chequers). Inside a REM it reads backslash and "%"
// literally, and it has no way to give a byte as a number: a keyword inside a string or a
// REM is written as its word (ZXText2P types it back letter by letter), and a byte it
// cannot type at all (one that is no character, or a graphic or inverse character inside a
// REM) as !{0xNN}, which ZXText2P refuses, so such a listing is not read back wrong.
//
// zmakebas: the pound as \\ (\{12} at a line's end, where \\ would join the next line),
// inverse pound \@, the quote image as `, inverse letters as lower case, other inverse
// characters as \ and the character, block graphics as \ and two drawing characters (the
// chequers \!: \!. \!' and inverse \|: \|. \|'), and any byte as \{N} (decimal): keywords
// inside strings and REM lines, bytes that are no character, a space outside a string,
// EXP (which zmakebas takes for DEF FN), a keyword that touches a letter, the first of
// letters that would make a keyword, and a number's hidden form inside a string.
enum class ListingMarkup { kScreen, kZxText2P, kZmakebas };

inline constexpr std::array<ListingMarkup, 3> kListingMarkups = {ListingMarkup::kScreen, ListingMarkup::kZxText2P,
                                                                  ListingMarkup::kZmakebas};

// "screen", "zxtext2p", "zmakebas".
std::string_view ListingMarkupName(ListingMarkup markup);
std::optional<ListingMarkup> ListingMarkupByName(std::string_view name);

// One line in the markup, without its line end.
std::string ListingLineText(const ListingLine& line, ListingMarkup markup);

// The whole listing in the markup, one line each, the note (if any) last as a line starting
// with "# ", which both converters skip.
std::string ListingText(const BasicListing& listing, ListingMarkup markup);

}  // namespace brannoc
