#include "core/database/list_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brannoc {
namespace {

WorkingDatabase Named(const std::vector<std::string>& dosNames) {
  WorkingDatabase db;
  for (const std::string& name : dosNames) db.AppendItem(name);
  return db;
}

std::vector<std::string> DosNames(const WorkingDatabase& db) {
  std::vector<std::string> names;
  for (const DatabaseItem& item : db.Items()) names.push_back(item.fields[kDosName]);
  return names;
}

TEST(DeleteSelected, RemovesTheSelectedRowsAndKeepsTheOrder) {
  struct Case {
    const char* name;
    std::vector<int> selected;
    std::vector<std::string> remaining;
  };
  const std::vector<Case> cases = {
      {"nothing selected", {}, {"A", "B", "C", "D", "E"}},
      {"three rows", {2, 4, 5}, {"A", "C"}},
      {"unordered with duplicates", {5, 1, 5, 3}, {"B", "D"}},
      {"all", {1, 2, 3, 4, 5}, {}},
      {"outside the list", {0, 6, -3}, {"A", "B", "C", "D", "E"}},
  };
  for (const Case& c : cases) {
    WorkingDatabase db = Named({"A", "B", "C", "D", "E"});
    const std::size_t removed = Delete_Selected(db, c.selected);
    EXPECT_EQ(DosNames(db), c.remaining) << c.name;
    EXPECT_EQ(removed, 5 - c.remaining.size()) << c.name;
    EXPECT_EQ(ItemCountText(db.ItemCount()), std::to_string(c.remaining.size()) + " Items. ") << c.name;
  }
}

TEST(DeleteSelected, IdenticalRowsAreToldApart) {
  WorkingDatabase db = Named({"SAME", "SAME", "SAME"});
  db.SetSmallIcon(3, "CUT");
  Delete_Selected(db, {1, 2});
  ASSERT_EQ(db.ItemCount(), 1);
  EXPECT_EQ(db.SmallIcon(1), "CUT");
}

// Large removals give the table's spare room back; the rows left stay whole and in order.
TEST(DeleteSelected, ALargeRemovalGivesTheRoomBack) {
  constexpr int kRows = 40000;
  WorkingDatabase db;
  db.Reserve(kRows);
  for (int i = 1; i <= kRows; ++i) db.SetField(db.AppendItem("R" + std::to_string(i)), kComments, std::string(40, 'c'));
  std::vector<int> selected;
  for (int position = 1; position <= kRows; ++position) {
    if (position % 8 != 0) selected.push_back(position);
  }
  EXPECT_EQ(Delete_Selected(db, selected), selected.size());
  ASSERT_EQ(db.ItemCount(), kRows / 8);
  EXPECT_LE(db.Items().capacity(), 2u * db.Items().size());
  for (int position = 1; position <= db.ItemCount(); ++position) {
    ASSERT_EQ(db.GetField(position, kDosName), "R" + std::to_string(position * 8));
    ASSERT_EQ(db.GetField(position, kComments), std::string(40, 'c'));
  }
  ClearDatabase(db);
  EXPECT_EQ(db.Items().capacity(), 0u);
}

TEST(ClearDatabase, EmptiesTheList) {
  for (const auto& names : {std::vector<std::string>{}, std::vector<std::string>{"A", "B"}}) {
    WorkingDatabase db = Named(names);
    ClearDatabase(db);
    EXPECT_EQ(db.ItemCount(), 0);
    EXPECT_EQ(ItemCountText(db.ItemCount()), "0 Items. ");
  }
}

TEST(LeadingNumber, ReadsTheNumberATextBeginsWith) {
  struct Case {
    const char* text;
    double expected;
  };
  const std::vector<Case> cases = {
      {"", 0},        {"0", 0},        {"12", 12},       {"0.5", 0.5},   {"abc", 0},
      {"  42", 42},   {"\t7", 7},      {"16384", 16384}, {"12abc", 12},  {"1 2", 1},
      {"-3", -3},     {"+8", 8},       {".5", 0.5},      {"5.", 5},      {".", 0},
      {"-", 0},       {"1e3", 1000},   {"1e", 1},        {"2E+2x", 200}, {"0x10", 0},
      {"007", 7},     {"1,5", 1},      {" ", 0}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(LeadingNumber(c.text), c.expected) << '"' << c.text << '"';
}

TEST(EraseEmptyFiles, RemovesTheRowsWhoseLengthReadsAsZero) {
  const std::vector<std::pair<std::string, bool>> lengths = {
      {"0", false}, {"", false}, {"abc", false}, {"0.5", true}, {"12", true},
      {"1", true},  {" 0", false}, {"00", false}, {"-0", false}, {"3x", true}};
  WorkingDatabase db;
  std::vector<std::string> kept;
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    const int position = db.AppendItem("F" + std::to_string(i));
    db.SetField(position, kLength, lengths[i].first);
    if (lengths[i].second) kept.push_back("F" + std::to_string(i));
  }
  EXPECT_EQ(EraseEmptyFiles(db), lengths.size() - kept.size());
  EXPECT_EQ(DosNames(db), kept);
}

TEST(EraseEmptyZxNames, RemovesOnlyExactlyEmptyNames) {
  WorkingDatabase db = Named({"A", "B", "C", "D"});
  db.SetField(1, kZxName, "");
  db.SetField(2, kZxName, " ");
  db.SetField(3, kZxName, "GALAXY");
  EXPECT_EQ(EraseEmptyZxNames(db), 2U);
  EXPECT_EQ(DosNames(db), (std::vector<std::string>{"B", "C"}));
}

}  // namespace
}  // namespace brannoc
