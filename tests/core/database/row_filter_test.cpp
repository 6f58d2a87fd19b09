#include "core/database/row_filter.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace brannoc {
namespace {

DatabaseItem Row(std::string dos, std::string zx, std::string fileCrc, std::string basicCrc, std::string comment) {
  DatabaseItem item;
  item.fields[kDosName] = std::move(dos);
  item.fields[kZxName] = std::move(zx);
  item.fields[kLength] = "1234";
  item.fields[kCrc32Files] = std::move(fileCrc);
  item.fields[kCrc32Basic] = std::move(basicCrc);
  item.fields[kComments] = std::move(comment);
  return item;
}

TEST(RowFilter, KeepsRowsByNamesCommentAndCrcPrefixes) {
  const std::vector<DatabaseItem> rows = {
      Row("Frogger.p", "FROGGER", "8F782725", "1A2B3C4D", "Arcade (16Kb)"),
      Row("maze.P", "3D MAZE", "00AB12CD", "", "Écran titre"),
      Row("Demo.t81 (CRUSH).p", "CRUSH", "ABCD0001", "8F000000", ""),
  };
  const struct {
    const char* text;
    std::vector<std::uint32_t> kept;
  } cases[] = {
      {"", {0, 1, 2}},
      {"frog", {0}},          // DOS and ZX81 name, either case
      {"FROGGER.P", {0}},
      {"d maze", {1}},        // inside a name, spaces and all
      {"arcade", {0}},        // the comment
      {"ÉCRAN", {1}},         // accented capitals fold too
      {"écran", {1}},
      {"8f", {0, 2}},         // file or BASIC CRC-32 from their start, either case
      {"782725", {}},         // but not inside a CRC-32
      {"1234", {}},           // nor in the length
      {"ab", {2}},            // ABCD0001 starts with it; 00AB12CD only holds it
      {"(crush)", {2}},
      {"zzz", {}},
  };
  for (const auto& c : cases) {
    const std::vector<std::uint32_t>& expected = c.kept;
    EXPECT_EQ(FilterRows(rows, c.text), expected) << c.text;
    for (std::uint32_t i = 0; i < rows.size(); ++i) {
      const bool kept = std::find(expected.begin(), expected.end(), i) != expected.end();
      EXPECT_EQ(RowMatchesFilter(rows[i], c.text), kept) << c.text << " row " << i;
    }
  }
}

TEST(RowFilter, NarrowsAmongEarlierMatchesAndSearchesLargeListsInOrder) {
  std::vector<DatabaseItem> rows;
  for (int i = 0; i < 120000; ++i) {
    rows.push_back(Row("PROG" + std::to_string(i) + ".P", i % 3 == 0 ? "GAME" : "TOOL", "00000000", "", ""));
  }
  const std::vector<std::uint32_t> games = FilterRows(rows, "game");
  ASSERT_EQ(games.size(), 40000U);
  EXPECT_TRUE(std::is_sorted(games.begin(), games.end()));
  // Rows whose DOS name holds 99, among the games: the same as a full search for both.
  const std::vector<std::uint32_t> narrowed = FilterRows(rows, "99", games);
  std::vector<std::uint32_t> expected;
  for (const std::uint32_t i : games) {
    if (rows[i].fields[kDosName].find("99") != std::string::npos) expected.push_back(i);
  }
  EXPECT_EQ(narrowed, expected);
  EXPECT_FALSE(narrowed.empty());
}

TEST(RowFilter, CountTextGivesShownAndTotal) { EXPECT_EQ(FilteredCountText(3, 1000000), "3 of 1000000 Items. "); }

}  // namespace
}  // namespace brannoc
