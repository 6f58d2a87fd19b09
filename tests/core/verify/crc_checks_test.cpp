#include "core/verify/crc_checks.h"

#include <gtest/gtest.h>

#include "core/verify/test_items.h"

namespace brannoc {
namespace {

using testing::Icons;
using testing::Keys;
using testing::MakeDatabase;
using Strings = std::vector<std::string>;

TEST(RowTexts, FollowTheTemplates) {
  WorkingDatabase db = MakeDatabase({{"GALAXY.P", "GALAXY", "65", "0A1B2C3D", "11223344"}});
  EXPECT_EQ(FileCrcRowText(db.Item(1)), "CRC32=0A1B2C3D [GALAXY | GALAXY.P] allredy exist in the database.");
  EXPECT_EQ(BasicCrcRowText(db.Item(1)),
            "BASIC_CRC32=11223344 [GALAXY | GALAXY.P ] The basic program allredy exist in the database.");
}

struct CrcCase {
  const char* name;
  std::vector<testing::Row> rows;
  Strings fileKeys;   // Report1A keys, in append order
  Strings basicKeys;  // Report1B keys, in append order
  Strings icons;
};

TEST(CrcChecks, WorkedExamples) {
  const std::vector<CrcCase> cases = {
      {"three equal files: the first lists the others, the second the first",
       {{"A.P", "A", "200", "AAAA0001", "B1"}, {"B.P", "B", "200", "AAAA0001", "B1"}, {"C.P", "C", "200", "AAAA0001", "B1"}},
       {"K2", "K3", "K1"},
       {},
       {"DUP", "DUP", "DUP"}},
      {"same BASIC, different files: both variants, the second first",
       {{"A.P", "A", "200", "AAAA0001", "B1"}, {"B.P", "B", "200", "AAAA0002", "B1"}},
       {},
       {"K2", "K1"},
       {"CORE", "CORE"}},
      {"two identical files stand in the file report only",
       {{"A.P", "A", "200", "AAAA0001", "B1"}, {"B.P", "B", "200", "AAAA0001", "B1"}},
       {"K2", "K1"},
       {},
       {"DUP", "DUP"}},
      {"identical files first keep a later variant out",
       {{"A.P", "A", "200", "AAAA0001", "B1"}, {"B.P", "B", "200", "AAAA0001", "B1"}, {"C.P", "C", "200", "AAAA0002", "B1"}},
       {"K2", "K1"},
       {},
       {"DUP", "DUP", ""}},
      {"a variant before identical files is listed",
       {{"A.P", "A", "200", "AAAA0001", "B1"}, {"B.P", "B", "200", "AAAA0002", "B1"}, {"C.P", "C", "200", "AAAA0002", "B1"}},
       {"K3", "K2"},
       {"K1"},
       {"CORE", "DUP", "DUP"}},
      {"empty BASIC CRC-32 is never a variant",
       {{"A.P", "A", "200", "AAAA0001", ""}, {"B.P", "B", "200", "AAAA0002", ""}, {"C.P", "C", "200", "AAAA0003", ""}},
       {},
       {},
       {"", "", ""}},
      {"a listed DOS name stops the pass, whoever holds it",
       {{"X.P", "A", "200", "AAAA0001", "B1"}, {"A]|.P", "B", "200", "AAAA0001", "B2"}, {"A]|.P", "C", "200", "AAAA0001", "B3"}},
       {"K2", "K1"},
       {},
       {"DUP", "DUP", ""}},
      {"a single item", {{"A.P", "A", "200", "AAAA0001", "B1"}}, {}, {}, {""}},
      {"all different",
       {{"A.P", "A", "200", "AAAA0001", "B1"}, {"B.P", "B", "200", "AAAA0002", "B2"}},
       {},
       {},
       {"", ""}},
  };
  for (const CrcCase& c : cases) {
    WorkingDatabase db = MakeDatabase(c.rows);
    ReportList report1A;
    ReportList report1B;
    EXPECT_EQ(Chk_CRC32_Files(db, report1A), static_cast<int>(c.fileKeys.size())) << c.name;
    EXPECT_EQ(Chk_CRC32_Basic(db, report1A, report1B), static_cast<int>(c.basicKeys.size())) << c.name;
    EXPECT_EQ(Keys(report1A), c.fileKeys) << c.name;
    EXPECT_EQ(Keys(report1B), c.basicKeys) << c.name;
    EXPECT_EQ(Icons(db), c.icons) << c.name;
    for (const ReportRow& row : report1A) {
      EXPECT_EQ(row.icon, "DUP") << c.name;
      const int position = KeyPosition(row.key);
      EXPECT_EQ(row.itemSerial, db.Serial(position)) << c.name;
      EXPECT_EQ(row.dosName, db.GetField(position, kDosName)) << c.name;
      EXPECT_EQ(row.text, FileCrcRowText(db.Item(position))) << c.name;
    }
    for (const ReportRow& row : report1B) {
      EXPECT_EQ(row.icon, "CORE") << c.name;
      EXPECT_EQ(row.text, BasicCrcRowText(db.Item(KeyPosition(row.key)))) << c.name;
    }
  }
}

TEST(CrcChecks, AnIconIsReplacedNeverCleared) {
  WorkingDatabase db = MakeDatabase({{"A.P", "A", "200", "AAAA0001", "B1"}, {"B.P", "B", "200", "AAAA0002", "B2"}});
  db.SetSmallIcon(1, "CLONE");
  ReportList report1A;
  EXPECT_EQ(Chk_CRC32_Files(db, report1A), 0);
  EXPECT_EQ(db.SmallIcon(1), "CLONE");
}

TEST(CrcChecks, RowsAlreadyInTheListCount) {
  // A list that already names B.P stops every pass that meets B.P.
  WorkingDatabase db = MakeDatabase({{"A.P", "A", "200", "AAAA0001", ""}, {"B.P", "B", "200", "AAAA0001", ""}});
  ReportList report1A = {{"K9", "earlier", "DUP", 0, "B.P"}};
  EXPECT_EQ(Chk_CRC32_Files(db, report1A), 1);
  EXPECT_EQ(Keys(report1A), (Strings{"K9", "K1"}));
}

TEST(ReportRows, ListHasKeyAndKeyPosition) {
  const ReportList list = {{"K12", "t", "", 1, "A"}, {"K3", "t", "", 2, "B"}};
  EXPECT_TRUE(List_Has_Key("K12", list));
  EXPECT_FALSE(List_Has_Key("k12", list));
  EXPECT_FALSE(List_Has_Key("K1", list));
  EXPECT_FALSE(List_Has_Key("K3", ReportList{}));

  const std::vector<std::pair<const char*, int>> keys = {
      {"K12", 12}, {"K1", 1}, {"K", 0}, {"K0", 0}, {"K012", 0}, {"k5", 0}, {"K5x", 0}, {"", 0}, {"K99999999999", 0}};
  for (const auto& [key, position] : keys) EXPECT_EQ(KeyPosition(key), position) << key;
  EXPECT_EQ(ReportKey(12), "K12");
}

TEST(ReportRows, SortIsByBytesAndStable) {
  ReportList list = {{"K1", "b", "", 1, ""}, {"K2", "B", "", 2, ""}, {"K3", "a", "", 3, ""}, {"K4", "b", "", 4, ""}};
  const std::vector<std::size_t> newIndex = SortReportList(list);
  EXPECT_EQ(Keys(list), (Strings{"K2", "K3", "K1", "K4"}));
  EXPECT_EQ(newIndex, (std::vector<std::size_t>{2, 0, 1, 3}));
}

TEST(ReportRows, ListNames) {
  EXPECT_EQ(ListName(ReportId::Report), "REPORT");
  EXPECT_EQ(ListName(ReportId::Report1A), "REPORT1A");
  EXPECT_EQ(ListName(ReportId::Report1B), "REPORT1B");
  EXPECT_EQ(ListName(ReportId::Report2), "REPORT2");
  EXPECT_EQ(ListName(ReportId::Report3), "REPORT3");
}

}  // namespace
}  // namespace brannoc
