#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/collection/container_builders.h"
#include "core/collection/container_limits.h"
#include "core/collection/row_program.h"
#include "core/collection/scan_file.h"
#include "core/zx81/reference_crc.h"

namespace brannoc {
namespace {

using namespace testing;  // NOLINT: the test helpers' small vocabulary

ScanOptions Inside() {
  ScanOptions options;
  options.lookInside = true;
  options.patterns = "*.P;*.P81";
  return options;
}

std::vector<std::string> DosNames(const FileScan& scan) {
  std::vector<std::string> names;
  for (const DatabaseItem& row : scan.rows) names.push_back(row.fields[kDosName]);
  return names;
}

std::vector<std::string> Warnings(const FileScan& scan) {
  std::vector<std::string> texts;
  for (const ScanWarning& warning : scan.warnings) texts.push_back(warning.Where() + ": " + warning.message);
  return texts;
}

// Every inner row's bytes come back through its origin as the scan read them.
void ExpectRowsReadAgain(const FileScan& scan, const std::string& label) {
  for (std::size_t i = 1; i < scan.rows.size(); ++i) {
    std::vector<std::uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(ReadRowBytes(scan.rows[i].origin, bytes, error)) << label << ", row " << i << ": " << error;
    EXPECT_EQ(ReferenceCrcText(bytes), scan.rows[i].fields[kCrc32Files]) << label << ", row " << i;
  }
}

// Each kind of archive libarchive reads, and each single compressed file, gives the rows a
// zip with the same members gives, and each row is read again through its origin.
TEST(ArchiveKinds, EachKindGivesItsMembersAndTheirPrograms) {
  const TempDir dir;
  const std::vector<std::uint8_t> frog = ProgramImage("FROG");
  const std::vector<std::uint8_t> tape = P81File({{"CRUSH", ProgramImage("CRUSH")}});
  const std::vector<ZipMember> members = {{"Frog.p", frog}, {"readme.txt", {'h', 'i'}}, {"tapes/Two.p81", tape}};
  const std::vector<std::string> archiveRows = {"(Frog).p", "(Two).p81", "(Two).p81 (CRUSH).p"};
  // Larger than a program: read from the open file, not from memory.
  std::vector<ZipMember> large = members;
  large.push_back({"noise.bin", CountingBytes(200000)});
  std::mt19937 random(7);
  for (std::uint8_t& b : large.back().bytes) b = static_cast<std::uint8_t>(random());

  const struct {
    std::string file;
    std::vector<std::uint8_t> bytes;
    std::vector<std::string> inner;  // DOS names after the file's own, without it
  } cases[] = {
      {"Games.zip", ZipFile(members), archiveRows},
      {"Games.7z", ArchiveFile(members, {ARCHIVE_FORMAT_7ZIP, ARCHIVE_FILTER_NONE}), archiveRows},
      {"Large.7z", ArchiveFile(large, {ARCHIVE_FORMAT_7ZIP, ARCHIVE_FILTER_NONE}), archiveRows},
      {"Large.tar.bz2", ArchiveFile(large, {ARCHIVE_FORMAT_TAR_USTAR, ARCHIVE_FILTER_BZIP2}), archiveRows},
      {"Games.tar", ArchiveFile(members, {ARCHIVE_FORMAT_TAR_PAX_RESTRICTED, ARCHIVE_FILTER_NONE}), archiveRows},
      {"Games.tar.gz", ArchiveFile(members, {ARCHIVE_FORMAT_TAR_USTAR, ARCHIVE_FILTER_GZIP}), archiveRows},
      {"Games.TGZ", ArchiveFile(members, {ARCHIVE_FORMAT_TAR_USTAR, ARCHIVE_FILTER_GZIP}), archiveRows},
      {"Games.tar.bz2", ArchiveFile(members, {ARCHIVE_FORMAT_TAR_USTAR, ARCHIVE_FILTER_BZIP2}), archiveRows},
      {"Games.tar.xz", ArchiveFile(members, {ARCHIVE_FORMAT_TAR_USTAR, ARCHIVE_FILTER_XZ}), archiveRows},
      {"Games.tar.zst", ArchiveFile(members, {ARCHIVE_FORMAT_TAR_USTAR, ARCHIVE_FILTER_ZSTD}), archiveRows},
      {"Frog.p.gz", CompressedFile(frog, ARCHIVE_FILTER_GZIP), {"(Frog).p"}},
      {"Frog.p.bz2", CompressedFile(frog, ARCHIVE_FILTER_BZIP2), {"(Frog).p"}},
      {"Frog.p.xz", CompressedFile(frog, ARCHIVE_FILTER_XZ), {"(Frog).p"}},
      {"Frog.P.ZST", CompressedFile(frog, ARCHIVE_FILTER_ZSTD), {"(Frog).P"}},
      {"Two.p81.gz", CompressedFile(tape, ARCHIVE_FILTER_GZIP), {"(Two).p81", "(Two).p81 (CRUSH).p"}},
  };
  for (const auto& c : cases) {
    if (c.file.starts_with("Large")) {
      ASSERT_GT(c.bytes.size(), kMaxZX81ImageLength) << c.file;
    }
    WriteFile(dir / c.file, c.bytes);
    const FileScan scan = ScanFile({FolderOrigin(dir.Path()), c.file}, Inside());
    std::vector<std::string> expected = {c.file};
    for (const std::string& inner : c.inner) expected.push_back(c.file + " " + inner);
    EXPECT_EQ(DosNames(scan), expected) << c.file;
    EXPECT_TRUE(scan.warnings.empty()) << c.file << ": " << Warnings(scan).front();
    ASSERT_GE(scan.rows.size(), 2U) << c.file;
    EXPECT_EQ(scan.rows[1].fields[kCrc32Files], ReferenceCrcText(c.inner.size() == 2 ? tape : frog)) << c.file;
    ExpectRowsReadAgain(scan, c.file);
  }
}

// Archives inside archives of other kinds, to the depth a scan goes; a file that only
// claims to be compressed, and bombs of each kind, are told and cost no more than their bounds.
TEST(ArchiveKinds, NestedDamagedAndBombs) {
  const TempDir dir;
  const std::vector<std::uint8_t> toad = ProgramImage("TOAD");
  const std::vector<std::uint8_t> gz = CompressedFile(toad, ARCHIVE_FILTER_GZIP);
  const std::vector<std::uint8_t> sevenZip =
      ArchiveFile({{"Toad.p.gz", gz}}, {ARCHIVE_FORMAT_7ZIP, ARCHIVE_FILTER_NONE});
  const std::vector<std::uint8_t> zeros(8 * 1024 * 1024, 0);
  std::vector<ZipMember> many;
  for (int i = 0; i < 12; ++i) many.push_back({"P" + std::to_string(i) + ".p", ProgramImage("P" + std::to_string(i))});

  WriteFile(dir / "Nest.zip", ZipFile({{"in.7z", sevenZip}}));
  const FileScan nest = ScanFile({FolderOrigin(dir.Path()), "Nest.zip"}, Inside());
  EXPECT_EQ(DosNames(nest), (std::vector<std::string>{"Nest.zip", "Nest.zip (in).7z", "Nest.zip (in).7z (Toad.p).gz",
                                                      "Nest.zip (in).7z (Toad.p).gz (Toad).p"}));
  ASSERT_EQ(nest.rows.size(), 4U);
  EXPECT_EQ(nest.rows[3].origin.Place(), "in.7z > Toad.p.gz > Toad.p");
  std::vector<std::uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(ReadRowProgram(nest.rows[3].origin, bytes, error)) << error;
  EXPECT_EQ(bytes, toad);

  // One level more and the compressed file is not opened.
  WriteFile(dir / "Deep.tar.xz", ArchiveFile({{"Nest.zip", ZipFile({{"in.7z", sevenZip}})}},
                                             {ARCHIVE_FORMAT_TAR_USTAR, ARCHIVE_FILTER_XZ}));
  const FileScan deep = ScanFile({FolderOrigin(dir.Path()), "Deep.tar.xz"}, Inside());
  EXPECT_EQ(Warnings(deep), (std::vector<std::string>{dir / "Deep.tar.xz" +
                                                      " > Nest.zip > in.7z > Toad.p.gz: nested too deep: not looked into"}));

  const struct {
    std::string file;
    std::vector<std::uint8_t> bytes;
    std::vector<std::string> rows;
    std::string warning;  // after the file's path
  } cases[] = {
      {"Plain.p.gz", toad, {"Plain.p.gz"}, ": not a compressed file: no gzip, bzip2, xz, lzma or zstd data"},
      {"Junk.7z", CountingBytes(3000), {"Junk.7z"}, ""},
      {"Bomb.p.xz", CompressedFile(zeros, ARCHIVE_FILTER_XZ), {"Bomb.p.xz"}, " > Bomb.p: inflates past 65536 bytes: cut off"},
      {"Bomb.7z", ArchiveFile({{"bomb.p", zeros}, {"Frog.p", toad}}, {ARCHIVE_FORMAT_7ZIP, ARCHIVE_FILTER_NONE}),
       {"Bomb.7z", "Bomb.7z (Frog).p"}, " > bomb.p: inflates past 65536 bytes: cut off"},
  };
  for (const auto& c : cases) {
    WriteFile(dir / c.file, c.bytes);
    const FileScan scan = ScanFile({FolderOrigin(dir.Path()), c.file}, Inside());
    EXPECT_EQ(DosNames(scan), c.rows) << c.file;
    ASSERT_FALSE(scan.warnings.empty()) << c.file;
    if (!c.warning.empty()) {
      EXPECT_EQ(Warnings(scan).front(), dir / c.file + c.warning);
    }
  }

  // The entries of every kind spend the one budget of the scanned file.
  ContainerBudget budget;
  budget.entries = 5;
  const RowOrigin origin(FileOrigin(FolderOrigin(dir.Path()), "Many.tar.gz"));
  const FileScan spent = LookInside(ContainerKind::Archive,
                                    ArchiveFile(many, {ARCHIVE_FORMAT_TAR_USTAR, ARCHIVE_FILTER_GZIP}), origin,
                                    "Many.tar.gz", Inside(), budget);
  EXPECT_EQ(spent.rows.size(), 5U);
  EXPECT_EQ(Warnings(spent), (std::vector<std::string>{dir / "Many.tar.gz" + ": more than 5 entries: the rest is left"}));
}

}  // namespace
}  // namespace brannoc
