#include "core/collection/row_program.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "core/collection/archive_reader.h"
#include "core/collection/container_limits.h"
#include "core/collection/file_reading.h"
#include "core/collection/tape_formats.h"
#include "core/tape_audio/sound_file.h"

namespace brannoc {

namespace {

using Kind = OriginNode::Kind;

std::string TooLarge() {
  return "The bytes are more than a ZX81 memory image (" + std::to_string(kMaxZX81ImageLength) + " bytes).";
}

// The member of the archive at step (by its entry number, checked against its name), at
// most limit bytes of it.
bool ReadMember(ArchiveReader& reader, const OriginNode& step, std::size_t limit, std::vector<std::uint8_t>& bytes,
                std::string& error) {
  ArchiveMember member;
  while (reader.Next(member, error)) {
    if (member.index != step.index) continue;
    if (member.path != step.name) break;
    if (member.encrypted) {
      error = "The member " + step.name + " is encrypted.";
      return false;
    }
    switch (reader.ReadData(limit, bytes, error)) {
      case MemberRead::Whole: return true;
      case MemberRead::TooLarge: error = limit == kMaxZX81ImageLength ? TooLarge() : "The member is too large."; return false;
      case MemberRead::Failed: return false;
    }
  }
  if (error.empty()) error = "The archive no longer holds " + step.name + ".";
  return false;
}

// The program at step of a decoded recording, found again by its number and name.
bool TakeRecordedProgram(SoundTape tape, const OriginNode& step, std::vector<std::uint8_t>& bytes, std::string& error) {
  if (step.index == 0 || step.index > tape.programs.size() || tape.programs[step.index - 1].name != step.name) {
    error = "The recording no longer holds program " + std::to_string(step.index) + ".";
    if (!tape.error.empty()) error += " " + tape.error + ".";
    return false;
  }
  bytes = std::move(tape.programs[step.index - 1].image);
  return true;
}

// programOnly: the bytes must be a ZX81 memory image at most; else a row of a container
// (a tape or an archive, loose or inside another) gives the container's bytes, within the
// bounds a scan reads it in.
bool ReadThroughOrigin(const RowOrigin& origin, bool programOnly, std::vector<std::uint8_t>& bytes, std::string& error) {
  const std::vector<const OriginNode*> chain = origin.Chain();
  if (chain.size() < 2 || chain[0]->kind != Kind::Folder || chain[1]->kind != Kind::File) {
    error = "The row was not read from a file: it was imported or typed in.";
    return false;
  }
  const std::string path = origin.Path();
  const FileHandle fd(OpenForReading(path));
  struct stat st {};
  if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = path + ": not a regular file";
    return false;
  }

  // Each step reads one level deeper: what holds the bytes now, and of which kind it is.
  ContainerKind kind = ContainerKindOf(chain[1]->name);
  const bool whole = chain.size() == 2;
  const auto length = static_cast<std::uint64_t>(st.st_size);
  const std::size_t limit = whole ? (programOnly ? kMaxZX81ImageLength : kMaxNestedArchiveBytes) : kMaxTapeBytes;
  const bool archiveFile = !whole && IsArchive(kind);
  // A loose recording's program is decoded again as the file streams, whatever its length.
  if (!whole && kind == ContainerKind::Sound) {
    if (chain.size() != 3 || chain[2]->kind != Kind::Program) {
      error = "The row's origin does not fit its file.";
      return false;
    }
    return TakeRecordedProgram(ReadTapeSoundFrom(fd.Get()), *chain[2], bytes, error);
  }
  if (!archiveFile) {
    if (length > limit) {
      error = whole ? (programOnly ? TooLarge() : path + ": too large") : path + ": too large to look inside";
      return false;
    }
    bytes.resize(static_cast<std::size_t>(length));
    if (!ReadExactly(fd.Get(), bytes, error)) return false;
  }
  for (std::size_t at = 2; at < chain.size(); ++at) {
    const OriginNode& step = *chain[at];
    const bool last = at + 1 == chain.size();
    if (step.kind == Kind::Program && kind == ContainerKind::Sound) {
      std::vector<std::uint8_t> recording = std::move(bytes);
      if (!TakeRecordedProgram(ReadTapeSound(recording), step, bytes, error)) return false;
      kind = ContainerKind::None;
    } else if (step.kind == Kind::Program) {
      if (!IsTape(kind)) break;
      // The programs after the one wanted are not read.
      ContainerBudget budget;
      budget.entries = step.index;
      TapeContents contents = ReadTape(kind, bytes, budget);
      if (step.index == 0 || step.index > contents.programs.size()) {
        error = "The tape no longer holds program " + std::to_string(step.index) + ".";
        return false;
      }
      bytes = std::move(contents.programs[step.index - 1].image);
      kind = ContainerKind::None;
    } else if (step.kind == Kind::Member) {
      if (!IsArchive(kind)) break;
      // A compressed file's one member is named after the file it is in.
      std::string_view holder = chain[at - 1]->name;
      holder = holder.substr(holder.rfind('/') == std::string_view::npos ? 0 : holder.rfind('/') + 1);
      const std::unique_ptr<ArchiveReader> reader = at == 2 ? ArchiveReader::OpenFile(fd.Get(), kind, holder, error)
                                                            : ArchiveReader::OpenMemory(bytes, kind, holder, error);
      if (!reader) return false;
      const ContainerKind memberKind = ContainerKindOf(step.name);
      std::vector<std::uint8_t> member;
      const std::size_t memberLimit = last && programOnly ? kMaxZX81ImageLength : MemberLimit(memberKind);
      if (!ReadMember(*reader, step, memberLimit, member, error)) return false;
      bytes = std::move(member);
      kind = memberKind;
    } else {
      break;
    }
    if (last) return true;
  }
  if (whole) return true;
  error = "The row's origin does not fit its file.";
  return false;
}

}  // namespace

bool ReadRowProgram(const RowOrigin& origin, std::vector<std::uint8_t>& bytes, std::string& error) {
  bytes.clear();
  error.clear();
  if (ReadThroughOrigin(origin, true, bytes, error)) return true;
  bytes.clear();
  return false;
}

bool ReadRowBytes(const RowOrigin& origin, std::vector<std::uint8_t>& bytes, std::string& error) {
  bytes.clear();
  error.clear();
  if (ReadThroughOrigin(origin, false, bytes, error)) return true;
  bytes.clear();
  return false;
}

bool ReadRowTape(const RowOrigin& origin, std::vector<DeckProgram>& tape, std::size_t& first, std::string& error) {
  tape.clear();
  first = 0;
  error.clear();
  const OriginLink& link = origin.Link();
  if (link != nullptr && link->kind == Kind::Program && link->parent != nullptr && link->index > 0) {
    const RowOrigin container(link->parent);
    const ContainerKind kind = ContainerKindOf(link->parent->name);
    if (kind == ContainerKind::Sound) {
      // A loose recording streams from its file, however long; one in an archive comes whole.
      const std::vector<const OriginNode*> chain = container.Chain();
      SoundTape sound;
      if (chain.size() == 2) {
        sound = ReadTapeSound(container.Path());
      } else {
        std::vector<std::uint8_t> bytes;
        if (!ReadRowBytes(container, bytes, error)) return false;
        sound = ReadTapeSound(bytes);
      }
      for (SoundProgram& program : sound.programs) tape.push_back({std::move(program.nameCodes), std::move(program.image)});
    } else if (IsTape(kind)) {
      std::vector<std::uint8_t> bytes;
      if (!ReadRowBytes(container, bytes, error)) return false;
      for (TapeProgram& program : ReadTape(kind, bytes).programs) {
        tape.push_back({std::move(program.nameCodes), std::move(program.image)});
      }
    }
    if (!tape.empty()) {
      if (link->index > tape.size()) {
        error = "The tape no longer holds program " + std::to_string(link->index) + ".";
        tape.clear();
        return false;
      }
      first = link->index - 1;
      return true;
    }
  }
  std::vector<std::uint8_t> bytes;
  if (!ReadRowProgram(origin, bytes, error)) return false;
  tape.push_back({{}, std::move(bytes)});
  return true;
}

}  // namespace brannoc
