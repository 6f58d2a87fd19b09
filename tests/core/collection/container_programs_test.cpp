// The programs inside a container row, read again as the program window lists them.

#include "core/collection/container_programs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/collection/container_builders.h"
#include "core/collection/scan_file.h"

namespace brannoc {
namespace {

using namespace testing;  // NOLINT: the test helpers' small vocabulary

std::vector<std::string> DosNames(const std::vector<DatabaseItem>& rows) {
  std::vector<std::string> names;
  for (const DatabaseItem& row : rows) names.push_back(row.fields[kDosName]);
  return names;
}

// For each kind of container, loose and inside an archive, the rows are those a scan that
// looks inside gives after the container's own row: same fields, same origins, so each
// opens as its program.
TEST(ContainerRows, AreTheRowsAScanGivesInside) {
  const TempDir dir;
  const std::vector<NamedImage> programs = {{"HOPPER", ProgramImage("HOPPER")}, {"CRUSH", ProgramImage("CRUSH", 30)}};
  std::vector<std::uint8_t> tzx = TzxHeader();
  for (const NamedImage& program : programs) Append(tzx, ZX81GeneralizedBlock(TapeSignal(program)));
  WriteFile(dir / "Two.p81", P81File(programs));
  WriteFile(dir / "Demo.t81", T81File({{"HOPPER", programs[0].image}}));
  WriteFile(dir / "Super.tzx", tzx);
  WriteFile(dir / "Pack.zip", ZipFile({{"a/Two.p81", P81File(programs)}, {"b.p", programs[1].image}}));

  ScanOptions inside;
  inside.lookInside = true;
  for (const char* name : {"Two.p81", "Demo.t81", "Super.tzx", "Pack.zip"}) {
    SCOPED_TRACE(name);
    const FileScan scan = ScanFile({FolderOrigin(dir.Path()), name}, inside);
    ASSERT_GT(scan.rows.size(), 1U);
    const std::vector<DatabaseItem> expected(scan.rows.begin() + 1, scan.rows.end());
    ASSERT_TRUE(IsContainerRow(scan.rows[0]));
    std::vector<DatabaseItem> rows;
    std::vector<std::string> problems;
    std::string error;
    ASSERT_TRUE(ReadContainerRows(scan.rows[0], rows, problems, error)) << error;
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(DosNames(rows), DosNames(expected));
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].fields, expected[i].fields) << i;
      EXPECT_EQ(rows[i].origin, expected[i].origin) << i;
    }
  }

  // A tape inside the archive is a container row of its own, holding the rows that follow
  // it in the scan; its programs and the loose member are not.
  const FileScan pack = ScanFile({FolderOrigin(dir.Path()), "Pack.zip"}, inside);
  ASSERT_EQ(pack.rows.size(), 5U);
  std::vector<DatabaseItem> rows;
  std::vector<std::string> problems;
  std::string error;
  ASSERT_TRUE(IsContainerRow(pack.rows[1]));
  ASSERT_TRUE(ReadContainerRows(pack.rows[1], rows, problems, error)) << error;
  ASSERT_EQ(rows.size(), 2U);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(rows[i].fields, pack.rows[2 + i].fields) << i;
    EXPECT_EQ(rows[i].origin, pack.rows[2 + i].origin) << i;
  }
  for (std::size_t i : {2U, 3U, 4U}) EXPECT_FALSE(IsContainerRow(pack.rows[i])) << i;
}

TEST(ContainerRows, RowsThatAreNoContainerOrAreGone) {
  const TempDir dir;
  WriteFile(dir / "frog.p", ProgramImage("FROG"));
  WriteFile(dir / "Two.p81", P81File({{"FROG", ProgramImage("FROG")}}));
  const DatabaseItem loose = ScanFile({FolderOrigin(dir.Path()), "frog.p"}, ScanOptions{}).rows.at(0);
  const DatabaseItem tape = ScanFile({FolderOrigin(dir.Path()), "Two.p81"}, ScanOptions{}).rows.at(0);
  DatabaseItem imported;
  imported.fields[kDosName] = "Two.p81";

  std::vector<DatabaseItem> rows;
  std::vector<std::string> problems;
  std::string error;
  const DatabaseItem* noContainers[] = {&loose, &imported};
  for (const DatabaseItem* item : noContainers) {
    EXPECT_FALSE(IsContainerRow(*item));
    EXPECT_FALSE(ReadContainerRows(*item, rows, problems, error));
    EXPECT_FALSE(error.empty());
  }
  std::filesystem::remove(dir / "Two.p81");
  EXPECT_TRUE(IsContainerRow(tape));
  EXPECT_FALSE(ReadContainerRows(tape, rows, problems, error));
  EXPECT_NE(error.find("Two.p81"), std::string::npos) << error;
  EXPECT_TRUE(rows.empty());
}

}  // namespace
}  // namespace brannoc
