#pragma once

#include <string>
#include <string_view>

namespace brannoc {

// The folder that holds the running program, canonical, without a trailing "/" (but
// "/" itself for the root).
std::string GetAppPath();

// The canonical form of an existing path; empty when the path does not exist. There is
// no length limit: an empty program folder would put the settings file at the root.
std::string GetLongPath(const std::string& path);

// The last component of a path (of its canonical form when it exists).
std::string GetFileName(const std::string& path);

// False for the empty path; true for a directory; true for a regular file that is not
// hidden; false otherwise and whenever the lookup fails.
bool FileExists(const std::string& path);

// A name that the file system treats as hidden: it starts with ".".
bool IsHiddenName(std::string_view name);

// Whether name ends with suffix, ASCII letters in either case (extensions are named so).
bool EndsWithNoCase(std::string_view name, std::string_view suffix);

// dir and name joined with one "/".
std::string JoinPath(std::string_view dir, std::string_view name);

}  // namespace brannoc
