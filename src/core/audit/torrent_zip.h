#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brannoc {

// One member of a zip to be made: its name, with "/" between folders, and its bytes.
struct TorrentZipMember {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

// Makes zip the archive of members written the TorrentZip way, so that the same members
// give the same bytes wherever they are zipped (with the same zlib deflate) and ROM
// managers take the zip as already sorted:
// - members in the order of their names with A-Z lower-cased, byte by byte (names equal
//   so are ordered as given); a "\" in a name is stored as "/";
// - each deflated by zlib at level 9 (raw deflate, 32 KiB window, memLevel 8, default
//   strategy), method 8, flag bit 1 ("maximum compression"), version needed 2.0, made by
//   0 (MS-DOS), time 23:32 of 1996-12-24, no extra field, no comment, attributes 0;
// - a name is stored in code page 437 where that holds all of it, else as UTF-8 with flag
//   bit 11;
// - the archive's comment "TORRENTZIPPED-" and the CRC-32 of the central directory's
//   bytes in eight upper-case hexadecimal digits.
// Gives false with error, and zip empty, for what a zip without Zip64 records cannot hold
// (65535 members or more, a size or an offset of 4 GiB or more, a name of more than 65535
// bytes), for an empty name and for two members of one name.
bool MakeTorrentZip(std::span<const TorrentZipMember> members, std::string& zip, std::string& error);

// The bytes a name is stored as in a TorrentZip archive, and whether they are UTF-8 (flag
// bit 11): code page 437 where it has every character; else UTF-8; a name that is not
// valid UTF-8 as it is, without the flag.
std::string TorrentZipStoredName(std::string_view name, bool& utf8);

// A member of an existing zip as read back.
struct ZipContent {
  std::string name;  // the UTF-8 form where the zip marks its name as such, else as stored
  std::uint64_t size = 0;
  std::uint32_t crc = 0;  // of the bytes as read
  bool regular = true;    // a plain file, not a folder or a link
};

// The members of the zip at path in the order stored, each read whole through libarchive
// to give its size and CRC-32. Gives false with error when the file is no zip, is damaged
// (a member whose bytes fail their CRC-32 too) or holds an encrypted member.
bool ListZipContents(const std::string& path, std::vector<ZipContent>& contents, std::string& error);

}  // namespace brannoc
