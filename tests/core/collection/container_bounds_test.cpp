// What a hostile or damaged container may cost: a few warnings of each kind, one budget of
// entries and bytes for everything inside one scanned file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/collection/container_builders.h"
#include "core/collection/container_limits.h"
#include "core/collection/scan_file.h"

namespace brannoc {
namespace {

using namespace testing;  // NOLINT: the test helpers' small vocabulary

ScanOptions Inside() {
  ScanOptions options;
  options.lookInside = true;
  return options;
}

std::vector<std::string> WarningTexts(const FileScan& scan) {
  std::vector<std::string> texts;
  for (const ScanWarning& warning : scan.warnings) texts.push_back(warning.Where() + ": " + warning.message);
  return texts;
}

// A TZX tape of n empty generalized data blocks (ID 0x19, length 0): each is too short.
std::vector<std::uint8_t> EmptyBlockTzx(std::size_t n) {
  std::vector<std::uint8_t> tape = TzxHeader();
  for (std::size_t i = 0; i < n; ++i) Append(tape, {0x19, 0, 0, 0, 0});
  return tape;
}

// A T81 tape of n blocks of length 0: none is a program.
std::vector<std::uint8_t> EmptyBlockT81(std::size_t n) {
  std::vector<T81Block> blocks(n, T81Block{"X", {}});
  return T81File(blocks);
}

// A tape of n small programs, each a row of its own.
std::vector<std::uint8_t> ManyProgramT81(std::size_t n) {
  return T81File(std::vector<T81Block>(n, T81Block{"P", ProgramImage("P")}));
}

// A damaged tape gives the first few warnings of each kind and one line that counts the
// rest, whatever the number of damaged blocks; they all share the container's origin.
TEST(ContainerBounds, DamagedBlocksGiveAFewWarningsAndACount) {
  const TempDir dir;
  const std::size_t n = 100000;
  const std::string longName(60000, 'n');
  const struct {
    std::string file;
    std::vector<std::uint8_t> bytes;
    std::string where;  // the place of the warnings after the file's path
    std::vector<std::string> warnings;
  } cases[] = {
      {"Flood.tzx", EmptyBlockTzx(n), "",
       {": block 1: block too short", ": block 2: block too short", ": block 3: block too short",
        ": and 99997 more: block too short"}},
      {"Flood.t81", EmptyBlockT81(n), "",
       {": block 1: not a ZX81 program", ": block 2: not a ZX81 program", ": block 3: not a ZX81 program",
        ": and 99997 more: not a ZX81 program"}},
      // A long member name is held once, not once per warning.
      {"Flood.zip", ZipFile({{longName + ".tzx", EmptyBlockTzx(n)}}), " > " + longName + ".tzx",
       {": block 1: block too short", ": block 2: block too short", ": block 3: block too short"}},
  };
  for (const auto& c : cases) {
    WriteFile(dir / c.file, c.bytes);
    const FileScan scan = ScanFile({FolderOrigin(dir.Path()), c.file}, Inside());
    std::vector<std::string> expected;
    for (const std::string& warning : c.warnings) expected.push_back(dir / c.file + c.where + warning);
    if (c.where.size() > 0) expected.push_back(dir / c.file + ": and 99997 more: block too short");
    EXPECT_EQ(WarningTexts(scan), expected) << c.file;
    EXPECT_EQ(scan.rows.size(), c.file == "Flood.zip" ? 2U : 1U) << c.file;
    for (std::size_t i = 1; i + 1 < scan.warnings.size(); ++i) {
      EXPECT_EQ(scan.warnings[i].where.Link(), scan.warnings[0].where.Link()) << c.file << ": one origin, shared";
    }
  }
}

// Many archive members alike give a few warnings too.
TEST(ContainerBounds, MembersAlikeGiveAFewWarnings) {
  std::vector<ZipMember> members;
  for (int i = 0; i < 50; ++i) members.push_back({"../up" + std::to_string(i) + ".p", ProgramImage("UP")});
  members.push_back({"Frog.p", ProgramImage("FROG")});
  const RowOrigin origin = FileOrigin(FolderOrigin("/c"), "Many.zip");
  const FileScan scan = LookInside(ContainerKind::Archive, ZipFile(members), origin, "Many.zip", Inside());
  EXPECT_EQ(WarningTexts(scan), (std::vector<std::string>{
                                    "/c/Many.zip > ../up0.p: a name that leads out of the archive: skipped",
                                    "/c/Many.zip > ../up1.p: a name that leads out of the archive: skipped",
                                    "/c/Many.zip > ../up2.p: a name that leads out of the archive: skipped",
                                    "/c/Many.zip: and 47 more: a name that leads out of the archive: skipped",
                                }));
  ASSERT_EQ(scan.rows.size(), 1U);
  EXPECT_EQ(scan.rows[0].fields[kDosName], "Many.zip (Frog).p");
}

// Tapes spend the same budget as archive members, whatever nests in what: the programs of
// every tape count as entries and their images as bytes; where the budget runs out one
// warning says so, and nothing after it is read.
TEST(ContainerBounds, TapesSpendTheFilesBudget) {
  const RowOrigin origin = FileOrigin(FolderOrigin("/c"), "Tapes.zip");
  const std::vector<std::uint8_t> zip =
      ZipFile({{"a.t81", ManyProgramT81(4)}, {"b.t81", ManyProgramT81(4)}, {"c.t81", ManyProgramT81(4)}});
  const std::size_t image = ProgramImage("P").size();
  const struct {
    const char* label;
    ContainerBudget budget;
    std::size_t rows;
    std::string warning;
  } cases[] = {
      // Entries: a.t81 and its 4, b.t81 and 2 of its 4.
      {"entries", {8, kMaxHeldBytes, {}}, 1 + 4 + 1 + 2, "/c/Tapes.zip > b.t81: more than 8 entries: the rest is left"},
      // Bytes: a.t81's own bytes and its programs' images, then b.t81 and one program.
      {"bytes",
       {kMaxInnerEntries, ManyProgramT81(4).size() * 2 + image * 5 + image / 2, {}},
       1 + 4 + 1 + 1,
       "/c/Tapes.zip > b.t81: more than " + std::to_string(ManyProgramT81(4).size() * 2 + image * 5 + image / 2) +
           " bytes unpacked: the rest is left"},
      {"enough for all", {}, 3 * 5, ""},
  };
  for (const auto& c : cases) {
    const FileScan scan = LookInside(ContainerKind::Archive, zip, origin, "Tapes.zip", Inside(), c.budget);
    EXPECT_EQ(scan.rows.size(), c.rows) << c.label;
    EXPECT_EQ(WarningTexts(scan), c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.warning})
        << c.label;
  }
}

// Tapes inside an archive cannot get past the bound of a scanned file's entries: the
// programs of all of them count.
TEST(ContainerBounds, ProgramsOfTapesInAnArchiveCountAsEntries) {
  const TempDir dir;
  const std::vector<std::uint8_t> tape = ManyProgramT81(70000);
  ASSERT_LE(tape.size(), kMaxTapeBytes);
  WriteFile(dir / "Tapes.zip", ZipFile({{"a.t81", tape}, {"b.t81", tape}, {"c.t81", tape}}));
  const FileScan scan = ScanFile({FolderOrigin(dir.Path()), "Tapes.zip"}, Inside());
  EXPECT_EQ(scan.rows.size(), 1 + kMaxInnerEntries);
  EXPECT_EQ(WarningTexts(scan),
            std::vector<std::string>{dir / "Tapes.zip" + " > c.t81: more than 200000 entries: the rest is left"});
}

}  // namespace
}  // namespace brannoc
