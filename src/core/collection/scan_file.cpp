#include "core/collection/scan_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "core/collection/archive_reader.h"
#include "core/collection/container_limits.h"
#include "core/collection/file_reading.h"
#include "core/collection/scan_cache.h"
#include "core/collection/tape_formats.h"
#include "core/database/file_listing.h"
#include "core/tape_audio/sound_file.h"
#include "core/zx81/crc32.h"
#include "core/zx81/digests.h"
#include "core/zx81/paths.h"
#include "core/zx81/zx81_analysis.h"

namespace brannoc {

namespace {

using Bytes = std::span<const std::uint8_t>;

// The CRC-32 of the first length bytes of fd, read in pieces so that memory stays flat;
// each piece also goes through digests when there are any.
bool StreamCrc(int fd, std::uint64_t length, std::uint32_t& crc, DigestStream* digests, std::string& error) {
  std::vector<std::uint8_t> piece(std::size_t{64} * 1024);
  crc = 0;
  for (std::uint64_t done = 0; done < length;) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), length - done));
    std::size_t got = 0;
    if (!ReadSome(fd, std::span(piece).first(want), got, error)) return false;
    crc = Crc32Update(crc, piece.data(), got);
    if (digests) digests->Update(std::span(piece).first(got));
    done += got;
  }
  return true;
}

void SetDigests(DatabaseItem& row, const FileDigests& digests) {
  row.digests = std::make_shared<const FileDigests>(digests);
}

// The digests of large files on this thread: its contexts are made once.
DigestStream& StreamDigests() {
  thread_local DigestStream stream;
  return stream;
}

void SetLengthAndComment(DatabaseItem& row, std::uint64_t length, const std::string& zxName) {
  row.fields[kLength] = std::to_string(length);
  row.fields[kComments] = zxName + " " + SizeClassText(length);
}

void SetAnalysis(DatabaseItem& row, const ZX81Analysis& analysis) {
  row.fields[kZxName] = analysis.name;
  if (analysis.basicCrc) row.fields[kCrc32Basic] = *analysis.basicCrc;
}

// A row made from bytes held in memory, as the scan makes a loose file's row; fileName
// stands for the file's own name where the analysis falls back on it.
DatabaseItem RowFromBytes(std::string dosName, Bytes bytes, std::string_view fileName, RowOrigin origin,
                          bool hashes) {
  DatabaseItem row;
  row.fields[kDosName] = std::move(dosName);
  row.origin = std::move(origin);
  const ZX81Analysis analysis = AnalyseZX81Image(bytes, fileName);
  SetAnalysis(row, analysis);
  row.fields[kCrc32Files] = CrcText(BufferCrc32(bytes));
  if (hashes) SetDigests(row, ComputeDigests(bytes));
  SetLengthAndComment(row, bytes.size(), analysis.name);
  return row;
}

std::string Limit(std::uint64_t bytes) { return std::to_string(bytes) + " bytes"; }

// Doubtful bit times told in one warning; the report (--tape-report) gives them all.
constexpr std::size_t kToldDoubtfulTimes = 5;

// "3 doubtful bits, at 00:12.5, 00:13.0, 00:20.1"
std::string DoubtfulBitsText(const SoundProgram& program) {
  std::string text = std::to_string(program.doubtfulBitCount) + (program.doubtfulBitCount == 1 ? " doubtful bit" : " doubtful bits");
  const std::size_t told = std::min(program.doubtfulBits.size(), kToldDoubtfulTimes);
  for (std::size_t i = 0; i < told; ++i) text += (i ? ", " : ", at ") + SoundTimeText(program.doubtfulBits[i]);
  if (told > 0 && program.doubtfulBitCount > told) text += ", ...";
  return text;
}

// "repaired from 2 copies, at 00:05.0 and 01:10.2; 1 byte still in doubt"
std::string RepairedText(const SoundProgram& program) {
  std::string text = "repaired from " + std::to_string(program.copies.size()) + " copies, at ";
  for (std::size_t i = 0; i < program.copies.size(); ++i) {
    if (i > 0) text += i + 1 == program.copies.size() ? " and " : ", ";
    text += SoundTimeText(program.copies[i].startSeconds);
  }
  const std::size_t unsure = program.unsureBytes.size();
  return text + "; " + std::to_string(unsure) + (unsure == 1 ? " byte" : " bytes") + " still in doubt";
}

// The last step of the name of the file or member at origin.
std::string_view OriginBaseName(const RowOrigin& origin) {
  if (origin.Empty()) return {};
  const std::string_view name = origin.Link()->name;
  const std::size_t slash = name.rfind('/');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// The inner names given so far in one container: a name and extension that come again are
// numbered ("HOPPER #2"), so that the rows of one container keep apart by DOS name.
class InnerNames {
 public:
  std::string DosName(std::string_view containerDosName, std::string_view name, std::string_view extension) {
    const int count = ++seen_[std::string(name) + '\0' + std::string(extension)];
    if (count == 1) return InnerDosName(containerDosName, name, extension);
    return InnerDosName(containerDosName, std::string(name) + " #" + std::to_string(count), extension);
  }

 private:
  std::map<std::string, int> seen_;
};

// Looks inside containers found in one scanned file, appending to its FileScan. Everything
// inside the file spends one budget of entries and bytes; once it is spent the walk stops.
class InsideWalk {
 public:
  InsideWalk(const ScanOptions& options, FileScan& scan, const RowOrigin& file, const ContainerBudget& budget = {})
      : options_(options), scan_(scan), file_(file), budget_(budget), limits_(budget) {}
  InsideWalk(const InsideWalk&) = delete;
  InsideWalk& operator=(const InsideWalk&) = delete;

  // Adds the counts of the warnings not told, at the scanned file.
  void Finish() {
    for (std::string& line : budget_.warnings.UntoldLines()) scan_.warnings.push_back({file_, std::move(line)});
  }

  // kind: what the warning says without its place, to count it by.
  void Warn(const RowOrigin& where, std::string_view kind, std::string message = {}) {
    if (budget_.warnings.Take(kind)) scan_.warnings.push_back({where, message.empty() ? std::string(kind) : std::move(message)});
  }

  void Tape(ContainerKind kind, Bytes bytes, const RowOrigin& origin, std::string_view dosName) {
    TapeContents contents = ReadTape(kind, bytes, budget_);
    for (std::string& problem : contents.problems) scan_.warnings.push_back({origin, std::move(problem)});
    InnerNames names;
    std::uint32_t number = 0;
    for (const TapeProgram& program : contents.programs) {
      ++number;
      const std::string label = program.name.empty() ? std::to_string(number) : program.name;
      scan_.rows.push_back(RowFromBytes(names.DosName(dosName, label, ".p"), program.image, program.name,
                                        ProgramOrigin(origin, number, program.name), options_.hashes));
    }
    if (contents.budgetSpent) Spent(origin);
  }

  void NotAnArchive(ContainerKind kind, const RowOrigin& origin, const std::string& error) {
    const std::string_view name = OriginBaseName(origin);
    const std::string_view what = kind == ContainerKind::Compressed ? "not a compressed file"
                                  : EndsWithNoCase(name, ".zip")   ? "not a zip archive"
                                                                   : "not an archive";
    Warn(origin, what, std::string(what) + ": " + error);
  }

  // The limits a recording is decoded within: what is left of the budget.
  SoundLimits SoundBudget() const { return {budget_.entries, budget_.bytes}; }

  // The programs of a decoded recording, as a tape's; doubtful bits and stretches that
  // were no program are warnings, with where they lie in the recording.
  void Recording(SoundTape tape, const RowOrigin& origin, std::string_view dosName) {
    if (!tape.error.empty()) {
      const bool nothing = tape.seconds <= 0 && tape.programs.empty();
      Warn(origin, nothing ? "not a sound recording" : "the recording is damaged",
           (nothing ? "not a sound recording: " : "the recording is damaged: ") + tape.error);
    }
    InnerNames names;
    std::uint32_t number = 0;
    for (SoundProgram& program : tape.programs) {
      if (budget_.entries == 0 || program.image.size() > budget_.bytes) {
        Spent(origin);
        return;
      }
      --budget_.entries;
      budget_.bytes -= program.image.size();
      ++number;
      const std::string label = program.name.empty() ? std::to_string(number) : program.name;
      const RowOrigin place = RecordedProgramOrigin(origin, number, program.name, program.startSeconds);
      scan_.rows.push_back(
          RowFromBytes(names.DosName(dosName, label, ".p"), program.image, program.name, place, options_.hashes));
      if (program.copies.size() > 1) Warn(place, "repaired from copies", RepairedText(program));
      if (program.doubtfulBitCount > 0) Warn(place, "doubtful bits", DoubtfulBitsText(program));
    }
    for (const SoundProblem& problem : tape.problems) Warn(origin, problem.kind, SoundProblemText(problem));
    if (tape.untoldProblems > 0) {
      scan_.warnings.push_back({origin, "and " + std::to_string(tape.untoldProblems) + " more: stretches that were no program"});
    }
    if (tape.budgetSpent) Spent(origin);
  }

  // What a container held in memory at depth (0 for a scanned file) holds.
  void Contents(ContainerKind kind, Bytes bytes, const RowOrigin& origin, std::string_view dosName, int depth) {
    if (IsTape(kind)) {
      Tape(kind, bytes, origin, dosName);
    } else if (kind == ContainerKind::Sound) {
      Recording(ReadTapeSound(bytes, SoundBudget()), origin, dosName);
    } else if (IsArchive(kind)) {
      std::string error;
      if (const auto reader = ArchiveReader::OpenMemory(bytes, kind, OriginBaseName(origin), error)) {
        Archive(*reader, origin, dosName, depth);
      } else {
        NotAnArchive(kind, origin, error);
      }
    }
  }

  // The members of an archive at depth (0 for a scanned file) that the filter takes, and
  // the archives among them.
  void Archive(ArchiveReader& reader, const RowOrigin& origin, std::string_view dosName, int depth) {
    ArchiveMember member;
    std::string error;
    std::vector<std::uint8_t> bytes;
    InnerNames names;
    while (!spent_ && reader.Next(member, error)) {
      if (budget_.entries == 0) {
        Spent(origin);
        return;
      }
      --budget_.entries;
      if (!member.regular) continue;
      std::string_view baseName;
      const MemberName verdict = ClassifyMemberPath(member.path, baseName);
      if (verdict == MemberName::Hidden || verdict == MemberName::Empty) continue;
      const RowOrigin memberOrigin = MemberOrigin(origin, member.index, member.path);
      if (verdict == MemberName::Unsafe) {
        Warn(memberOrigin, "a name that leads out of the archive: skipped");
        continue;
      }
      const ContainerKind kind = ContainerKindOf(baseName);
      if (!IsArchive(kind) && !MatchesPattern(baseName, options_.patterns)) continue;
      if (member.encrypted) {
        Warn(memberOrigin, "encrypted: skipped");
        continue;
      }
      const std::size_t limit = static_cast<std::size_t>(std::min<std::uint64_t>(MemberLimit(kind), budget_.bytes));
      const MemberRead read = reader.ReadData(limit, bytes, error);
      if (read == MemberRead::Failed) {
        Warn(memberOrigin, "unreadable member", error);
        error.clear();
        continue;
      }
      if (read == MemberRead::TooLarge) {
        if (limit < MemberLimit(kind)) {
          budget_.bytes = 0;
          Spent(origin);
          return;
        }
        budget_.bytes -= limit;
        Warn(memberOrigin, "inflates past " + Limit(limit) + ": cut off");
        continue;
      }
      budget_.bytes -= bytes.size();
      const std::string memberDosName = MemberDosName(names, dosName, baseName);
      scan_.rows.push_back(RowFromBytes(memberDosName, bytes, baseName, memberOrigin, options_.hashes));
      if (kind == ContainerKind::None) continue;
      if (depth + 1 >= kMaxContainerDepth) Warn(memberOrigin, "nested too deep: not looked into");
      else Contents(kind, bytes, memberOrigin, memberDosName, depth + 1);
    }
    if (!spent_ && !error.empty()) Warn(origin, "the archive is damaged", "the archive is damaged: " + error);
  }

 private:
  static std::string MemberDosName(InnerNames& names, std::string_view containerDosName, std::string_view baseName) {
    const std::size_t dot = baseName.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return names.DosName(containerDosName, baseName, "");
    return names.DosName(containerDosName, baseName.substr(0, dot), baseName.substr(dot));
  }

  // Says once, where it happened, which bound the file reached; nothing after it is read.
  void Spent(const RowOrigin& where) {
    if (spent_) return;
    spent_ = true;
    const std::string message = budget_.entries == 0
                                    ? "more than " + std::to_string(limits_.entries) + " entries: the rest is left"
                                    : "more than " + Limit(limits_.bytes) + " unpacked: the rest is left";
    scan_.warnings.push_back({where, message});
  }

  const ScanOptions& options_;
  FileScan& scan_;
  RowOrigin file_;
  ContainerBudget budget_;
  const ContainerBudget limits_;  // the budget at the start, for the warning that it is spent
  bool spent_ = false;
};

void AppendClean(std::string& out, std::string_view text, bool innerPart) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xAC) {
      out += '_';  // "¬", the DAT field separator
      ++i;
    } else if (c < 0x20 || c == 0x7F || (innerPart && std::string_view("\\/:*?\"<>|").find(static_cast<char>(c)) !=
                                                           std::string_view::npos)) {
      out += '_';
    } else {
      out += static_cast<char>(c);
    }
  }
}

}  // namespace

std::string ListedFile::Path() const { return JoinPath(folder ? folder->name : std::string(), name); }

std::string InnerDosName(std::string_view containerDosName, std::string_view innerName, std::string_view extension) {
  std::string name;
  name.reserve(containerDosName.size() + innerName.size() + extension.size() + 3);
  AppendClean(name, containerDosName, false);
  name += " (";
  AppendClean(name, innerName, true);
  name += ')';
  AppendClean(name, extension, true);
  return name;
}

namespace {

// ScanFile's read of the file; a whole read goes to cache, when there is one.
FileScan ReadAndScan(const ListedFile& file, const std::string& path, const ScanOptions& options, ScanCache* cache) {
  FileScan scan;
  DatabaseItem row;
  row.fields[kDosName] = file.name;
  row.origin = FileOrigin(file.folder, file.name);
  const auto fail = [&](std::string message) {
    scan.warnings.push_back({row.origin, std::move(message)});
    scan.rows.push_back(std::move(row));
    return std::move(scan);
  };

  const FileHandle fd(OpenForReading(path));
  struct stat st {};
  if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0) {
    const std::string message = std::strerror(errno);
    // A file that cannot be opened may still show its length: keep what can be taken.
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      SetLengthAndComment(row, static_cast<std::uint64_t>(st.st_size), "");
    }
    return fail(message);
  }
  if (!S_ISREG(st.st_mode)) return fail("not a regular file");

  const auto length = static_cast<std::uint64_t>(st.st_size);
  const ContainerKind kind = options.lookInside ? ContainerKindOf(file.name) : ContainerKind::None;
  // Content that is analysed or looked into is read whole, once; the rest only streams
  // through the CRC-32.
  const bool hold = length <= kMaxZX81ImageLength || (IsTape(kind) && length <= kMaxTapeBytes);
  std::vector<std::uint8_t> content;
  std::string error;
  bool complete = false;
  if (hold) {
    content.resize(static_cast<std::size_t>(length));
    complete = ReadExactly(fd.Get(), content, error);
    if (complete) {
      // The analysis never looks at hidden files (FileExists does not find them).
      if (length <= kMaxZX81ImageLength && !IsHiddenName(file.name)) SetAnalysis(row, AnalyseZX81File(content, path));
      row.fields[kCrc32Files] = CrcText(BufferCrc32(content));
      if (options.hashes) SetDigests(row, ComputeDigests(content));
    }
  } else {
    std::uint32_t crc = 0;
    DigestStream* digests = nullptr;
    if (options.hashes) digests = &StreamDigests();
    complete = StreamCrc(fd.Get(), length, crc, digests, error);
    if (complete) {
      row.fields[kCrc32Files] = CrcText(crc);
      if (digests) SetDigests(row, digests->Finish());
    } else if (digests) {
      digests->Finish();  // the next large file starts afresh
    }
  }
  SetLengthAndComment(row, length, row.fields[kZxName]);
  if (!complete) return fail(error);
  const RowOrigin origin = row.origin;
  scan.rows.push_back(std::move(row));

  InsideWalk walk(options, scan, origin);
  if (hold) {
    walk.Contents(kind, content, origin, file.name, 0);
  } else if (kind == ContainerKind::Sound) {
    walk.Recording(ReadTapeSoundFrom(fd.Get(), walk.SoundBudget()), origin, file.name);
  } else if (IsTape(kind)) {
    walk.Warn(origin, "larger than " + Limit(kMaxTapeBytes) + ": not looked into");
  } else if (IsArchive(kind)) {
    // A large archive is read from the same open file, member by member.
    if (const auto reader = ArchiveReader::OpenFile(fd.Get(), kind, file.name, error)) {
      walk.Archive(*reader, origin, file.name, 0);
    } else {
      walk.NotAnArchive(kind, origin, error);
    }
  }
  walk.Finish();
  // The stamp from before the read is enough, without a second fstat: a change during the
  // read moves the file's ctime, so the next look reads it again.
  if (cache) cache->Remember(FileStamp::Of(st), file, options, scan);
  return scan;
}

}  // namespace

FileScan ScanFile(const ListedFile& file, const ScanOptions& options) {
  const std::string path = file.Path();
  ScanCache* const cache = options.cache.get();
  if (cache) {
    if (std::optional<FileScan> found = cache->Find(file, path, options)) return std::move(*found);
  }
  return ReadAndScan(file, path, options, cache);
}

FileScan LookInside(ContainerKind kind, std::span<const std::uint8_t> bytes, const RowOrigin& origin,
                    std::string_view dosName, const ScanOptions& options, const ContainerBudget& budget) {
  FileScan scan;
  InsideWalk walk(options, scan, origin, budget);
  walk.Contents(kind, bytes, origin, dosName, 0);
  walk.Finish();
  return scan;
}

}  // namespace brannoc
