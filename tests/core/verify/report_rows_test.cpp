// Report rows that refer to their items: texts put together from the items' fields, compared
// and sorted without being put together, and still readable after their items were deleted.
#include "core/verify/report_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "core/verify/crc_checks.h"
#include "core/verify/name_checks.h"
#include "core/verify/test_items.h"
#include "core/verify/verification_run.h"

namespace brannoc {
namespace {

using testing::DosNames;
using testing::MakeDatabase;
using testing::Texts;
using Strings = std::vector<std::string>;

constexpr std::array<RowKind, 4> kKinds = {RowKind::FileCrc, RowKind::BasicCrc, RowKind::ZxName, RowKind::Length};

// Fields that share openings, hold zero and high bytes, and are prefixes of one another.
class Fields {
 public:
  explicit Fields(std::uint32_t seed) : random_(seed) {}

  std::string Text() {
    static const Strings openings = {"", "GAME", "GAME ", "A]", "0A1B2C3D", "\xc3\xa9", std::string("X\0", 2)};
    static const std::string alphabet = std::string("aZ [|]\xff\x80", 8) + std::string(1, '\0');
    std::string text = openings[random_() % openings.size()];
    for (std::size_t n = random_() % 12; n > 0; --n) text += alphabet[random_() % alphabet.size()];
    return text;
  }

  WorkingDatabase Make(int rows) {
    WorkingDatabase db;
    for (int i = 0; i < rows; ++i) {
      const int position = db.AppendItem(Text());
      for (const Column column : {kZxName, kCrc32Files, kCrc32Basic}) db.SetField(position, column, Text());
      db.SetField(position, kLength, random_() % 3 == 0 ? "0" : Text());
    }
    return db;
  }

  std::uint32_t Below(std::uint32_t n) { return random_() % n; }

 private:
  std::mt19937 random_;
};

TEST(RowText, ComparesAndKeysAsTheWholeTexts) {
  Fields fields(3);
  const WorkingDatabase db = fields.Make(60);
  for (int a = 1; a <= db.ItemCount(); ++a) {
    for (int b = 1; b <= db.ItemCount(); ++b) {
      const RowKind kindA = kKinds[static_cast<std::size_t>(a + b) % 4];
      const RowKind kindB = kKinds[static_cast<std::size_t>(b) % 4];
      const RowText textA(db.Item(a), kindA);
      const RowText textB(db.Item(b), kindB);
      const std::string wholeA = textA.str();
      const std::string wholeB = textB.str();
      ASSERT_EQ(textA.size(), wholeA.size());
      const int order = textA.Compare(textB);
      ASSERT_EQ(order < 0, wholeA < wholeB) << a << " " << b;
      ASSERT_EQ(order == 0, wholeA == wholeB) << a << " " << b;
      for (const std::size_t offset : {std::size_t{0}, std::size_t{3}, std::size_t{8}, wholeA.size() - 1, wholeA.size() + 4}) {
        std::string padded = offset < wholeA.size() ? wholeA.substr(offset) : std::string();
        padded.resize(8, '\0');
        std::uint64_t expected = 0;
        for (const char c : padded) expected = (expected << 8) | static_cast<unsigned char>(c);
        ASSERT_EQ(textA.PrefixKey(offset), expected) << a << " at " << offset;
      }
    }
  }
}

TEST(RowText, FollowsEachTemplate) {
  const WorkingDatabase db = MakeDatabase({{"GALAXY.P", "GALAXY", "65", "0A1B2C3D", "11223344"},
                                           {"NONE.P", "", "0", "00000000", ""}});
  const std::vector<std::pair<RowKind, std::string>> cases = {
      {RowKind::FileCrc, "CRC32=0A1B2C3D [GALAXY | GALAXY.P] allredy exist in the database."},
      {RowKind::BasicCrc, "BASIC_CRC32=11223344 [GALAXY | GALAXY.P ] The basic program allredy exist in the database."},
      {RowKind::ZxName, "GALAXY [GALAXY.P | CRC32=0A1B2C3D] Same ZX81 name but another MS name."},
      {RowKind::Length, "GALAXY[GALAXY.P ] The file lenght is corrupt (65 bytes)."},
  };
  for (const auto& [kind, text] : cases) EXPECT_EQ(RowText(db.Item(1), kind).str(), text);
  EXPECT_EQ(RowText(db.Item(2), RowKind::Length).str(), "[NONE.P ] The file lenght is corrupt (0 byte).");
  EXPECT_EQ(RowIcon(RowKind::FileCrc), "DUP");
  EXPECT_EQ(RowIcon(RowKind::BasicCrc), "CORE");
  EXPECT_EQ(RowIcon(RowKind::ZxName), "");
  EXPECT_EQ(RowIcon(RowKind::Length), "CUT");
}

// A list of these rows.
ReportRows ListOf(const std::shared_ptr<ReportItems>& items, const std::vector<RowRef>& refs) {
  ReportRows list(items, true);
  list.Refs() = refs;
  return list;
}

TEST(SortReportRows, MatchesAStableSortOfTheTexts) {
  for (std::uint32_t seed = 1; seed <= 200; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Fields fields(seed);
    const WorkingDatabase db = fields.Make(static_cast<int>(fields.Below(80)));
    const auto items = std::make_shared<ReportItems>(db);
    // One kind as the checks write them, each item once; now and then mixed kinds, or an item
    // named twice.
    std::vector<RowRef> refs;
    const RowKind kind = kKinds[seed % 4];
    for (std::uint32_t item = 0; item < items->Count(); ++item) {
      if (fields.Below(3) == 0) continue;
      refs.push_back({item, seed % 5 == 0 ? kKinds[fields.Below(4)] : kind});
      if (seed % 7 == 0 && fields.Below(4) == 0) refs.push_back({item, kind});
    }
    std::shuffle(refs.begin(), refs.end(), std::mt19937(seed));
    ReportRows list = ListOf(items, refs);
    std::vector<ReportRow> expected(list.begin(), list.end());
    std::stable_sort(expected.begin(), expected.end(),
                     [](const ReportRow& a, const ReportRow& b) { return a.text < b.text; });

    const TextHeads heads = SortReportRows(list);
    ASSERT_EQ(list, expected);
    ASSERT_EQ(heads.size(), list.size());
    for (std::size_t row = 0; row < list.size(); ++row) {
      const RowText text = list.Text(row);
      ASSERT_EQ(heads[row], (TextHead{text.PrefixKey(0), text.PrefixKey(8)})) << row;
    }
  }
}

TEST(ReportRows, KeysIconsAndTheCombinedListsCopies) {
  const WorkingDatabase db = MakeDatabase({{"A.P", "A", "50", "11111111", ""}, {"B.P", "B", "70000", "22222222", ""}});
  const auto items = std::make_shared<ReportItems>(db);
  ReportRows keyed = ListOf(items, {{1, RowKind::Length}, {0, RowKind::FileCrc}});
  EXPECT_EQ(keyed.Key(0), "K2");
  EXPECT_EQ(keyed.Icon(0), "CUT");
  EXPECT_EQ(keyed[1], (ReportRow{"K1", "CRC32=11111111 [A | A.P] allredy exist in the database.", "DUP",
                                 db.Serial(1), "A.P"}));
  ReportRows combined(items, false);
  combined.Refs() = keyed.Refs();
  EXPECT_EQ(combined.Key(0), "");
  // The copy has no key but keeps its item and the check list it was copied from.
  EXPECT_EQ(combined[0], (ReportRow{"", "B[B.P ] The file lenght is corrupt (70000 bytes).", "CUT", db.Serial(2),
                                    "B.P", ReportId::Report3}));
  EXPECT_NE(combined, keyed);
}

// Every list with its texts, as the window would show them.
std::vector<std::vector<ReportRow>> Shown(const Reports& reports) {
  std::vector<std::vector<ReportRow>> shown;
  for (const ReportRows& list : reports.lists) shown.emplace_back(list.begin(), list.end());
  return shown;
}

TEST(ReportItems, RowsOfDeletedItemsReadAsBefore) {
  WorkingDatabase db = MakeDatabase({
      {"A.P", "SAME", "1000", "AAAAAAAA", "B1"},
      {"B.P", "SAME", "50", "AAAAAAAA", "B1"},
      {"C.P", "GAMMA", "60", "CCCCCCCC", "B3"},
      {"D.P", "SAME", "2000", "DDDDDDDD", "B1"},
      {"E.P", "EPS", "70", "EEEEEEEE", "B5"},
  });
  VerificationResult result = RunVerification(db, [](const std::string&, const std::string&, const std::string&) {
    return std::optional<std::string>();
  });
  const std::vector<std::vector<ReportRow>> before = Shown(result.lists);

  // Items go in several steps, through several lists, the first and the last among them.
  ReportRows& report3 = result.lists[ReportId::Report3];
  ASSERT_EQ(Texts(report3).size(), 3U);  // B.P, C.P, E.P
  EXPECT_EQ(DeleteReportRows(db, report3, {0, 2}), 2U);
  ReportRows& report1A = result.lists[ReportId::Report1A];
  EXPECT_EQ(DeleteReportRows(db, report1A, {0, 1}), 1U);  // A.P; B.P is gone already
  ReportRows& report2 = result.lists[ReportId::Report2];
  std::vector<std::size_t> all(report2.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  EXPECT_EQ(DeleteReportRows(db, report2, all), 1U);  // D.P
  EXPECT_EQ(DosNames(db), (Strings{"C.P"}));

  // What is left in each list reads as it did, names the same items by the same keys.
  const std::vector<std::vector<ReportRow>> after = Shown(result.lists);
  for (std::size_t id = 0; id < after.size(); ++id) {
    for (const ReportRow& row : after[id]) {
      EXPECT_NE(std::find(before[id].begin(), before[id].end(), row), before[id].end())
          << ListName(static_cast<ReportId>(id)) << ": " << row.text;
    }
  }
  EXPECT_EQ(after[static_cast<std::size_t>(ReportId::Report)], before[static_cast<std::size_t>(ReportId::Report)]);
  EXPECT_EQ(after[static_cast<std::size_t>(ReportId::Report1B)], before[static_cast<std::size_t>(ReportId::Report1B)]);
  EXPECT_EQ(Texts(report3), (Strings{"GAMMA[C.P ] The file lenght is corrupt (60 bytes)."}));
  // The last item goes through the list that still names it.
  EXPECT_EQ(DeleteReportRows(db, report3, {0}), 1U);
  EXPECT_EQ(db.ItemCount(), 0);
  EXPECT_EQ(Shown(result.lists)[static_cast<std::size_t>(ReportId::Report)],
            before[static_cast<std::size_t>(ReportId::Report)]);
}

TEST(ReportItems, RefusesAnotherDatabase) {
  WorkingDatabase db = MakeDatabase({{"A.P", "A", "50", "11111111", ""}});
  WorkingDatabase other = db;
  ReportItems items(db);
  EXPECT_THROW(items.Remove(other, {0}), std::invalid_argument);
  EXPECT_EQ(other.ItemCount(), 1);
  EXPECT_EQ(items.Remove(db, {0, 0, 7}), 1U);
  EXPECT_EQ(db.ItemCount(), 0);
  EXPECT_EQ(items.Item(0).fields[kDosName], "A.P");
}

}  // namespace
}  // namespace brannoc
