/*
 * Builds T81, P81 and TZX tapes and zip archives in temporary folders with the container builders,
 * then scans them with ScanFile or Scan_Rom_Path. The checks cover the DOS names, origins, CRC-32
 * texts and warnings the scan gives. Each inner row must match the row its program gets as a loose
 * .P file, and ReadRowProgram must bring the same bytes back from the row's origin. Damaged or
 * hostile containers keep their own row and turn each problem into a warning. Further tests count
 * file opens, check the rules that keep inner DOS names apart, and check that the progress
 * callback can stop a scan between files.
 */
#include "core/collection/scan_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/collection/container_builders.h"
#include "core/collection/container_limits.h"
#include "core/collection/row_program.h"
#include "core/collection/directory_scan.h"
#include "core/database/open_counter.h"
#include "core/zx81/reference_crc.h"
#include "core/zx81/zx81_analysis.h"

namespace brannoc {
namespace {

using namespace testing;  // NOLINT: the test helpers' small vocabulary

// Options that open containers; the default pattern "*.*" lets every member name through, while
// tests that pass a narrower list such as "*.P;*.P81" filter archive members by it.
ScanOptions Inside(std::string patterns = "*.*") {
  ScanOptions options;
  options.lookInside = true;
  options.patterns = std::move(patterns);
  return options;
}

// Scans one file named relative to dir; unless told otherwise it looks inside containers.
FileScan Scan(const TempDir& dir, const std::string& name, const ScanOptions& options = Inside()) {
  return ScanFile({FolderOrigin(dir.Path()), name}, options);
}

// The kDosName field of each row in scan order, so one comparison checks both the names and their
// order.
std::vector<std::string> DosNames(const FileScan& scan) {
  std::vector<std::string> names;
  for (const DatabaseItem& row : scan.rows) names.push_back(row.fields[kDosName]);
  return names;
}

// Each warning as "where: message", the form the expected strings in
// BadContainersKeepTheirRowAndWarn are built in.
std::vector<std::string> WarningTexts(const FileScan& scan) {
  std::vector<std::string> texts;
  for (const ScanWarning& warning : scan.warnings) texts.push_back(warning.Where() + ": " + warning.message);
  return texts;
}

// The row a loose .P file with these bytes and this name gets, but for its DOS name and origin.
DatabaseItem LooseRow(const TempDir& dir, const std::string& fileName, const std::vector<std::uint8_t>& image) {
  WriteFile(dir / fileName, image);
  // Default ScanOptions do not look inside, so the loose file gives exactly one row; at(0) throws
  // if it gives none.
  return ScanFile({FolderOrigin(dir.Path()), fileName}, ScanOptions{}).rows.at(0);
}

// An inner row holds what the same program gives as a loose .P file: the checks then see
// them as identical files.
void ExpectSameAsLoose(const DatabaseItem& inner, const DatabaseItem& loose, const std::string& label) {
  // The loop starts at kZxName, so columns before it are not compared; the origin is not a field
  // and is checked apart.
  for (int column = kZxName; column < kColumnCount; ++column) {
    EXPECT_EQ(inner.fields[static_cast<std::size_t>(column)], loose.fields[static_cast<std::size_t>(column)])
        << label << ", column " << column;
  }
}

TEST(ScanFile, TapeProgramsGetRowsOfTheirOwn) {
  const TempDir dir;
  const TempDir loose;
  // Two programs that differ in both name and bytes, so a mix-up between them would show.
  const std::vector<NamedImage> programs = {{"CRUSH", ProgramImage("CRUSH")}, {"REVENGE", ProgramImage("REVENGE", 30)}};
  std::vector<std::uint8_t> tzx = TzxHeader();
  for (const NamedImage& program : programs) Append(tzx, ZX81GeneralizedBlock(TapeSignal(program)));
  // The T81 file gives CRUSH as a tape signal and REVENGE as a plain image; both forms must read
  // back as the same program bytes.
  WriteFile(dir / "Demo.t81", T81File({{"CRUSH", TapeSignal(programs[0])}, {"REVENGE", programs[1].image}}));
  WriteFile(dir / "Two.P81", P81File(programs));
  WriteFile(dir / "Super.tzx", tzx);

  for (const std::string container : {"Demo.t81", "Two.P81", "Super.tzx"}) {
    const FileScan scan = Scan(dir, container);
    EXPECT_TRUE(scan.warnings.empty()) << container;
    // The container's row comes first, then one "container (NAME).p" row per program in tape
    // order.
    EXPECT_EQ(DosNames(scan), (std::vector<std::string>{container, container + " (CRUSH).p", container + " (REVENGE).p"}));
    ASSERT_EQ(scan.rows.size(), 3U);
    EXPECT_EQ(scan.rows[0].origin.Text(), dir / container) << "the container keeps its own row";
    for (std::size_t i = 0; i < programs.size(); ++i) {
      const DatabaseItem& inner = scan.rows[i + 1];
      // The loose copies go to a second folder, so dir holds only the three containers.
      ExpectSameAsLoose(inner, LooseRow(loose, programs[i].name + ".P", programs[i].image), container);
      EXPECT_EQ(inner.origin.Path(), dir / container);
      // Programs are numbered from 1 in tape order.
      EXPECT_EQ(inner.origin.Place(), "program " + std::to_string(i + 1));
      std::vector<std::uint8_t> bytes;
      std::string error;
      // ASSERT, so the byte comparison below never runs on a failed read.
      ASSERT_TRUE(ReadRowProgram(inner.origin, bytes, error)) << container << ": " << error;
      EXPECT_EQ(bytes, programs[i].image) << container;
    }
  }
  // Default options: a container gives only its own row.
  const FileScan closed = Scan(dir, "Demo.t81", ScanOptions{});
  EXPECT_EQ(DosNames(closed), std::vector<std::string>{"Demo.t81"}) << "without the option, one row per file";
}

TEST(ScanFile, ArchiveMembersByFilterAndContainersInside) {
  const TempDir dir;
  const std::vector<std::uint8_t> frog = ProgramImage("FROG");
  const std::vector<std::uint8_t> tape = P81File({{"CRUSH", ProgramImage("CRUSH")}});
  const std::vector<std::uint8_t> inner = ZipFile({{"deep/Toad.p", ProgramImage("TOAD")}});
  // readme.txt fails the filter; __MACOSX/._Frog.p and .hidden.p match "*.P" but get no row;
  // more.zip gets a row and is opened although no pattern names zip files.
  WriteFile(dir / "Games.zip", ZipFile({
                                   {"Frog.p", frog},
                                   {"readme.txt", std::vector<std::uint8_t>{'h', 'i'}},
                                   {"tapes/Two.p81", tape},
                                   {"__MACOSX/._Frog.p", CountingBytes(80)},
                                   {".hidden.p", frog},
                                   {"more.zip", inner},
                               }));
  const FileScan scan = Scan(dir, "Games.zip", Inside("*.P;*.P81"));
  // The message, and so front(), is evaluated only when the check fails, that is, when there is at
  // least one warning.
  EXPECT_TRUE(scan.warnings.empty()) << WarningTexts(scan).front();
  // A member's folder is dropped from its DOS name: "deep/Toad.p" becomes "(Toad).p".
  EXPECT_EQ(DosNames(scan), (std::vector<std::string>{
                                "Games.zip",
                                "Games.zip (Frog).p",
                                "Games.zip (Two).p81",
                                "Games.zip (Two).p81 (CRUSH).p",
                                "Games.zip (more).zip",
                                "Games.zip (more).zip (Toad).p",
                            }));
  ASSERT_EQ(scan.rows.size(), 6U);
  EXPECT_EQ(scan.rows[1].fields[kZxName], "FROG");
  EXPECT_EQ(scan.rows[1].fields[kCrc32Files], ReferenceCrcText(frog));
  // Places chain with " > ": first the member path in the archive, then the program within that
  // tape.
  EXPECT_EQ(scan.rows[3].origin.Place(), "tapes/Two.p81 > program 1");
  EXPECT_EQ(scan.rows[5].origin.Place(), "more.zip > deep/Toad.p");
  // Index 0, the outer archive, is skipped; rows 2 and 4 are inner containers and are read back as
  // well.
  for (std::size_t i = 1; i < scan.rows.size(); ++i) {
    std::vector<std::uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(ReadRowProgram(scan.rows[i].origin, bytes, error)) << scan.rows[i].fields[kDosName] << ": " << error;
    EXPECT_EQ(ReferenceCrcText(bytes), scan.rows[i].fields[kCrc32Files]) << scan.rows[i].fields[kDosName];
  }
}

// Bad input: no crash, no hang, nothing written, nothing read outside the scanned file;
// the container keeps its own row and each problem is a warning.
TEST(ScanFile, BadContainersKeepTheirRowAndWarn) {
  const TempDir dir;
  const std::vector<std::uint8_t> frog = ProgramImage("FROG");
  std::vector<std::uint8_t> truncatedZip = ZipFile({{"Frog.p", frog}, {"Toad.p", ProgramImage("TOAD")}});
  // Halving the size cuts off the end of the archive.
  truncatedZip.resize(truncatedZip.size() / 2);
  std::vector<std::uint8_t> corruptZip = ZipFile({{"Frog.p", CountingBytes(5000)}});
  // Flips bits in every seventh byte from offset 60 on, and leaves the last 200 bytes as written.
  for (std::size_t i = 60; i < corruptZip.size() - 200; i += 7) corruptZip[i] ^= 0x5A;
  std::vector<std::uint8_t> nested = ZipFile({{"last.t81", T81File({{"CRUSH", ProgramImage("CRUSH")}})}});
  // Three wrappings give Nested.zip > level2.zip > level1.zip > level0.zip > last.t81; level0.zip
  // still gets a row but is not opened, so last.t81 gives no row.
  for (int level = 0; level < 3; ++level) nested = ZipFile({{"level" + std::to_string(level) + ".zip", nested}});

  const struct {
    std::string file;
    std::vector<std::uint8_t> bytes;
    // Checked only when not empty, since damaged archives give varying rows.
    std::vector<std::string> rows;      // DOS names
    std::vector<std::string> warnings;  // place: message, the place after the file's path
  } cases[] = {
      {"Bomb.zip", ZipFile({{"bomb.p", std::vector<std::uint8_t>(10 * 1024 * 1024, 0)}, {"Frog.p", frog}}),
       {"Bomb.zip", "Bomb.zip (Frog).p"},
       {" > bomb.p: inflates past 65536 bytes: cut off"}},
      {"Escape.zip", ZipFile({{"../../evil.p", frog}, {"/etc/evil.p", frog}, {"a/../../evil.p", frog}, {"Frog.p", frog}}),
       {"Escape.zip", "Escape.zip (Frog).p"},
       {" > ../../evil.p: a name that leads out of the archive: skipped",
        " > /etc/evil.p: a name that leads out of the archive: skipped",
        " > a/../../evil.p: a name that leads out of the archive: skipped"}},
      {"Secret.zip", ZipFile({{"Frog.p", frog, true}}), {"Secret.zip"}, {" > Frog.p: encrypted: skipped"}},
      {"Nested.zip", nested,
       {"Nested.zip", "Nested.zip (level2).zip", "Nested.zip (level2).zip (level1).zip",
        "Nested.zip (level2).zip (level1).zip (level0).zip"},
       {" > level2.zip > level1.zip > level0.zip: nested too deep: not looked into"}},
      {"Short.zip", truncatedZip, {}, {}},
      {"Junk.zip", CountingBytes(3000), {"Junk.zip"}, {}},
      {"Junk.tzx", CountingBytes(3000), {"Junk.tzx"}, {": not a TZX tape of version 1"}},
      {"Junk.t81", CountingBytes(3000), {"Junk.t81"}, {": not a T81 tape"}},
      {"Corrupt.zip", corruptZip, {}, {}},
  };
  for (const auto& c : cases) {
    WriteFile(dir / c.file, c.bytes);
    const FileScan scan = Scan(dir, c.file);
    // ASSERT, since rows[0] is read below.
    ASSERT_FALSE(scan.rows.empty()) << c.file;
    EXPECT_EQ(scan.rows[0].fields[kDosName], c.file);
    // How much of a damaged archive libarchive still reads varies; that its row stays does not.
    if (!c.rows.empty()) {
      EXPECT_EQ(DosNames(scan), c.rows) << c.file;
    }
    // The container's CRC-32 covers the file's whole bytes, even when the file is damaged.
    EXPECT_EQ(scan.rows[0].fields[kCrc32Files], ReferenceCrcText(c.bytes)) << c.file;
    // For these three only the presence of a warning is pinned, not its text.
    if (c.file == "Short.zip" || c.file == "Junk.zip" || c.file == "Corrupt.zip") {
      EXPECT_FALSE(scan.warnings.empty()) << c.file;
      continue;
    }
    std::vector<std::string> expected;
    // Each expected text begins with the file's path; the stored suffixes start with " > " for a
    // member or ": " for the file itself.
    for (const std::string& warning : c.warnings) expected.push_back(dir / c.file + warning);
    EXPECT_EQ(WarningTexts(scan), expected) << c.file;
  }
  std::vector<std::string> present;
  // After every case has been scanned, the folder must hold exactly the written files, so nothing
  // was extracted or created.
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) present.push_back(entry.path().filename());
  std::sort(present.begin(), present.end());
  std::vector<std::string> written;
  for (const auto& c : cases) written.push_back(c.file);
  std::sort(written.begin(), written.end());
  EXPECT_EQ(present, written) << "the scan only reads";
}

// Looking inside takes nothing more than the one open: large tapes and archives are read
// from the file the length and the CRC-32 came from.
TEST(ScanFile, OneOpenAlsoWhenLookingInside) {
  const TempDir dir;
  std::vector<T81Block> blocks;
  for (int i = 0; i < 40; ++i) blocks.push_back({"P" + std::to_string(i), ProgramImage("P" + std::to_string(i))});
  // The four 20000-byte blocks make the tape larger than kMaxZX81ImageLength, which the ASSERT
  // below makes sure of.
  for (int i = 0; i < 4; ++i) blocks.push_back({"BIG" + std::to_string(i), CountingBytes(20000)});
  const std::vector<std::uint8_t> tape = T81File(blocks);
  ASSERT_GT(tape.size(), kMaxZX81ImageLength);
  WriteFile(dir / "Big.t81", tape);
  std::vector<ZipMember> members;
  for (int i = 0; i < 30; ++i) members.push_back({"noise" + std::to_string(i) + ".p", CountingBytes(3000 + 100 * i)});
  for (ZipMember& member : members) {
    // Rewrites every third byte to make the members less regular; for b = 3 it is 3 * 7919 =
    // 23757, shifted right by 5 gives 742, stored as 742 mod 256 = 230.
    for (std::size_t b = 0; b < member.bytes.size(); b += 3) member.bytes[b] = static_cast<std::uint8_t>(b * 7919 >> 5);
  }
  const std::vector<std::uint8_t> zip = ZipFile(members);
  ASSERT_GT(zip.size(), kMaxZX81ImageLength);
  WriteFile(dir / "Big.zip", zip);

  const std::vector<std::string> names = {"Big.t81", "Big.zip"};
  WorkingDatabase db;
  const OriginLink folder = FolderOrigin(dir.Path());
  // OpensDuring maps each named file to the number of opens made while the lambda runs; four
  // warnings are expected from the scan.
  const auto opens = OpensDuring(dir.Path(), names, [&] {
    EXPECT_TRUE(Scan_Rom_Path(db, {{folder, "Big.t81"}, {folder, "Big.zip"}}, false, Inside()).size() == 4);
  });
  EXPECT_EQ(opens, (std::map<std::string, int>{{"Big.t81", 1}, {"Big.zip", 1}}));
  // One row for Big.t81, 40 for its programs (the BIG blocks give none), one for Big.zip and 30
  // for its members.
  EXPECT_EQ(db.ItemCount(), 1 + 40 + 1 + 30);
  // GetField counts from 1 here: item 1 is Big.t81, and item 42, after the tape's 40 programs, is
  // Big.zip.
  EXPECT_EQ(db.GetField(1, kCrc32Files), ReferenceCrcText(tape));
  EXPECT_EQ(db.GetField(42, kCrc32Files), ReferenceCrcText(zip));
}

// A flood of members is cut off like a member that inflates without end.
TEST(ScanFile, ArchiveEntriesAreBounded) {
  const TempDir dir;
  // One entry over the bound; the other members keep only a path and empty bytes.
  std::vector<ZipMember> members(kMaxInnerEntries + 1);
  for (std::size_t i = 0; i < members.size(); ++i) members[i].path = std::to_string(i) + ".txt";
  members.front() = {"Frog.p", ProgramImage("FROG")};
  // Toad.p lies past the bound, so only Frog.p gets a row.
  members.back() = {"Toad.p", ProgramImage("TOAD")};
  WriteFile(dir / "Flood.zip", ZipFile(members, /*compress=*/false));
  const FileScan scan = Scan(dir, "Flood.zip", Inside("*.P"));
  EXPECT_EQ(DosNames(scan), (std::vector<std::string>{"Flood.zip", "Flood.zip (Frog).p"}));
  EXPECT_EQ(WarningTexts(scan), std::vector<std::string>{dir / "Flood.zip" + ": more than 200000 entries: the rest is left"});
}

TEST(ScanFile, InnerDosNamesStayWithinADatField) {
  const struct {
    // The container name and the extension are cleaned as well as the inner name.
    std::string container, inner, extension, expected;
  } cases[] = {
      {"Demo.t81", "CRUSH", ".p", "Demo.t81 (CRUSH).p"},
      {"Demo.t81", "A/B:C*D?", ".p", "Demo.t81 (A_B_C_D_).p"},
      {"Games.zip", "Fr\xC2\xACog", ".p", "Games.zip (Fr_og).p"},
      {"Ga\xC2\xACmes\n.zip", "line\r\nbreak", ".p\t", "Ga_mes_.zip (line__break).p_"},
      {"Caf\xC3\xA9.zip", "\xE2\x82\xAC", ".p", "Caf\xC3\xA9.zip (\xE2\x82\xAC).p"},  // é and € stay
  };
  for (const auto& c : cases) EXPECT_EQ(InnerDosName(c.container, c.inner, c.extension), c.expected) << c.expected;
}

// Rows of one container keep apart by DOS name: a program without a name gets its number,
// a name that comes again gets its count.
TEST(ScanFile, InnerNamesNumberedWhereNeeded) {
  const TempDir dir;
  // The nameless first program gets its number, 1; names are counted regardless of bytes, so the
  // third "B", holding program C, is "#3".
  WriteFile(dir / "Nameless.t81",
            T81File({{"", ProgramImage("A")}, {"B", ProgramImage("B")}, {"B", ProgramImage("B", 30)}, {"B", ProgramImage("C")}}));
  EXPECT_EQ(DosNames(Scan(dir, "Nameless.t81")),
            (std::vector<std::string>{"Nameless.t81", "Nameless.t81 (1).p", "Nameless.t81 (B).p", "Nameless.t81 (B #2).p",
                                      "Nameless.t81 (B #3).p"}));
  // a/Frog.p and b/Frog.p clash once folders are dropped, so the second becomes "Frog #2";
  // Frog.t81 differs by extension and keeps plain "(Frog)".
  WriteFile(dir / "Same.zip", ZipFile({{"a/Frog.p", ProgramImage("A")}, {"b/Frog.p", ProgramImage("B")},
                                       {"b/Frog.t81", T81File({{"B", ProgramImage("B")}})}}));
  EXPECT_EQ(DosNames(Scan(dir, "Same.zip")),
            (std::vector<std::string>{"Same.zip", "Same.zip (Frog).p", "Same.zip (Frog #2).p", "Same.zip (Frog).t81",
                                      "Same.zip (Frog).t81 (B).p"}));
}

TEST(ReadRowProgram, SaysWhyItCannot) {
  const TempDir dir;
  std::vector<std::uint8_t> bytes;
  std::string error;
  // A default RowOrigin points at no file.
  EXPECT_FALSE(ReadRowProgram(RowOrigin(), bytes, error));
  EXPECT_EQ(error, "The row was not read from a file: it was imported or typed in.");

  WriteFile(dir / "Demo.t81", T81File({{"CRUSH", ProgramImage("CRUSH")}, {"B", ProgramImage("B")}}));
  const FileScan scan = Scan(dir, "Demo.t81");
  ASSERT_EQ(scan.rows.size(), 3U);
  // The tape is rewritten with one program, so the origin kept for program 2 leads nowhere.
  WriteFile(dir / "Demo.t81", T81File({{"CRUSH", ProgramImage("CRUSH")}}));
  EXPECT_FALSE(ReadRowProgram(scan.rows[2].origin, bytes, error));
  EXPECT_EQ(error, "The tape no longer holds program 2.");
  // A failed read leaves bytes empty.
  EXPECT_TRUE(bytes.empty());

  // One byte over the image limit.
  WriteFile(dir / "big.p", CountingBytes(kMaxZX81ImageLength + 1));
  EXPECT_FALSE(ReadRowProgram(FileOrigin(FolderOrigin(dir.Path()), "big.p"), bytes, error));
  EXPECT_EQ(error, "The bytes are more than a ZX81 memory image (65536 bytes).");

  std::filesystem::remove(dir / "Demo.t81");
  EXPECT_FALSE(ReadRowProgram(scan.rows[1].origin, bytes, error));
  // A missing file gives its path followed by the system's error text.
  EXPECT_EQ(error, dir / "Demo.t81" + ": No such file or directory");

  WriteFile(dir / "Games.zip", ZipFile({{"Frog.p", ProgramImage("FROG")}}));
  const FileScan zip = Scan(dir, "Games.zip");
  ASSERT_EQ(zip.rows.size(), 2U);
  // The archive is rewritten without Frog.p, which the stored origin names.
  WriteFile(dir / "Games.zip", ZipFile({{"Toad.p", ProgramImage("TOAD")}}));
  EXPECT_FALSE(ReadRowProgram(zip.rows[1].origin, bytes, error));
  EXPECT_EQ(error, "The archive no longer holds Frog.p.");
}

// A scan appends each file's rows in listing order and gives each a serial number; the
// progress callback can stop it between files, every row made so far whole.
TEST(Scan_Rom_Path, ContainersInListingOrderAndStoppable) {
  const TempDir dir;
  WriteFile(dir / "a.p", ProgramImage("A"));
  WriteFile(dir / "b.t81", T81File({{"B1", ProgramImage("B1")}, {"B2", ProgramImage("B2")}}));
  WriteFile(dir / "c.p", ProgramImage("C"));
  const OriginLink folder = FolderOrigin(dir.Path());
  const std::vector<ListedFile> files = {{folder, "a.p"}, {folder, "b.t81"}, {folder, "c.p"}};
  WorkingDatabase db;
  // An empty result means the scan gave no warnings.
  EXPECT_TRUE(Scan_Rom_Path(db, files, false, Inside()).empty());
  std::vector<std::string> names;
  for (const DatabaseItem& item : db.Items()) names.push_back(item.fields[kDosName]);
  EXPECT_EQ(names, (std::vector<std::string>{"a.p", "b.t81", "b.t81 (B1).p", "b.t81 (B2).p", "c.p"}));
  // The two rows compared get different serial numbers.
  EXPECT_NE(db.Serial(3), db.Serial(4));

  std::vector<std::size_t> told;
  Scan_Rom_Path(db, files, false, Inside(), [&](std::size_t done, std::size_t total) {
    // done * 10 + total packs both numbers into one: 13 is file 1 of 3, and 23 is file 2 of 3.
    told.push_back(done * 10 + total);
    // Returning false after the second file stops the scan, so c.p is never read and there is no
    // third call.
    return done < 2;
  });
  EXPECT_EQ(told, (std::vector<std::size_t>{13, 23}));
  EXPECT_EQ(db.ItemCount(), 4) << "the stopped scan keeps a.p and the whole of b.t81";
}

}  // namespace
}  // namespace brannoc
