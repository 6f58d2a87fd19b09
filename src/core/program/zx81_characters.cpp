#include "core/program/zx81_characters.h"

#include <array>
#include <cstdio>

namespace brannoc {

namespace {

// Codes 192 to 255, as the ZX81 manual's character set lists them; 195 has no word.
constexpr std::array<std::string_view, 64> kTokens = {
    "\"\"",  "AT",     "TAB",   "",       "CODE",   "VAL",   "LEN",   "SIN",   "COS",    "TAN",   "ASN",
    "ACS",   "ATN",    "LN",    "EXP",    "INT",    "SQR",   "SGN",   "ABS",   "PEEK",   "USR",   "STR$",
    "CHR$",  "NOT",    "**",    "OR",     "AND",    "<=",    ">=",    "<>",    "THEN",   "TO",    "STEP",
    "LPRINT", "LLIST", "STOP",  "SLOW",   "FAST",   "NEW",   "SCROLL", "CONT", "DIM",    "REM",   "FOR",
    "GOTO",  "GOSUB",  "INPUT", "LOAD",   "LIST",   "LET",   "PAUSE", "NEXT",  "POKE",   "PRINT", "PLOT",
    "RUN",   "SAVE",   "RAND",  "IF",     "CLS",    "UNPLOT", "CLEAR", "RETURN", "COPY"};

// Codes 64 to 66: functions written without spaces.
constexpr std::array<std::string_view, 3> kLowTokens = {"RND", "INKEY$", "PI"};

constexpr std::array<std::string_view, 64> kEscape = {
    " ",   "\\' ", "\\ '", "\\''", "\\. ", "\\: ", "\\.'", "\\:'", "\\##", "\\,,", "\\~~", "\"", "£",
    "$",   ":",    "?",    "(",    ")",    ">",    "<",    "=",    "+",    "-",    "*",    "/",  ";",
    ",",   ".",    "0",    "1",    "2",    "3",    "4",    "5",    "6",    "7",    "8",    "9",  "A",
    "B",   "C",    "D",    "E",    "F",    "G",    "H",    "I",    "J",    "K",    "L",    "M",  "N",
    "O",   "P",    "Q",    "R",    "S",    "T",    "U",    "V",    "W",    "X",    "Y",    "Z"};

// The inverse-video graphics, 128 to 138; 139 to 191 are % and the plain character.
constexpr std::array<std::string_view, 11> kInverseGraphicEscape = {
    "\\::", "\\.:", "\\:.", "\\..", "\\':", "\\ :", "\\'.", "\\ .", "\\@@", "\\;;", "\\!!"};

constexpr std::array<std::string_view, 11> kGraphicUnicode = {
    " ", "▘", "▝", "▀", "▖", "▌", "▞", "▛", "▒", "\U0001FB8F", "\U0001FB8E"};
constexpr std::array<std::string_view, 11> kInverseGraphicUnicode = {
    "█", "▟", "▙", "▄", "▜", "▐", "▚", "▗", "\U0001FB90", "\U0001FB91", "\U0001FB92"};

// The inverse-video escapes, built once: "%" and the plain character.
const std::array<std::string, 64>& InverseEscapes() {
  static const std::array<std::string, 64> escapes = [] {
    std::array<std::string, 64> all;
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = "%" + std::string(kEscape[i]);
    return all;
  }();
  return escapes;
}

}  // namespace

std::string_view ZX81TokenWord(std::uint8_t code) {
  if (code >= 0xC0) return kTokens[code - 0xC0U];
  if (code >= 0x40 && code <= 0x42) return kLowTokens[code - 0x40U];
  return {};
}

// Keywords from ** on that begin with a letter get the leading space; tokens from 192 on
// that end in a letter, a digit or "$" get the trailing one.
bool ZX81TokenHasLeadingSpace(std::uint8_t code) {
  if (code < 0xD8) return false;
  const char first = kTokens[code - 0xC0U].front();
  return first >= 'A' && first <= 'Z';
}

bool ZX81TokenHasTrailingSpace(std::uint8_t code) {
  if (code < 0xC0) return false;
  const std::string_view word = kTokens[code - 0xC0U];
  if (word.empty()) return false;
  const char last = word.back();
  return last == '$' || (last >= 'A' && last <= 'Z') || (last >= '0' && last <= '9');
}

std::string_view ZX81EscapeText(std::uint8_t displayCode) {
  const std::size_t plain = displayCode & 0x3FU;
  if (!IsZX81Inverse(displayCode)) return kEscape[plain];
  if (plain < kInverseGraphicEscape.size()) return kInverseGraphicEscape[plain];
  return InverseEscapes()[plain];
}

std::string ZX81HexEscape(std::uint8_t code) {
  std::array<char, 12> text{};
  std::snprintf(text.data(), text.size(), "\\{0x%02X}", code);
  return text.data();
}

std::string_view ZX81UnicodeText(std::uint8_t displayCode) {
  const std::size_t plain = displayCode & 0x3FU;
  if (plain < kGraphicUnicode.size()) {
    return IsZX81Inverse(displayCode) ? kInverseGraphicUnicode[plain] : kGraphicUnicode[plain];
  }
  return kEscape[plain];
}

}  // namespace brannoc
