#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/collection/tape_formats.h"

struct archive;

namespace brannoc {

// One entry of an archive, as its directory gives it.
struct ArchiveMember {
  std::uint32_t index = 0;  // its place among all entries, from 0
  std::string path;         // its name in the archive, as stored
  bool regular = false;     // a plain file (not a folder, link or device)
  bool encrypted = false;
};

enum class MemberRead { Whole, TooLarge, Failed };

// An archive read member by member with libarchive, from an open file or from memory: of
// kind Archive (zip, 7z, rar, tar, lha, the tar ones also compressed), or Compressed (one
// file compressed on its own, given as one member named after the compressed file's name,
// fileName, without its extension). Which format and compression it is comes from the
// content. Nothing is ever written: members are only read into memory.
class ArchiveReader {
 public:
  // Reads the archive in the file open as fd, from its start, without moving fd's offset.
  // fd must stay open while the reader lives.
  static std::unique_ptr<ArchiveReader> OpenFile(int fd, ContainerKind kind, std::string_view fileName,
                                                 std::string& error);
  // Reads the archive held in bytes, which must outlive the reader.
  static std::unique_ptr<ArchiveReader> OpenMemory(std::span<const std::uint8_t> bytes, ContainerKind kind,
                                                   std::string_view fileName, std::string& error);

  ~ArchiveReader();
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;

  // Moves to the next entry. Gives false at the end, and on a damaged directory (error set).
  bool Next(ArchiveMember& member, std::string& error);

  // The current entry's data, at most limit bytes: TooLarge (bytes emptied) as soon as it
  // would hold more, so an entry that inflates without end costs no more than limit.
  MemberRead ReadData(std::size_t limit, std::vector<std::uint8_t>& bytes, std::string& error);

  struct FileSource;  // the reading callbacks' state, for an archive in a file

 private:
  ArchiveReader(ContainerKind kind, std::string_view fileName);
  // False, with why, when a file read as Compressed holds no compression.
  bool Compressed(std::string& error) const;

  ::archive* archive_ = nullptr;
  // For a Compressed file, its one member's name; empty for an archive of members.
  std::string compressedMember_;
  std::unique_ptr<FileSource> file_;
  std::uint32_t nextIndex_ = 0;
};

}  // namespace brannoc
