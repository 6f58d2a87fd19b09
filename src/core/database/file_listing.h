#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

struct dirent;

namespace brannoc {

// One entry of the file pane's filter list.
struct FilterEntry {
  std::string_view caption;  // as the list shows it
  std::string_view pattern;  // ";"-separated wildcard patterns
  std::string_view cliName;  // the name brannoc-cli's --filter takes
};

// The four filters of old, and one for a collection as it is kept: its programs, tapes,
// the archives and single compressed files the scan looks into, and recordings. "All
// files." stays last and is the default.
inline constexpr std::array<FilterEntry, 5> kFilters = {{
    {"All ZX81 files.", "*.P;*.81;*.O;*.80;*.Z81;*.T81;*.TZX;*.WAV", "zx81"},
    {"'P'&'81' files only.", "*.P", "p"},
    {"'Z81' images only.", "*.Z81", "z81"},
    {"ZX81 programs, tapes, archives and recordings.",
     "*.P;*.81;*.P81;*.T81;*.TZX;*.Z81;*.ZIP;*.7Z;*.RAR;*.TAR;*.TGZ;*.TBZ;*.TBZ2;*.TXZ;*.TZST;*.TLZ;*.LHA;*.LZH;"
     "*.GZ;*.BZ2;*.XZ;*.LZMA;*.ZST;*.WAV;*.FLAC",
     "collection"},
    {"All files.", "*.*", "all"},
}};
inline constexpr std::size_t kAllFilesFilter = 4;
inline constexpr std::size_t kCollectionFilter = 3;

// Whether a file name matches one of the ";"-separated wildcard patterns ("*" any run,
// "?" one character), without regard to case. "*.*" matches every name, with or
// without a ".".
bool MatchesPattern(std::string_view name, std::string_view patterns);

// The file pane's listing: the names of the regular files of dir (symbolic links to
// regular files included) that match the patterns, hidden files left out, in ascending
// order of name without regard to case. Directories, FIFOs, sockets and devices are never
// listed. On failure gives an empty list and, when error is given, the system's
// description.
std::vector<std::string> ListFiles(const std::string& dir, std::string_view patterns,
                                   std::string* error = nullptr);

// What a folder entry is to a listing: a regular file (or a symbolic link to one), a
// folder (never through a symbolic link, so that no walk can loop), or something else.
enum class EntryKind { Other, File, Folder };
EntryKind ListingEntryKind(int dirFd, const ::dirent& entry);

// Ascending order of names without regard to (ASCII) case; equal names by their bytes.
bool NameLess(std::string_view a, std::string_view b);

}  // namespace brannoc
