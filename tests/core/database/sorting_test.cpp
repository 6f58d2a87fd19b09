#include "core/database/sorting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace brannoc {
namespace {

// A database whose rows have these ZX81 names and, as DOS names, their original positions,
// so that the order of equal texts can be seen.
WorkingDatabase WithZxNames(const std::vector<std::string>& names) {
  WorkingDatabase db;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const int position = db.AppendItem(std::to_string(i + 1));
    db.SetField(position, kZxName, names[i]);
  }
  return db;
}

std::vector<std::string> Column(const WorkingDatabase& db, int column) {
  std::vector<std::string> texts;
  for (const DatabaseItem& item : db.Items()) texts.push_back(item.fields[static_cast<std::size_t>(column)]);
  return texts;
}

TEST(SortByColumn, ClicksFollowTheSortState) {
  struct Click {
    int column;
    int expectedSortColumn;
    SortOrder expectedOrder;
  };
  // First on "ZX Name:": ascending; again: descending; then "Length:": still descending.
  const std::vector<Click> clicks = {
      {2, 1, SortOrder::Ascending}, {2, 1, SortOrder::Descending}, {3, 2, SortOrder::Descending},
      {1, 0, SortOrder::Descending}, {1, 0, SortOrder::Ascending}};
  WorkingDatabase db;
  SortState state;
  EXPECT_FALSE(state.autoSort);
  for (std::size_t i = 0; i < clicks.size(); ++i) {
    Sort_By_Column(db, state, clicks[i].column);
    EXPECT_EQ(state.sortColumn, clicks[i].expectedSortColumn) << "click " << i;
    EXPECT_EQ(state.order, clicks[i].expectedOrder) << "click " << i;
    EXPECT_TRUE(state.autoSort);
    for (int p = 0; p < kColumnCount; ++p) EXPECT_EQ(HeaderMarked(state, p), p == clicks[i].expectedSortColumn);
    EXPECT_EQ(SortMarkImage(state), static_cast<int>(clicks[i].expectedOrder));
  }
}

TEST(SortByColumn, FirstClickOnTheDosNameSortsDescending) {
  WorkingDatabase db;
  for (const char* name : {"B.P", "c.p", "A.P"}) db.AppendItem(name);
  SortState state;
  Sort_By_Column(db, state, 1);
  EXPECT_EQ(state.order, SortOrder::Descending);
  EXPECT_EQ(Column(db, kDosName), (std::vector<std::string>{"c.p", "B.P", "A.P"}));
}

TEST(SortByColumn, NumbersSortAsTextAndCaseIsIgnoredAndEqualTextsKeepTheirOrder) {
  WorkingDatabase db = WithZxNames({"galaxy", "1024", "GALAXY", "512", "Zeta", "alpha", "Galaxy"});
  SortState state;
  Sort_By_Column(db, state, 2);
  EXPECT_EQ(Column(db, kZxName),
            (std::vector<std::string>{"1024", "512", "alpha", "galaxy", "GALAXY", "Galaxy", "Zeta"}));
  EXPECT_EQ(Column(db, kDosName), (std::vector<std::string>{"2", "4", "6", "1", "3", "7", "5"}));

  // Descending reverses the texts but not the order among equal texts.
  Sort_By_Column(db, state, 2);
  EXPECT_EQ(Column(db, kDosName), (std::vector<std::string>{"5", "1", "3", "7", "6", "4", "2"}));
}

TEST(SortByColumn, RowsMoveWholeWithIconAndSerial) {
  WorkingDatabase db = WithZxNames({"B", "A"});
  db.SetSmallIcon(1, "DUP");
  const auto serialB = db.Serial(1);
  SortState state;
  Sort_By_Column(db, state, 2);
  EXPECT_EQ(db.GetField(2, kZxName), "B");
  EXPECT_EQ(db.SmallIcon(2), "DUP");
  EXPECT_EQ(db.Serial(2), serialB);
  EXPECT_EQ(db.SmallIcon(1), "");
}

TEST(SortByColumn, ColumnOutsideTheListChangesNothing) {
  WorkingDatabase db = WithZxNames({"B", "A"});
  const WorkingDatabase before = db;
  SortState state;
  for (const int column : {0, 7, -1}) {
    Sort_By_Column(db, state, column);
    EXPECT_FALSE(state.autoSort);
    EXPECT_EQ(state.sortColumn, 0);
    EXPECT_EQ(db.Items(), before.Items());
  }
}

TEST(SortByColumn, AppendAfterTurningAutoSortOffGoesToTheEnd) {
  WorkingDatabase db = WithZxNames({"B", "A"});
  SortState state;
  Sort_By_Column(db, state, 2);
  TurnAutoSortOff(state);
  db.AppendItem("0");
  KeepSorted(db, state);
  EXPECT_EQ(Column(db, kDosName), (std::vector<std::string>{"2", "1", "0"}));
  EXPECT_TRUE(HeaderMarked(state, 1));  // the arrow stays until the next click
}

// Texts of 22 to 27 bytes that share their openings, differ in case or by a zero byte at
// the end: the sort moves whole rows in place and tells where each one came from.
TEST(SortRows, KeepsRowsWholeAndTellsWhereEachCameFrom) {
  std::mt19937 random(11);
  const std::vector<std::string> openings = {"Twenty-four byte opening", "TWENTY-FOUR BYTE OPENIN",
                                             "twenty-four byte openin", "Twenty-four byte openings"};
  const std::string tails = std::string("gG s\0", 6);
  for (const SortOrder order : {SortOrder::Ascending, SortOrder::Descending}) {
    WorkingDatabase db;
    for (int i = 0; i < 1500; ++i) {
      std::string text = openings[random() % openings.size()];
      for (std::size_t extra = random() % 4; extra > 0; --extra) text += tails[random() % tails.size()];
      const int position = db.AppendItem("ROW" + std::to_string(i));
      for (int column = 1; column < kColumnCount; ++column) db.SetField(position, column, std::to_string(i * 10 + column));
      db.SetField(position, kComments, text);
      if (i % 3 == 0) db.SetSmallIcon(position, std::string(kIconDup));
    }
    const std::vector<DatabaseItem> before = db.Items();
    const std::vector<std::uint32_t> from = SortRows(db, kComments, order);

    ASSERT_EQ(from.size(), before.size());
    std::vector<char> seen(before.size(), 0);
    for (std::size_t k = 0; k < from.size(); ++k) {
      ASSERT_LT(from[k], before.size());
      ASSERT_EQ(seen[from[k]]++, 0) << "row " << from[k] << " placed twice";
      ASSERT_EQ(db.Items()[k], before[from[k]]) << k;
    }
    std::vector<std::size_t> expected(before.size());
    for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = i;
    std::stable_sort(expected.begin(), expected.end(), [&](std::size_t a, std::size_t b) {
      const int c = CompareWithoutCase(before[a].fields[kComments], before[b].fields[kComments]);
      return order == SortOrder::Ascending ? c < 0 : c > 0;
    });
    for (std::size_t k = 0; k < expected.size(); ++k) ASSERT_EQ(from[k], expected[k]) << k;
  }
}

TEST(SortRows, NothingToMoveGivesNoOrder) {
  WorkingDatabase db = WithZxNames({"only"});
  EXPECT_TRUE(SortRows(db, kZxName, SortOrder::Ascending).empty());
  db = WithZxNames({"b", "a"});
  EXPECT_TRUE(SortRows(db, kColumnCount, SortOrder::Ascending).empty());
  EXPECT_EQ(Column(db, kZxName), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(SortRows(db, kZxName, SortOrder::Ascending), (std::vector<std::uint32_t>{1, 0}));
}

TEST(SortByColumn, MatchesAPlainStableSortOnRandomTexts) {
  std::mt19937 random(7);
  const std::string alphabet = "aAbB1 .\xc3\xa9";
  std::vector<std::string> names(2000);
  for (std::string& name : names) {
    const int length = static_cast<int>(random() % 4);
    for (int i = 0; i < length; ++i) name += alphabet[random() % alphabet.size()];
  }
  for (const SortOrder order : {SortOrder::Ascending, SortOrder::Descending}) {
    WorkingDatabase db = WithZxNames(names);
    SortRows(db, kZxName, order);
    std::vector<std::pair<std::string, int>> expected;
    for (std::size_t i = 0; i < names.size(); ++i) expected.emplace_back(names[i], static_cast<int>(i + 1));
    std::stable_sort(expected.begin(), expected.end(), [&](const auto& a, const auto& b) {
      const int c = CompareWithoutCase(a.first, b.first);
      return order == SortOrder::Ascending ? c < 0 : c > 0;
    });
    for (std::size_t i = 0; i < expected.size(); ++i) {
      ASSERT_EQ(db.Items()[i].fields[kZxName], expected[i].first) << i;
      ASSERT_EQ(db.Items()[i].fields[kDosName], std::to_string(expected[i].second)) << i;
    }
  }
}

TEST(CompareWithoutCase, Cases) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  // Letters fold to lower case, so they sort after "[" and "_".
  const std::vector<Case> cases = {{"abc", "ABC", 0}, {"ab", "abc", -1}, {"B", "a", 1},
                                   {"", "", 0},       {"Z", "[", 1},     {"\xc3\xa9", "z", 1}};
  for (const Case& c : cases) EXPECT_EQ(CompareWithoutCase(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

}  // namespace
}  // namespace brannoc
