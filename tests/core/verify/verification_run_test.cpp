#include "core/verify/verification_run.h"

#include <gtest/gtest.h>

#include "core/verify/test_items.h"

namespace brannoc {
namespace {

using testing::Icons;
using testing::Keys;
using testing::MakeDatabase;
using testing::Texts;
using Strings = std::vector<std::string>;

// Accepts every proposal; counts the questions.
struct AcceptAll {
  int questions = 0;
  AskFunction Function() {
    return [this](const std::string&, const std::string&, const std::string& proposal) {
      ++questions;
      return std::optional<std::string>(proposal);
    };
  }
};

// Fails on any question.
std::optional<std::string> NoQuestion(const std::string& prompt, const std::string&, const std::string&) {
  ADD_FAILURE() << "unexpected question: " << prompt;
  return std::nullopt;
}

TEST(RunVerification, EmptyDatabase) {
  WorkingDatabase db;
  const VerificationResult result = RunVerification(db, NoQuestion);
  EXPECT_TRUE(result.renames.empty());
  for (const CheckRun& run : result.checks) EXPECT_EQ(run.count, 0);
  for (const ReportRows& list : result.lists.lists) EXPECT_TRUE(list.empty());
}

WorkingDatabase Collection() {
  return MakeDatabase({
      {"INVADERS.P", "INVADERS", "50", "22222222", "33333333"},   // 1: too short
      {"INVADE2.P", "INVADERS", "5000", "44444444", "33333333"},  // 2: variant of 1, same ZX81 name
      {"GALAXY.P", "GALAXY", "4000", "0A1B2C3D", "11111111"},     // 3
      {"GALAXY.P", "GALAXY", "4000", "0A1B2C3D", "11111111"},     // 4: same file and DOS name as 3
      {"CHESS.P", "CHESS", "9000", "55555555", "66666666"},       // 5: nothing to report
  });
}

TEST(RunVerification, RunsTheChecksInOrderAndTheLastIconWins) {
  WorkingDatabase db = Collection();
  db.SetSmallIcon(5, "CUT");  // from an earlier opening: stays
  AcceptAll ask;
  std::vector<std::string> events;
  VerificationProgress progress;
  progress.checkStarting = [&](int check) { events.push_back("start " + std::to_string(check)); };
  progress.checkDone = [&](int check, int count) {
    events.push_back("done " + std::to_string(check) + " " + std::to_string(count));
  };
  const VerificationResult result = RunVerification(db, ask.Function(), progress);

  EXPECT_EQ(result.renames, (std::vector<DosRename>{{3, "GALAXY.P", "GALAXY[1].P"}}));
  EXPECT_EQ(events, (Strings{"start 0", "done 0 2", "start 1", "done 1 4", "start 2", "done 2 1", "start 3",
                             "done 3 2"}));
  const std::vector<ReportId> lists = {ReportId::Report1A, ReportId::Report2, ReportId::Report3, ReportId::Report1B};
  for (int check = 0; check < kCheckCount; ++check) EXPECT_EQ(result.checks[check].list, lists[check]);

  // The renamed DOS name is what the reports see.
  EXPECT_EQ(Texts(result.lists[ReportId::Report1A]),
            (Strings{"CRC32=0A1B2C3D [GALAXY | GALAXY.P] allredy exist in the database.",
                     "CRC32=0A1B2C3D [GALAXY | GALAXY[1].P] allredy exist in the database."}));
  EXPECT_EQ(Keys(result.lists[ReportId::Report1A]), (Strings{"K4", "K3"}));
  EXPECT_EQ(Keys(result.lists[ReportId::Report2]), (Strings{"K4", "K3", "K2", "K1"}));
  EXPECT_EQ(Keys(result.lists[ReportId::Report3]), (Strings{"K1"}));
  EXPECT_EQ(Keys(result.lists[ReportId::Report1B]), (Strings{"K2", "K1"}));
  // Item 1 is listed by the name, length and BASIC checks: the BASIC check runs last.
  EXPECT_EQ(Icons(db), (Strings{"CORE", "CORE", "CLONE", "CLONE", "CUT"}));

  // Append order, as the checks wrote them, beside the sorted lists.
  std::vector<std::string> appended;
  for (const ReportRow* row : RowsInAppendOrder(result, 1)) appended.push_back(row->key);
  EXPECT_EQ(appended, (Strings{"K2", "K1", "K4", "K3"}));
  appended.clear();
  for (const ReportRow* row : RowsInAppendOrder(result, 0)) appended.push_back(row->key);
  EXPECT_EQ(appended, (Strings{"K4", "K3"}));

  // The combined list: copies without key, sorted by text.
  const ReportRows& combined = result.lists[ReportId::Report];
  ASSERT_EQ(combined.size(), 9U);
  Strings texts;
  for (const ReportId id : {ReportId::Report1A, ReportId::Report1B, ReportId::Report2, ReportId::Report3}) {
    for (const ReportRow& row : result.lists[id]) texts.push_back(row.text);
  }
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(Texts(combined), texts);
  // Each copy keeps the link of the row it was copied from.
  for (const ReportRow& row : combined) {
    EXPECT_EQ(row.key, "");
    const ReportRows& origin = result.lists[row.copiedFrom];
    EXPECT_NE(row.copiedFrom, ReportId::Report);
    EXPECT_EQ(std::count_if(origin.begin(), origin.end(),
                            [&](const ReportRow& o) {
                              return o.itemSerial == row.itemSerial && o.text == row.text && o.icon == row.icon &&
                                     o.dosName == row.dosName;
                            }),
              1)
        << row.text;
    EXPECT_NE(row.itemSerial, 0U);
  }
  EXPECT_EQ(combined.front().icon, "CORE");
  EXPECT_EQ(std::count_if(combined.begin(), combined.end(), [](const ReportRow& row) { return row.icon.empty(); }), 4);
}

TEST(RunVerification, SecondOpeningGivesTheSameReports) {
  WorkingDatabase db = Collection();
  AcceptAll ask;
  const VerificationResult first = RunVerification(db, ask.Function());
  EXPECT_EQ(ask.questions, 1);
  const std::vector<DatabaseItem> itemsAfterFirst = db.Items();
  const VerificationResult second = RunVerification(db, NoQuestion);
  EXPECT_EQ(second.lists.lists, first.lists.lists);
  EXPECT_EQ(db.Items(), itemsAfterFirst);
}

// Without the sorts the run asks, renames, marks and counts exactly as with them; only the
// lists' order differs: each check list in its check's append order, no combined list.
TEST(RunVerification, AppendOrderChangesOnlyTheListsOrder) {
  WorkingDatabase sortedDb = Collection();
  WorkingDatabase appendedDb = Collection();
  Strings questions[2];
  const auto accept = [](Strings& asked) {
    return SeriesAskFunction([&asked](const std::string& prompt, const std::string&, const std::string& proposal) {
      asked.push_back(prompt);
      return SeriesAnswer{proposal, LaterAnswers::Ask};
    });
  };
  const VerificationResult sorted = RunVerification(sortedDb, accept(questions[0]));
  const VerificationResult appended = RunVerification(appendedDb, accept(questions[1]), {}, ReportOrder::AsAppended);

  EXPECT_EQ(questions[1], questions[0]);
  EXPECT_EQ(appended.renames, sorted.renames);
  EXPECT_EQ(appendedDb.Items(), sortedDb.Items());
  for (int check = 0; check < kCheckCount; ++check) {
    const CheckRun& run = appended.checks[check];
    EXPECT_EQ(run.list, sorted.checks[check].list);
    EXPECT_EQ(run.count, sorted.checks[check].count);
    EXPECT_EQ(run.appended, sorted.checks[check].appended);
    Strings inList;
    for (const ReportRow& row : appended.lists[run.list]) inList.push_back(row.key);
    Strings inAppendOrder;
    for (const ReportRow* row : RowsInAppendOrder(appended, check)) inAppendOrder.push_back(row->key);
    EXPECT_EQ(inList, inAppendOrder) << check;
  }
  EXPECT_EQ(Keys(appended.lists[ReportId::Report2]), (Strings{"K2", "K1", "K4", "K3"}));
  EXPECT_TRUE(appended.lists[ReportId::Report].empty());
}

TEST(CheckDescriptions, ProgressListTexts) {
  EXPECT_EQ(CheckDescription(0), "Check files clones/duplicate ( Same CRC32 tags in the database)");
  EXPECT_EQ(CheckDescription(1), "Check files names ( Same ZX81 names in the database)");
  EXPECT_EQ(CheckDescription(2), "Illegals lenght, lower than 121 bytes (systems values) or up to 64Kb.");
  EXPECT_EQ(CheckDescription(3),
            "Check Basic clones/variantes ( Same CRC32 tags on the BASIC segment [40D7h to D_FILE])");
}

}  // namespace
}  // namespace brannoc
