#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace brannoc {

// One character of a listing as the ZX81 prints it: a display code, or a byte that is no
// character at all (shown in hex).
struct ListingChar {
  std::uint8_t code = 0;
  bool unknown = false;

  bool operator==(const ListingChar&) const = default;
};

struct ListingLine {
  int number = 0;
  // The line as the ZX81 lists it: the number right-aligned in four places, a space, then
  // the statement with its keywords written out; a number's hidden five-byte form is not
  // shown, and neither is the NEWLINE that ends the line.
  std::vector<ListingChar> chars;
  // The statement's bytes as stored, hidden numbers included, NEWLINE excluded: the
  // converters' markups are written from these, since the words above no longer tell a
  // keyword from the same letters typed one by one.
  std::vector<std::uint8_t> statement;
};

struct BasicListing {
  std::vector<ListingLine> lines;
  // Why the listing stops before the display file; empty when every line was listed.
  std::string note;
};

// Why the bytes are not a ZX81 memory image whose program can be listed; empty when they
// are: a file of at most 65536 bytes whose D_FILE points behind the system variables and
// no further than just past the file's end.
std::string NotAZX81ImageReason(std::span<const std::uint8_t> image);

// The BASIC lines from the first one (offset 116) up to D_FILE. A REM line is shown byte
// by byte, machine code included. A line whose length runs past D_FILE, or a line number
// above 16383 (which is how the ZX81 finds the end of a program), ends the listing with a
// note. Never reads outside the image.
BasicListing ListBasicProgram(std::span<const std::uint8_t> image);

// A listing line in the escape form (see ZX81EscapeText; bytes that are no character as
// \{0xNN}): the screen markup of listing_markup.h.
std::string ListingLineText(const ListingLine& line);

// The whole listing in the escape form, one line each, the note (if any) last as a comment
// line starting with "# ", which the converters skip.
std::string ListingText(const BasicListing& listing);

}  // namespace brannoc
