#pragma once

#include <string>
#include <string_view>

namespace brannoc {

// Text from outside (file and member names, paths, values read from files) as it may be
// shown on a terminal, in a log or in a message box without doing anything there: a name
// that holds a line break cannot forge a line, one that holds ESC cannot retitle the
// terminal. A backslash is written as \\, tab, CR and LF as \t, \r and \n, every other
// control character (C0, DEL, and C1 from U+0080 to U+009F) and every byte that is not
// part of valid UTF-8 as \x and two upper-case hexadecimal digits per byte. Everything
// else, UTF-8 characters included, stays as it is.
void AppendVisible(std::string& out, std::string_view text);
std::string VisibleText(std::string_view text);

}  // namespace brannoc
