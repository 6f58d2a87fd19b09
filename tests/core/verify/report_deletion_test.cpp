#include <gtest/gtest.h>

#include <algorithm>

#include "core/verify/verification_run.h"
#include "core/verify/test_items.h"

namespace brannoc {
namespace {

using testing::DosNames;
using testing::MakeDatabase;
using Strings = std::vector<std::string>;

std::optional<std::string> Keep(const std::string&, const std::string&, const std::string&) { return std::nullopt; }

// Six items: 1-2 identical files, 3 too short, 4 too long, 5-6 share a ZX81 name, and every
// item a twin in some field so that several lists name the same items.
WorkingDatabase Collection() {
  return MakeDatabase({
      {"A.P", "ALPHA", "1000", "AAAAAAAA", "B1"},
      {"B.P", "BETA", "1000", "AAAAAAAA", "B2"},
      {"C.P", "GAMMA", "50", "CCCCCCCC", "B3"},
      {"D.P", "DELTA", "70000", "DDDDDDDD", "B4"},
      {"E.P", "SAME", "2000", "EEEEEEEE", "B5"},
      {"F.P", "SAME", "100", "FFFFFFFF", "B6"},
  });
}

// The index of the row in a list that names the item with this DOS name.
std::size_t RowNaming(const ReportRows& list, const std::string& dosName) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].dosName == dosName) return i;
  }
  ADD_FAILURE() << "no row names " << dosName;
  return list.size();
}

TEST(DeleteReportRows, RemovesTheNamedItemsAndTheirRowsOnly) {
  WorkingDatabase db = Collection();
  VerificationResult result = RunVerification(db, Keep);
  ReportRows& report3 = result.lists[ReportId::Report3];
  ASSERT_EQ(report3.size(), 3U);  // C.P, D.P, F.P
  const Reports before = result.lists;

  const std::size_t removed =
      DeleteReportRows(db, report3, {RowNaming(report3, "C.P"), RowNaming(report3, "D.P")});
  EXPECT_EQ(removed, 2U);
  EXPECT_EQ(DosNames(db), (Strings{"A.P", "B.P", "E.P", "F.P"}));
  ASSERT_EQ(report3.size(), 1U);
  EXPECT_EQ(report3[0].dosName, "F.P");
  // The other lists, the combined copies included, stay as they were.
  for (const ReportId id : {ReportId::Report, ReportId::Report1A, ReportId::Report1B, ReportId::Report2}) {
    EXPECT_EQ(result.lists[id], before[id]) << ListName(id);
  }
}

TEST(DeleteReportRows, RowsBeforeTheFirstSelectedOneStayWhole) {
  WorkingDatabase db = Collection();
  VerificationResult result = RunVerification(db, Keep);
  for (const ReportId id : {ReportId::Report3, ReportId::Report}) {
    const ReportRows& list = result.lists[id];
    ASSERT_GE(list.size(), 3U) << ListName(id);
    ReportList expected(list.begin(), list.end());
    expected.pop_back();
    DeleteSelectedReportRows(db, result.lists, id, {list.size() - 1});
    EXPECT_EQ(list, expected) << ListName(id);
  }
}

TEST(DeleteReportRows, LinksHoldAfterRemovalsInSeveralLists) {
  WorkingDatabase db = Collection();
  VerificationResult result = RunVerification(db, Keep);
  const std::uint64_t serialOfF = db.Serial(6);

  // Report1A: A.P goes; positions of every later item move up.
  ReportRows& report1A = result.lists[ReportId::Report1A];
  EXPECT_EQ(DeleteReportRows(db, report1A, {RowNaming(report1A, "A.P")}), 1U);
  // Report3: C.P's row still says K3, but C.P now stands at 2.
  ReportRows& report3 = result.lists[ReportId::Report3];
  EXPECT_EQ(report3[RowNaming(report3, "C.P")].key, "K3");
  EXPECT_EQ(DeleteReportRows(db, report3, {RowNaming(report3, "C.P")}), 1U);
  EXPECT_EQ(DosNames(db), (Strings{"B.P", "D.P", "E.P", "F.P"}));
  // Report2: F.P's key K6 now points past the end; it still removes F.P.
  ReportRows& report2 = result.lists[ReportId::Report2];
  EXPECT_EQ(report2[RowNaming(report2, "F.P")].key, "K6");
  EXPECT_EQ(DeleteReportRows(db, report2, {RowNaming(report2, "F.P")}), 1U);
  EXPECT_EQ(DosNames(db), (Strings{"B.P", "D.P", "E.P"}));
  for (const DatabaseItem& item : db.Items()) EXPECT_NE(item.serial, serialOfF);
  // Report3 also names F.P, already gone: its row leaves the list and nothing else goes.
  EXPECT_EQ(DeleteReportRows(db, report3, {RowNaming(report3, "F.P")}), 0U);
  EXPECT_EQ(DosNames(db), (Strings{"B.P", "D.P", "E.P"}));
  EXPECT_EQ(report3.size(), 1U);
}

TEST(DeleteReportRows, IdenticalItemsAreToldApart) {
  WorkingDatabase db = MakeDatabase({{"X.P", "X", "10", "11", ""}, {"X.P", "X", "10", "11", ""}});
  ReportList report3;
  Chk_Lenght(db, report3);
  const std::uint64_t serialOfFirst = db.Serial(1);
  // The row of the second item removes the second item, not its twin in every field.
  EXPECT_EQ(DeleteReportRows(db, report3, {1}), 1U);
  ASSERT_EQ(db.ItemCount(), 1);
  EXPECT_EQ(db.Serial(1), serialOfFirst);
}

TEST(DeleteSelectedReportRows, NothingSelectedChangesNothing) {
  WorkingDatabase db = Collection();
  VerificationResult result = RunVerification(db, Keep);
  const std::vector<DatabaseItem> items = db.Items();
  const Reports lists = result.lists;
  for (const ReportId id : {ReportId::Report, ReportId::Report2}) {
    EXPECT_EQ(DeleteSelectedReportRows(db, result.lists, id, {}), 0U) << ListName(id);
    EXPECT_EQ(DeleteSelectedReportRows(db, result.lists, id, {99}), 0U) << ListName(id);
  }
  EXPECT_EQ(db.Items(), items);
  EXPECT_EQ(result.lists.lists, lists.lists);
}

// The combined list's rows delete their items as the check lists' rows do, and take the
// rows they were copied from along, so that the combined list stays the four lists' union.
TEST(DeleteSelectedReportRows, CombinedListDeletesItemsAndTheRowsTheyWereCopiedFrom) {
  WorkingDatabase db = Collection();
  VerificationResult result = RunVerification(db, Keep);
  const Reports before = result.lists;
  const ReportRows& combined = result.lists[ReportId::Report];
  // C.P's length row and A.P's identical-file row.
  std::vector<std::size_t> selected;
  for (std::size_t i = 0; i < combined.size(); ++i) {
    const ReportRow& row = combined[i];
    if ((row.dosName == "C.P" && row.copiedFrom == ReportId::Report3) ||
        (row.dosName == "A.P" && row.copiedFrom == ReportId::Report1A)) {
      selected.push_back(i);
    }
  }
  ASSERT_EQ(selected.size(), 2U);
  EXPECT_EQ(DeleteSelectedReportRows(db, result.lists, ReportId::Report, selected), 2U);
  EXPECT_EQ(DosNames(db), (Strings{"B.P", "D.P", "E.P", "F.P"}));

  EXPECT_EQ(result.lists[ReportId::Report3].size(), before[ReportId::Report3].size() - 1);
  EXPECT_EQ(result.lists[ReportId::Report1A].size(), before[ReportId::Report1A].size() - 1);
  for (const ReportRow& row : result.lists[ReportId::Report3]) EXPECT_NE(row.dosName, "C.P");
  for (const ReportRow& row : result.lists[ReportId::Report1A]) EXPECT_NE(row.dosName, "A.P");
  // A.P's rows in other lists stay, as a deletion from a check list leaves them.
  EXPECT_EQ(result.lists[ReportId::Report1B], before[ReportId::Report1B]);
  EXPECT_EQ(result.lists[ReportId::Report2], before[ReportId::Report2]);

  Strings checkTexts;
  for (const ReportId id : {ReportId::Report1A, ReportId::Report1B, ReportId::Report2, ReportId::Report3}) {
    for (const ReportRow& row : result.lists[id]) checkTexts.push_back(row.text);
  }
  std::sort(checkTexts.begin(), checkTexts.end());
  Strings shown;
  for (const ReportRow& row : combined) shown.push_back(row.text);
  EXPECT_EQ(shown, checkTexts);
}

}  // namespace
}  // namespace brannoc
