// The shortcuts that make the checks and sorts fast, each against the plain way: numbering
// texts by hash or by CRC-32 value, sorting report lists and the main list by key prefixes,
// reading plain-digit lengths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/database/list_commands.h"
#include "core/database/sorting.h"
#include "core/verify/check_support.h"
#include "core/verify/crc_checks.h"
#include "core/verify/nested_loop_checks.h"
#include "core/verify/verification_run.h"

namespace brannoc {
namespace {

std::string Hex(std::uint32_t value, const char* format = "%08X") {
  char text[16];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::uint64_t EveryTextCollides(std::string_view) { return 42; }
std::uint64_t HashOfLength(std::string_view text) { return text.size(); }

WorkingDatabase ColumnOf(const std::vector<std::string>& texts) {
  WorkingDatabase db;
  for (const std::string& text : texts) db.AppendItem(text);
  return db;
}

// Equal texts must get equal numbers and different texts different ones, numbered from 0 up.
void ExpectExactNumbers(const std::vector<std::string>& texts, detail::TextIds::Hasher hasher, const char* label) {
  SCOPED_TRACE(label);
  const WorkingDatabase db = ColumnOf(texts);
  const detail::ColumnIds ids = detail::IdsOfColumn(db.Items(), kDosName, hasher);
  ASSERT_EQ(ids.idOf.size(), texts.size());
  std::vector<std::string> distinct = texts;
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  EXPECT_EQ(ids.count, distinct.size());
  for (std::size_t a = 0; a < texts.size(); ++a) {
    ASSERT_LT(ids.idOf[a], ids.count);
    for (std::size_t b = 0; b < texts.size(); ++b) {
      ASSERT_EQ(ids.idOf[a] == ids.idOf[b], texts[a] == texts[b]) << '"' << texts[a] << "\" and \"" << texts[b] << '"';
    }
  }
  const auto empty = std::find(texts.begin(), texts.end(), "");
  if (empty == texts.end()) {
    EXPECT_EQ(ids.emptyId, detail::TextIds::kMissing);
  } else {
    EXPECT_EQ(ids.emptyId, ids.idOf[static_cast<std::size_t>(empty - texts.begin())]);
  }
}

TEST(TextNumbers, EqualTextsEqualNumbersWhateverTheHash) {
  const std::vector<std::string> texts = {
      "0A1B2C3D", "0a1b2c3d", "0A1B2C3D", "0A1B2C3", "0A1B2C3D0", "", "GALAXY", "GALAXY", "galaxy", "0A1B2C3G",
      "FFFFFFFF", "00000000", "0000000",  "",         "00000000", std::string("A\0B", 3), std::string("A\0C", 3),
      "A long name that runs past sixteen bytes", "A long name that runs past sixteen bytez", "GALAXY "};
  ExpectExactNumbers(texts, &detail::HashText, "the program's hash");
  ExpectExactNumbers(texts, &EveryTextCollides, "every text on one hash");
  ExpectExactNumbers(texts, &HashOfLength, "texts of one length on one hash");
}

TEST(TextNumbers, ManyTextsAndLookUps) {
  std::mt19937 random(7);
  std::vector<std::string> texts;
  for (int i = 0; i < 3000; ++i) {
    const std::uint32_t value = random() % 500;
    switch (random() % 4) {
      case 0: texts.push_back(Hex(value)); break;
      case 1: texts.push_back(Hex(value, "%08x")); break;
      case 2: texts.push_back("N" + std::to_string(value)); break;
      default: texts.push_back(Hex(value, "%07X")); break;
    }
  }
  const WorkingDatabase db = ColumnOf(texts);
  for (const detail::TextIds::Hasher hasher : {&detail::HashText, &HashOfLength}) {
    detail::TextIds table(8, hasher);  // grows well past its first size
    const std::vector<std::uint32_t> ids = table.InsertColumn(db.Items(), kDosName);
    for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(table.Find(texts[i]), ids[i]) << texts[i];
    EXPECT_EQ(table.Find("not there"), detail::TextIds::kMissing);
    EXPECT_EQ(table.Find("ABCDEF01"), detail::TextIds::kMissing);
    const std::uint32_t before = table.Count();
    EXPECT_EQ(table.Insert(texts[5]), ids[5]);
    EXPECT_EQ(table.Count(), before);
    const std::string fresh = "FRESH.P";
    EXPECT_EQ(table.Insert(fresh), before);
    EXPECT_EQ(table.Find(fresh), before);
    const std::string freshCrc = "12345678";
    if (table.Find(freshCrc) == detail::TextIds::kMissing) {
      EXPECT_EQ(table.Insert(freshCrc), before + 1);
      EXPECT_EQ(table.Count(), before + 2);
    }
  }
}

// Random texts that share openings, contain zero and high bytes and are prefixes of each
// other: the sort must give what a stable sort by the whole texts gives.
TEST(ReportRows, SortMatchesAStableSortOfTheTexts) {
  std::mt19937 random(11);
  const std::vector<std::string> openings = {"", "CRC32=", "BASIC_CRC32=", "GAME", "CRC32=0A1B2C3D [", "\xc3\xa9"};
  const std::string alphabet = std::string("ab Z\xff\x80", 6) + std::string(1, '\0');
  for (int round = 0; round < 300; ++round) {
    const std::string& opening = openings[random() % openings.size()];
    const std::size_t rows = random() % 60;
    ReportList list;
    for (std::size_t r = 0; r < rows; ++r) {
      std::string text = random() % 4 == 0 ? opening.substr(0, random() % (opening.size() + 1)) : opening;
      const std::size_t extra = random() % 24;
      for (std::size_t c = 0; c < extra; ++c) text += alphabet[random() % alphabet.size()];
      list.push_back({"K" + std::to_string(r + 1), text, "", r + 1, ""});
    }
    ReportList expected = list;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const ReportRow& a, const ReportRow& b) { return a.text < b.text; });
    const ReportList before = list;
    const std::vector<std::size_t> newIndex = SortReportList(list);
    ASSERT_EQ(list, expected) << "round " << round;
    ASSERT_EQ(newIndex.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) ASSERT_EQ(list[newIndex[i]], before[i]) << "round " << round;
  }
}

// Long texts that agree, but for case, beyond the first sixteen bytes, with zero and high bytes:
// the column sort must give what a stable sort without regard to case gives, both ways.
TEST(SortRows, MatchesAStableSortOnLongTextsWithSharedOpenings) {
  std::mt19937 random(5);
  const std::vector<std::string> openings = {"", "Galaxy Invaders ", "GALAXY INVADERS 1", "galaxy"};
  const std::string alphabet = std::string("aAzZ[_` \xff", 9) + std::string(1, '\0');
  std::vector<std::string> texts(3000);
  for (std::string& text : texts) {
    text = openings[random() % openings.size()];
    const std::size_t extra = random() % 12;
    for (std::size_t c = 0; c < extra; ++c) text += alphabet[random() % alphabet.size()];
  }
  for (const SortOrder order : {SortOrder::Ascending, SortOrder::Descending}) {
    WorkingDatabase db;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const int position = db.AppendItem(std::to_string(i));
      db.SetField(position, kComments, texts[i]);
    }
    std::vector<std::size_t> expected(texts.size());
    for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = i;
    std::stable_sort(expected.begin(), expected.end(), [&](std::size_t a, std::size_t b) {
      const int c = CompareWithoutCase(texts[a], texts[b]);
      return order == SortOrder::Ascending ? c < 0 : c > 0;
    });
    SortRows(db, kComments, order);
    for (std::size_t i = 0; i < expected.size(); ++i) {
      ASSERT_EQ(db.Items()[i].fields[kDosName], std::to_string(expected[i])) << i;
      ASSERT_EQ(db.Items()[i].fields[kComments], texts[expected[i]]) << i;
    }
  }
}

TEST(LeadingNumber, PlainDigitsAndTheLongerForms) {
  const std::vector<std::pair<const char*, double>> cases = {
      {"123456789", 123456789.0}, {"999999999", 999999999.0}, {"1234567890", 1234567890.0},
      {"0000000012", 12.0},       {"4294967296", 4294967296.0}, {"12.75", 12.75},
      {"12.", 12.0},              {"12e2", 1200.0},             {"12E+1", 120.0},
      {"12e", 12.0},              {"12ex", 12.0},               {"\t 42", 42.0},
      {"42 ", 42.0},              {"007", 7.0},                 {"+5", 5.0},
      {"0", 0.0},                 {"16384", 16384.0},           {"65537b", 65537.0}};
  for (const auto& [text, value] : cases) EXPECT_DOUBLE_EQ(LeadingNumber(text), value) << '"' << text << '"';
}

// Collections whose CRC-32 texts, DOS names and ZX81 names look like CRC-32 values, or
// nearly: lower case, seven or nine digits. Those numbered by value and those numbered by
// hash must still compare exactly as texts.
class HexCollection {
 public:
  explicit HexCollection(std::uint32_t seed) : random_(seed) {}

  std::string Text(int values) {
    const auto value = static_cast<std::uint32_t>(Below(values));
    switch (Below(8)) {
      case 0: return Hex(value, "%08x");
      case 1: return Hex(value, "%07X");
      case 2: return Hex(value, "%09X");
      case 3: return "";
      default: return Hex(value);
    }
  }

  WorkingDatabase Make(int rows) {
    WorkingDatabase db;
    const int values = std::max(1, rows / 3);
    for (int i = 0; i < rows; ++i) {
      const int position = db.AppendItem(Text(std::max(1, rows / 2)));
      db.SetField(position, kZxName, Text(values));
      db.SetField(position, kLength, std::to_string(Below(300)));
      db.SetField(position, kCrc32Files, Text(values));
      db.SetField(position, kCrc32Basic, Pick(2) ? db.GetField(position, kCrc32Files) : Text(values));
    }
    return db;
  }

  AskFunction Ask() {
    return [this](const std::string&, const std::string&, const std::string& proposal) {
      switch (Below(6)) {
        case 0: return std::optional<std::string>(Hex(static_cast<std::uint32_t>(Below(20))));
        case 1: return std::optional<std::string>();
        default: return std::optional<std::string>(proposal);
      }
    };
  }

  ReportList Seeded(const WorkingDatabase& db) {
    ReportList list;
    const int rows = Below(4);
    for (int r = 0; r < rows && db.ItemCount() > 0; ++r) {
      const int position = 1 + Below(db.ItemCount());
      list.push_back({"K" + std::to_string(1 + Below(db.ItemCount())), "seeded", "", 0,
                      Pick(2) ? db.GetField(position, kDosName) : Text(8)});
    }
    return list;
  }

  int Below(int n) { return static_cast<int>(random_() % static_cast<std::uint32_t>(n)); }
  bool Pick(int oneIn) { return Below(oneIn) == 0; }

 private:
  std::mt19937 random_;
};

TEST(FastChecks, MatchTheNestedPassesOnCrcLikeTexts) {
  for (std::uint32_t seed = 1; seed <= 600; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    HexCollection maker(seed);
    const int rows = seed % 100 == 0 ? 400 : static_cast<int>(seed % 30);
    WorkingDatabase fast = maker.Make(rows);
    WorkingDatabase plain = fast;
    HexCollection fastAnswers(seed + 5000);
    HexCollection plainAnswers(seed + 5000);
    const VerificationResult result = RunVerification(fast, fastAnswers.Ask());
    const nested::Run expected = nested::Local_Main(plain, plainAnswers.Ask());
    ASSERT_EQ(result.renames, expected.renames);
    for (int id = 0; id < kReportListCount; ++id) ASSERT_EQ(result.lists.lists[id], expected.lists.lists[id]) << id;
    ASSERT_EQ(fast.Items(), plain.Items());
  }
}

// Each check called on its own, on lists that already hold rows (some naming DOS names no
// item has, some keys past the end).
TEST(FastChecks, MatchTheNestedPassesOnListsThatHoldRows) {
  for (std::uint32_t seed = 1; seed <= 600; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    HexCollection maker(seed);
    WorkingDatabase fast = maker.Make(static_cast<int>(seed % 25));
    WorkingDatabase plain = fast;
    ReportList report1A = maker.Seeded(fast);
    ReportList report1B = maker.Seeded(fast);
    ReportList report2 = maker.Seeded(fast);
    ReportList plain1A = report1A;
    ReportList plain1B = report1B;
    ReportList plain2 = report2;
    ASSERT_EQ(Chk_CRC32_Files(fast, report1A), nested::Chk_CRC32_Files(plain, plain1A));
    ASSERT_EQ(Chk_ZXNAME(fast, report2), nested::Chk_ZXNAME(plain, plain2));
    ASSERT_EQ(Chk_CRC32_Basic(fast, report1A, report1B), nested::Chk_CRC32_Basic(plain, plain1A, plain1B));
    ASSERT_EQ(report1A, plain1A);
    ASSERT_EQ(report1B, plain1B);
    ASSERT_EQ(report2, plain2);
    ASSERT_EQ(fast.Items(), plain.Items());
  }
}

}  // namespace
}  // namespace brannoc
