#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brannoc {

// The ZX81's character set. Display codes are the 64 characters (0 to 63) and their
// inverse-video forms (128 to 191); codes 64 to 66 and 192 to 255 are tokens (keywords
// and functions), 118 is NEWLINE, 126 marks a number's hidden five-byte form; the rest
// stand for nothing that a listing can show.

inline constexpr std::uint8_t kZX81Newline = 0x76;
inline constexpr std::uint8_t kZX81NumberMark = 0x7E;
inline constexpr std::uint8_t kZX81Rem = 0xEA;
inline constexpr std::uint8_t kZX81Space = 0x00;

inline bool IsZX81DisplayCode(std::uint8_t code) { return (code & 0x40U) == 0; }
inline bool IsZX81Inverse(std::uint8_t code) { return (code & 0x80U) != 0; }

// The word a token prints as ("PRINT", "CHR$", "**", "\"\""); empty for codes that are not tokens.
std::string_view ZX81TokenWord(std::uint8_t code);

// The spaces the ZX81 prints around a token: before it (unless a space was just printed
// after a token, or the line has just begun) and after it.
bool ZX81TokenHasLeadingSpace(std::uint8_t code);
bool ZX81TokenHasTrailingSpace(std::uint8_t code);

// A display code in the escape form, the text that converters from text to .P read back:
// block graphics as a backslash and a drawing of the left and right halves (' top,
// . bottom, : both, space neither), the grey chequers as \## \,, \~~ and their inverse
// forms \@@ \;; \!!, other inverse-video characters as % and the character, the pound
// sign as "£" (UTF-8).
std::string_view ZX81EscapeText(std::uint8_t displayCode);

// A byte that is no character, in the escape form: \{0xNN}.
std::string ZX81HexEscape(std::uint8_t code);

// A display code as Unicode text: the graphics as block elements (the chequers from
// Symbols for Legacy Computing), inverse-video graphics as their inverse block; an
// inverse-video character as its plain character (the caller shows the inversion).
std::string_view ZX81UnicodeText(std::uint8_t displayCode);

// Whether ZX81UnicodeText already shows the code as the ZX81 does, inversion included.
inline bool ZX81UnicodeShowsInversion(std::uint8_t displayCode) { return (displayCode & 0x3FU) <= 10; }

}  // namespace brannoc
