#pragma once

#include <string>

#include "core/user_prompt.h"

namespace brannoc {

inline constexpr const char* kFileNotFoundTitle = "File Not Found";
// Follows the file's path in the "File Not Found" message.
inline constexpr const char* kFileNotFoundSuffix = " not found.";

// The longest value ReadIniValue gives, in characters.
inline constexpr std::size_t kIniValueMaxLength = 254;

// The value of key in the section of the INI file at path. A missing file is told to the
// user ("File Not Found", the path and " not found.", error icon) and gives "".
// Section and key names match without regard to case; of several sections of the same
// name only the first counts, and in it the first line with the key; the value is the
// text after the first "=", without the blanks around it and without one pair of
// enclosing quotation marks (single or double), cut to 254 characters. A missing section,
// key or value, and a file that cannot be read, give "". Section names are passed without
// brackets. Lines that are neither "[section]" headers nor "key=value" lines are ignored.
std::string ReadIniValue(const std::string& path, const std::string& section, const std::string& key,
                         UserPrompt& prompt);

// Whether some line of the file at path reads exactly "[" + section + "]" (same case,
// nothing before or after; CR LF and LF line ends). A missing file is told as in
// ReadIniValue and gives false. When the file exists but cannot be read, gives false and,
// if readError is given, puts the system's description there (else leaves it empty).
bool SectionExists(const std::string& path, const std::string& section, UserPrompt& prompt,
                   std::string* readError = nullptr);

}  // namespace brannoc
