// The DOS-name question's two choices for all the later questions: "Use the proposal for all
// the rest" and "Keep all the other names". After either, the later questions are answered
// without being shown, exactly as a user who answered each of them so would have.
#include <gtest/gtest.h>

#include <random>

#include "core/verify/nested_loop_checks.h"
#include "core/verify/test_items.h"
#include "core/verify/verification_run.h"

namespace brannoc {
namespace {

// Answers the first questions with their proposal, then makes the choice (confirming its own
// text, or the proposal when it has none); any question shown after that is a fault.
class SeriesDouble : public UserPrompt {
 public:
  SeriesDouble(std::size_t choiceAt, LaterAnswers choice, std::string typed)
      : choiceAt_(choiceAt), choice_(choice), typed_(std::move(typed)) {}

  std::vector<std::string> shown;  // the proposals of the questions shown

  std::optional<std::string> Ask(const std::string&, const std::string&, const std::string&) override {
    ADD_FAILURE() << "the question without the choices for the rest was put";
    return std::nullopt;
  }
  SeriesAnswer AskSeries(const std::string&, const std::string& title, const std::string& proposal) override {
    EXPECT_EQ(title, "Duplicate Ms Dos name:");
    EXPECT_TRUE(shown.size() <= choiceAt_) << "a question was shown after the choice for the rest";
    shown.push_back(proposal);
    if (shown.size() <= choiceAt_) return {proposal, LaterAnswers::Ask};
    return {typed_.empty() ? proposal : typed_, choice_};
  }
  void Tell(const std::string&, const std::string&, MessageIcon) override { ADD_FAILURE() << "unexpected message"; }
  bool Confirm(const std::string&, const std::string&) override {
    ADD_FAILURE() << "unexpected question";
    return false;
  }

 private:
  std::size_t choiceAt_;
  LaterAnswers choice_;
  std::string typed_;
};

// The same user, question by question, for the nested passes.
AskFunction AnsweringEach(std::size_t choiceAt, LaterAnswers choice, const std::string& typed) {
  auto asked = std::make_shared<std::size_t>(0);
  return [=](const std::string&, const std::string&, const std::string& proposal) -> std::optional<std::string> {
    const std::size_t question = (*asked)++;
    if (question < choiceAt) return proposal;
    if (question == choiceAt) return typed.empty() ? proposal : typed;
    if (choice == LaterAnswers::Proposal) return proposal;
    return std::nullopt;
  };
}

std::vector<WorkingDatabase> Collections() {
  std::vector<WorkingDatabase> collections;
  // One catalogue imported twice: every item clashes with its twin.
  std::vector<testing::Row> once;
  for (int i = 0; i < 8; ++i) {
    once.push_back({"GAME" + std::to_string(i) + ".P", "G" + std::to_string(i % 3), std::to_string(100 + i * 40),
                    "0000000" + std::to_string(i % 5), "B" + std::to_string(i % 4)});
  }
  std::vector<testing::Row> twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  collections.push_back(testing::MakeDatabase(twice));
  // One name many times, proposals already taken, a name without "." and empty names.
  collections.push_back(testing::MakeDatabase({{"A.P", "A", "200", "1", "X"},
                                               {"A.P", "A", "200", "1", "X"},
                                               {"A[1].P", "B", "200", "2", "X"},
                                               {"A.P", "C", "50", "3", "Y"},
                                               {"README", "D", "200", "4", ""},
                                               {"README", "D", "200", "5", ""},
                                               {"", "", "0", "6", ""},
                                               {"", "", "0", "6", ""},
                                               {"A.P", "E", "200", "7", "Y"}}));
  // Dense random clashes.
  std::mt19937 random(99);
  std::vector<testing::Row> rows;
  for (int i = 0; i < 30; ++i) {
    static const std::vector<std::string> names = {"A.P", "B.P", "A[1].P", "A[2].P", "C", "B[1].P"};
    rows.push_back({names[random() % names.size()], "Z" + std::to_string(random() % 6), std::to_string(random() % 400),
                    std::to_string(random() % 9), std::to_string(random() % 7)});
  }
  collections.push_back(testing::MakeDatabase(rows));
  return collections;
}

TEST(DosNameSeries, LaterQuestionsAreAnsweredAsChosenUnseen) {
  const std::vector<WorkingDatabase> collections = Collections();
  for (std::size_t c = 0; c < collections.size(); ++c) {
    for (const LaterAnswers choice : {LaterAnswers::Proposal, LaterAnswers::Keep}) {
      for (const std::string typed : {"", "MINE.P"}) {
        for (std::size_t choiceAt = 0; choiceAt < 14; ++choiceAt) {
          SCOPED_TRACE("collection " + std::to_string(c) + (choice == LaterAnswers::Proposal ? ", proposals" : ", keep") +
                       " from question " + std::to_string(choiceAt) + ", typed '" + typed + "'");
          WorkingDatabase fast = collections[c];
          WorkingDatabase plain = fast;
          SeriesDouble prompt(choiceAt, choice, typed);
          const VerificationResult result = RunVerification(fast, prompt);
          const nested::Run expected = nested::Local_Main(plain, AnsweringEach(choiceAt, choice, typed));

          // Every question is answered, shown or not; only those up to the choice were shown.
          ASSERT_EQ(result.renames, expected.renames);
          EXPECT_EQ(prompt.shown.size(), std::min(choiceAt + 1, expected.renames.size()));
          for (std::size_t id = 0; id < kReportListCount; ++id) ASSERT_EQ(result.lists.lists[id], expected.lists.lists[id]);
          ASSERT_EQ(fast.Items(), plain.Items());
        }
      }
    }
  }
}

TEST(DosNameSeries, AKeptNameIsNeverLost) {
  // The catalogue imported twice, "Keep all the other names" on the first question, whose
  // text was emptied: every item keeps its name, and the checks still run on all of them.
  WorkingDatabase db = Collections()[0];
  WorkingDatabase plain = db;
  const std::vector<std::string> before = testing::DosNames(db);
  class Emptied : public SeriesDouble {
   public:
    using SeriesDouble::SeriesDouble;
    SeriesAnswer AskSeries(const std::string& p, const std::string& t, const std::string& proposal) override {
      SeriesAnswer answer = SeriesDouble::AskSeries(p, t, proposal);
      answer.text = "";
      return answer;
    }
  } emptied(0, LaterAnswers::Keep, "");
  const VerificationResult result = RunVerification(db, emptied);
  EXPECT_EQ(emptied.shown.size(), 1U);
  EXPECT_EQ(testing::DosNames(db), before);
  // Each of the 16 items meets its twin: 16 questions, each keeping the name.
  ASSERT_EQ(result.renames.size(), 16U);
  for (const DosRename& rename : result.renames) EXPECT_EQ(rename.oldName, rename.newName);
  const nested::Run expected = nested::Local_Main(
      plain, [](const std::string&, const std::string&, const std::string&) { return std::optional<std::string>(); });
  EXPECT_EQ(result.lists.lists, expected.lists.lists);
}

// A prompt that knows only the plain question: every DOS-name question is shown to it.
TEST(DosNameSeries, APromptWithoutTheChoicesIsAskedEachQuestion) {
  class PlainAsk : public UserPrompt {
   public:
    int asked = 0;
    std::optional<std::string> Ask(const std::string&, const std::string&, const std::string& proposal) override {
      ++asked;
      return proposal;
    }
    void Tell(const std::string&, const std::string&, MessageIcon) override {}
    bool Confirm(const std::string&, const std::string&) override { return false; }
  } prompt;
  WorkingDatabase db = Collections()[0];
  WorkingDatabase plain = db;
  const VerificationResult result = RunVerification(db, prompt);
  const nested::Run expected = nested::Local_Main(
      plain, [](const std::string&, const std::string&, const std::string& proposal) { return std::optional(proposal); });
  EXPECT_EQ(result.renames, expected.renames);
  EXPECT_EQ(prompt.asked, 8);
  EXPECT_EQ(db.Items(), plain.Items());
}

}  // namespace
}  // namespace brannoc
