// The fast checks against the plain nested passes, on many seeded random collections.
#include <gtest/gtest.h>

#include <random>

#include "core/verify/verification_run.h"
#include "core/verify/nested_loop_checks.h"

namespace brannoc {
namespace {

class RandomCollection {
 public:
  explicit RandomCollection(std::uint32_t seed) : random_(seed) {}

  WorkingDatabase Make(int rows) {
    WorkingDatabase db;
    const int names = std::max(1, rows / 2);
    const int crcs = std::max(1, rows / 3);
    for (int i = 0; i < rows; ++i) {
      const int position = db.AppendItem(DosName(names));
      db.SetField(position, kZxName, Pick(6) ? "" : "Z" + std::to_string(Below(std::max(1, rows / 3))));
      db.SetField(position, kLength, Length());
      const std::string crc = Pick(10) ? "" : "C" + std::to_string(Below(crcs));
      db.SetField(position, kCrc32Files, crc);
      // Identical files share their BASIC CRC-32; variants share it without the file CRC-32.
      if (Pick(5)) db.SetField(position, kCrc32Basic, "");
      else if (Pick(2)) db.SetField(position, kCrc32Basic, "B" + crc);
      else db.SetField(position, kCrc32Basic, "B" + std::to_string(Below(crcs)));
      if (Pick(8)) db.SetSmallIcon(position, Pick(2) ? "DUP" : "OK");
    }
    return db;
  }

  // Mostly the proposal; sometimes a cancel, an empty answer, a clashing or a fresh name.
  AskFunction Ask(std::vector<std::string>& questions) {
    return [this, &questions](const std::string& prompt, const std::string& title, const std::string& proposal) {
      questions.push_back(prompt + "|" + title + "|" + proposal);
      switch (Below(12)) {
        case 0: return std::optional<std::string>();
        case 1: return std::optional<std::string>("");
        case 2: return std::optional<std::string>("N" + std::to_string(Below(8)) + ".P");
        case 3: return std::optional<std::string>("N" + std::to_string(Below(8)) + "[1].P");
        default: return std::optional<std::string>(proposal);
      }
    };
  }

  int Below(int n) { return static_cast<int>(random_() % static_cast<std::uint32_t>(n)); }
  bool Pick(int oneIn) { return Below(oneIn) == 0; }

 private:
  std::string DosName(int names) {
    switch (Below(14)) {
      case 0: return "";
      case 1: return "N" + std::to_string(Below(8)) + "[1].P";
      case 2: return "A]" + std::to_string(Below(4)) + ".P";
      case 3: return "B|" + std::to_string(Below(4)) + " ]";
      case 4: return "README" + std::to_string(Below(3));
      case 5: return "n" + std::to_string(Below(8)) + ".p";
      default: return "N" + std::to_string(Below(names)) + ".P";
    }
  }

  std::string Length() {
    static const std::vector<std::string> lengths = {"0",   "120", "121",   "65536", "65537", "",    "abc",
                                                     "0.4", "1",   "120.5", " 130 ", "-5",    "1e9", "16384"};
    return Pick(2) ? std::to_string(100 + Below(70000)) : lengths[static_cast<std::size_t>(Below(14))];
  }

  std::mt19937 random_;
};

void ExpectSameRun(std::uint32_t seed, int rows) {
  SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(rows) + " rows");
  RandomCollection maker(seed);
  WorkingDatabase fast = maker.Make(rows);
  WorkingDatabase plain = fast;

  // Both sides get the same stream of answers; equal question lists show they asked alike.
  std::vector<std::string> fastQuestions;
  std::vector<std::string> plainQuestions;
  RandomCollection fastAnswers(seed * 7 + 1);
  RandomCollection plainAnswers(seed * 7 + 1);
  const VerificationResult result = RunVerification(fast, fastAnswers.Ask(fastQuestions));
  const nested::Run expected = nested::Local_Main(plain, plainAnswers.Ask(plainQuestions));

  ASSERT_EQ(fastQuestions, plainQuestions);
  ASSERT_EQ(result.renames, expected.renames);
  for (int check = 0; check < kCheckCount; ++check) {
    ASSERT_EQ(result.checks[check].count, expected.counts[check]) << "check " << check;
    std::vector<ReportRow> appended;
    for (const ReportRow* row : RowsInAppendOrder(result, check)) appended.push_back(*row);
    ASSERT_EQ(appended, expected.appended[check]) << "check " << check;
  }
  for (int id = 0; id < kReportListCount; ++id) {
    ASSERT_EQ(result.lists.lists[id], expected.lists.lists[id]) << ListName(static_cast<ReportId>(id));
  }
  ASSERT_EQ(fast.Items(), plain.Items());
}

TEST(FastChecks, MatchTheNestedPassesOnRandomCollections) {
  std::mt19937 sizes(2024);
  int large = 0;
  for (std::uint32_t seed = 1; seed <= 3000; ++seed) {
    // Mostly small collections, where clashes are dense; a few hundred to a few thousand rows
    // now and then.
    int rows = static_cast<int>(sizes() % 40);
    if (seed % 50 == 0) rows = 200 + static_cast<int>(sizes() % 400);
    if (seed % 500 == 0) rows = 2000 + static_cast<int>(sizes() % 1000), ++large;
    ExpectSameRun(seed, rows);
    if (HasFatalFailure()) return;
  }
  EXPECT_EQ(large, 6);
}

TEST(FastChecks, MatchOnCollectionsOfOneRepeatedValue) {
  // Every field the same: the longest groups and the most questions.
  for (const int rows : {2, 3, 17, 150}) {
    WorkingDatabase fast;
    for (int i = 0; i < rows; ++i) {
      const int position = fast.AppendItem("SAME.P");
      fast.SetField(position, kZxName, "SAME");
      fast.SetField(position, kLength, "100");
      fast.SetField(position, kCrc32Files, "00000000");
      fast.SetField(position, kCrc32Basic, "11111111");
    }
    WorkingDatabase plain = fast;
    const AskFunction accept = [](const std::string&, const std::string&, const std::string& proposal) {
      return std::optional<std::string>(proposal);
    };
    const VerificationResult result = RunVerification(fast, accept);
    const nested::Run expected = nested::Local_Main(plain, accept);
    EXPECT_EQ(result.renames, expected.renames);
    EXPECT_EQ(result.renames.size(), static_cast<std::size_t>(rows - 1));
    EXPECT_EQ(result.lists.lists, expected.lists.lists);
    EXPECT_EQ(fast.Items(), plain.Items());
  }
}

}  // namespace
}  // namespace brannoc
