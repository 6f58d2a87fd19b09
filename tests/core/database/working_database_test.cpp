#include "core/database/working_database.h"

#include <gtest/gtest.h>

#include <memory>

namespace brannoc {
namespace {

TEST(WorkingDatabase, AppendGivesPositionAndEmptyFields) {
  WorkingDatabase db;
  EXPECT_EQ(db.AppendItem("A.P"), 1);
  EXPECT_EQ(db.AppendItem("B.P"), 2);
  EXPECT_EQ(db.ItemCount(), 2);
  EXPECT_EQ(db.GetField(2, kDosName), "B.P");
  for (int column = kZxName; column < kColumnCount; ++column) EXPECT_EQ(db.GetField(2, column), "");
  EXPECT_EQ(db.SmallIcon(2), "");
  EXPECT_NE(db.Serial(1), db.Serial(2));
}

TEST(WorkingDatabase, RemoveMovesLaterRowsUpAndKeepsSerials) {
  WorkingDatabase db;
  for (const char* name : {"A", "B", "C"}) db.AppendItem(name);
  const auto serialC = db.Serial(3);
  db.SetSmallIcon(3, "DUP");
  db.RemoveItem(2);
  ASSERT_EQ(db.ItemCount(), 2);
  EXPECT_EQ(db.GetField(2, kDosName), "C");
  EXPECT_EQ(db.Serial(2), serialC);
  EXPECT_EQ(db.SmallIcon(2), "DUP");
  db.ClearItems();
  EXPECT_EQ(db.ItemCount(), 0);
  // Serials are never reused, even after clearing.
  db.AppendItem("D");
  EXPECT_GT(db.Serial(1), serialC);
}

TEST(WorkingDatabase, PositionsOutsideTheListThrow) {
  WorkingDatabase db;
  db.AppendItem("A");
  EXPECT_THROW(db.GetField(0, kDosName), std::out_of_range);
  EXPECT_THROW(db.GetField(2, kDosName), std::out_of_range);
  EXPECT_THROW(db.SetField(1, kColumnCount, "x"), std::out_of_range);
}

TEST(SizeClassText, Boundaries) {
  const struct {
    std::uint64_t length;
    const char* text;
  } cases[] = {{0, "(1Kb)"},           {1024, "(1Kb)"},    {1025, "(TS1000 or 16Kb)"}, {2048, "(TS1000 or 16Kb)"},
               {2049, "(16Kb)"},       {16384, "(16Kb)"},  {16385, "(32Kb)"},          {32768, "(32Kb)"},
               {32769, "(64Kb)"},      {65536, "(64Kb)"},  {65537, ""},                {5000000000ULL, ""}};
  for (const auto& c : cases) EXPECT_EQ(SizeClassText(c.length), c.text) << c.length;
}

TEST(ItemCountText, NoSingularForm) {
  EXPECT_EQ(ItemCountText(0), "0 Items. ");
  EXPECT_EQ(ItemCountText(1), "1 Items. ");
  EXPECT_EQ(ItemCountText(123456), "123456 Items. ");
}

TEST(DatabaseItem, RowsCompareByTheirDigests) {
  DatabaseItem a;
  DatabaseItem b;
  EXPECT_EQ(a, b);
  auto digests = std::make_shared<FileDigests>();
  ASSERT_TRUE(digests->SetMd5Text("d41d8cd98f00b204e9800998ecf8427e"));
  a.digests = digests;
  EXPECT_NE(a, b);
  b.digests = std::make_shared<FileDigests>(*digests);  // equal content, another object
  EXPECT_EQ(a, b);
  auto other = std::make_shared<FileDigests>(*digests);
  ASSERT_TRUE(other->SetSha1Text("da39a3ee5e6b4b0d3255bfef95601890afd80709"));
  b.digests = other;
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace brannoc
