#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace brannoc {

// The field separator of a DAT entry line: NOT SIGN, one byte in Windows-1252.
inline constexpr char kCp1252NotSign = '\xAC';

// The length of the valid UTF-8 sequence at the start of text (not empty) and its code
// point; 0 when it is not a valid sequence (cut short, overlong, a surrogate, past U+10FFFF).
std::size_t DecodeUtf8(std::string_view text, char32_t& codePoint);

// Text in memory is UTF-8; the files Brannoc writes and reads are Windows-1252.
// The code page's table comes from the system's iconv; a conversion costs the same for
// every byte, whatever the text holds. Policy:
// - a character that Windows-1252 cannot hold is written as one "?", and so is each byte
//   of text that is not valid UTF-8;
// - the five bytes that Windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) read
//   as U+0081, U+008D, U+008F, U+0090, U+009D and are written back as the same bytes, so
//   that reading and writing again never loses a byte.
std::string Utf8ToCp1252(std::string_view utf8);
std::string Cp1252ToUtf8(std::string_view cp1252);

// The same, appending to out. AppendUtf8AsCp1252 gives false when it wrote a "?" for a
// character or byte that Windows-1252 cannot hold.
bool AppendUtf8AsCp1252(std::string& out, std::string_view utf8);
void AppendCp1252AsUtf8(std::string& out, std::string_view cp1252);

// A value written into a text file: as AppendUtf8AsCp1252, with every line break that is
// a bare LF written as CR LF, so that each line of the file ends with CR LF.
bool AppendFileText(std::string& out, std::string_view utf8);

// The upper-case letter of a Windows-1252 byte (a-z, the accented small letters,
// š, œ, ž, ÿ); every other byte stands unchanged.
char Cp1252Upper(char c);

// Every byte of a Windows-1252 text through Cp1252Upper.
void Cp1252UpperInPlace(std::string& cp1252);

}  // namespace brannoc
