#include "core/verify/name_checks.h"

#include <gtest/gtest.h>

#include "core/verify/test_items.h"

namespace brannoc {
namespace {

using testing::DosNames;
using testing::Icons;
using testing::Keys;
using testing::MakeDatabase;
using testing::Texts;
using Strings = std::vector<std::string>;

WorkingDatabase WithDosNames(const Strings& names) {
  WorkingDatabase db;
  for (const std::string& name : names) db.AppendItem(name);
  return db;
}

// Answers from a script, and records every question; fails on a question beyond the script.
struct ScriptedAsk {
  explicit ScriptedAsk(std::vector<std::optional<std::string>> script) : answers(std::move(script)) {}

  std::vector<std::optional<std::string>> answers;  // nullopt: cancelled; "=": the proposal
  std::vector<std::string> prompts, titles, proposals;

  AskFunction Function() {
    return [this](const std::string& prompt, const std::string& title, const std::string& proposal) {
      prompts.push_back(prompt);
      titles.push_back(title);
      proposals.push_back(proposal);
      const std::size_t k = proposals.size() - 1;
      if (k >= answers.size()) {
        ADD_FAILURE() << "unexpected question for " << prompt;
        return std::optional<std::string>(proposal);
      }
      if (answers[k] && *answers[k] == "=") return std::optional<std::string>(proposal);
      return answers[k];
    };
  }
};

TEST(ProposeDosName, NumberGoesBeforeTheFirstDot) {
  const std::vector<std::tuple<const char*, std::uint64_t, const char*>> cases = {
      {"GALAXY.P", 1, "GALAXY[1].P"}, {"A.B.P", 2, "A[2].B.P"}, {"README", 1, "README[1]"},
      {".P", 3, "[3].P"},             {"X.", 1, "X[1]."},       {"GALAXY.P", 256, "GALAXY[256].P"}};
  for (const auto& [name, number, expected] : cases) EXPECT_EQ(ProposeDosName(name, number), expected) << name;
}

TEST(ChkMsFiles, TheQuestionTexts) {
  WorkingDatabase db = WithDosNames({"GAME.P", "GAME.P"});
  ScriptedAsk ask({"="});
  Chk_MS_Files(db, ask.Function());
  ASSERT_EQ(ask.prompts.size(), 1U);
  EXPECT_EQ(ask.titles[0], "Duplicate Ms Dos name:");
  EXPECT_EQ(ask.prompts[0],
            "A duplicate Ms Dos was found : GAME.P\r\n\r\n(perhaps a file scaned in another directory...)\r\n\r\n"
            "Please rename this file to avoid any troubles.");
}

struct MsCase {
  const char* name;
  Strings dosNames;
  std::vector<std::optional<std::string>> answers;
  Strings expectedProposals;
  std::vector<DosRename> expectedRenames;
  Strings expectedNames;
};

TEST(ChkMsFiles, Cases) {
  Strings crowded = {"A.P", "A.P"};
  for (int k = 1; k <= 255; ++k) crowded.push_back("A[" + std::to_string(k) + "].P");
  Strings crowdedAfter = crowded;
  crowdedAfter[0] = "A[256].P";

  const std::vector<MsCase> cases = {
      {"two equal names: one question", {"GAME.P", "GAME.P"}, {"="}, {"GAME[1].P"},
       {{1, "GAME.P", "GAME[1].P"}}, {"GAME[1].P", "GAME.P"}},
      {"the proposal skips a taken number", {"GAME.P", "GAME[1].P", "GAME.P"}, {"="}, {"GAME[2].P"},
       {{1, "GAME.P", "GAME[2].P"}}, {"GAME[2].P", "GAME[1].P", "GAME.P"}},
      {"three equal names: the last keeps its name", {"GALAXY.P", "GALAXY.P", "GALAXY.P"}, {"=", "="},
       {"GALAXY[1].P", "GALAXY[2].P"}, {{1, "GALAXY.P", "GALAXY[1].P"}, {2, "GALAXY.P", "GALAXY[2].P"}},
       {"GALAXY[1].P", "GALAXY[2].P", "GALAXY.P"}},
      {"names differing in case do not clash", {"Game.p", "GAME.P"}, {}, {}, {}, {"Game.p", "GAME.P"}},
      {"empty names do not clash", {"", ""}, {}, {}, {}, {"", ""}},
      {"a name without a dot", {"README", "README"}, {"="}, {"README[1]"}, {{1, "README", "README[1]"}},
       {"README[1]", "README"}},
      {"past 255 the number goes on", crowded, {"="}, {"A[256].P"}, {{1, "A.P", "A[256].P"}}, crowdedAfter},
      {"a cancelled question keeps the name and the next partner asks again", {"A.P", "A.P", "A.P"},
       {std::nullopt, "", "=", "="}, {"A[1].P", "A[1].P", "A[1].P", "A[2].P"},
       {{1, "A.P", "A.P"}, {1, "A.P", "A.P"}, {2, "A.P", "A[1].P"}, {3, "A.P", "A[2].P"}},
       {"A.P", "A[1].P", "A[2].P"}},
      {"later partners are compared with the new name", {"A.P", "A.P", "B.P"}, {"B.P", "="},
       {"A[1].P", "B[1].P"}, {{1, "A.P", "B.P"}, {1, "B.P", "B[1].P"}}, {"B[1].P", "A.P", "B.P"}},
      {"an answer naming an earlier item stands, and that item is not asked again", {"C.P", "A.P", "A.P"},
       {"C.P"}, {"A[1].P"}, {{2, "A.P", "C.P"}}, {"C.P", "C.P", "A.P"}},
  };
  for (const MsCase& c : cases) {
    WorkingDatabase db = WithDosNames(c.dosNames);
    ScriptedAsk ask(c.answers);
    const std::vector<DosRename> renames = Chk_MS_Files(db, ask.Function());
    EXPECT_EQ(ask.proposals, c.expectedProposals) << c.name;
    EXPECT_EQ(renames, c.expectedRenames) << c.name;
    EXPECT_EQ(DosNames(db), c.expectedNames) << c.name;
  }
}

TEST(RowTexts, NameAndLength) {
  WorkingDatabase db = MakeDatabase({{"GALAXY.P", "GALAXY", "65", "0A1B2C3D", ""}});
  EXPECT_EQ(ZxNameRowText(db.Item(1)), "GALAXY [GALAXY.P | CRC32=0A1B2C3D] Same ZX81 name but another MS name.");
  EXPECT_EQ(LengthRowText(db.Item(1)), "GALAXY[GALAXY.P ] The file lenght is corrupt (65 bytes).");
}

TEST(ChkZxName, WorkedExamples) {
  struct Case {
    const char* name;
    std::vector<testing::Row> rows;
    Strings keys;
    Strings icons;
  };
  const std::vector<Case> cases = {
      {"three equal names", {{"A.P", "GALAXY", "", "1", ""}, {"B.P", "GALAXY", "", "2", ""}, {"C.P", "GALAXY", "", "3", ""}},
       {"K2", "K3", "K1"}, {"CLONE", "CLONE", "CLONE"}},
      {"empty names are equal", {{"A.P", "", "", "1", ""}, {"B.P", "X", "", "2", ""}, {"C.P", "", "", "3", ""}},
       {"K3", "K1"}, {"CLONE", "", "CLONE"}},
      {"case matters", {{"A.P", "Galaxy", "", "1", ""}, {"B.P", "GALAXY", "", "2", ""}}, {}, {"", ""}},
      {"a shared DOS name is listed once", {{"A.P", "G", "", "1", ""}, {"B.P", "G", "", "2", ""}, {"B.P", "G", "", "3", ""}},
       {"K2", "K1"}, {"CLONE", "CLONE", ""}},
  };
  for (const Case& c : cases) {
    WorkingDatabase db = MakeDatabase(c.rows);
    ReportList report2;
    EXPECT_EQ(Chk_ZXNAME(db, report2), static_cast<int>(c.keys.size())) << c.name;
    EXPECT_EQ(Keys(report2), c.keys) << c.name;
    EXPECT_EQ(Icons(db), c.icons) << c.name;
    for (const ReportRow& row : report2) EXPECT_EQ(row.icon, "") << c.name;
  }
}

TEST(LengthValue, RoundsTheLeadingNumber) {
  const std::vector<std::pair<const char*, double>> cases = {
      {"121", 121},     {" 121 ", 121},  {"120.5", 120},  {"121.5", 122}, {"120.6", 121},
      {"", 0},          {"abc", 0},      {"0.4", 0},      {"-5", -5},     {"65536.5", 65536},
      {"12abc", 12},    {"99999999999", 99999999999.0}};
  for (const auto& [text, value] : cases) EXPECT_EQ(LengthValue(text), value) << '"' << text << '"';
}

TEST(ChkLenght, BoundsAndTexts) {
  const Strings lengths = {"0", "120", "121", "65536", "65537", "1", "", "abc", "120.5", "65536.4", "99999999999", "-5", "0.4"};
  std::vector<testing::Row> rows;
  for (std::size_t i = 0; i < lengths.size(); ++i) rows.push_back({"F" + std::to_string(i + 1) + ".P", "Z", lengths[i], "", ""});
  WorkingDatabase db = MakeDatabase(rows);
  db.SetSmallIcon(3, "DUP");
  ReportList report3;
  EXPECT_EQ(Chk_Lenght(db, report3), 10);
  EXPECT_EQ(Keys(report3), (Strings{"K1", "K2", "K5", "K6", "K7", "K8", "K9", "K11", "K12", "K13"}));
  EXPECT_EQ(Texts(report3),
            (Strings{"Z[F1.P ] The file lenght is corrupt (0 byte).", "Z[F2.P ] The file lenght is corrupt (120 bytes).",
                     "Z[F5.P ] The file lenght is corrupt (65537 bytes).", "Z[F6.P ] The file lenght is corrupt (1 bytes).",
                     "Z[F7.P ] The file lenght is corrupt ( byte).", "Z[F8.P ] The file lenght is corrupt (abc byte).",
                     "Z[F9.P ] The file lenght is corrupt (120.5 bytes).",
                     "Z[F11.P ] The file lenght is corrupt (99999999999 bytes).",
                     "Z[F12.P ] The file lenght is corrupt (-5 bytes).", "Z[F13.P ] The file lenght is corrupt (0.4 byte)."}));
  EXPECT_EQ(Icons(db), (Strings{"CUT", "CUT", "DUP", "", "CUT", "CUT", "CUT", "CUT", "CUT", "", "CUT", "CUT", "CUT"}));
  for (const ReportRow& row : report3) EXPECT_EQ(row.icon, "CUT");
}

// A tape's, archive's or recording's own row, as the scan read it, is not a program to the
// length check; the programs inside it are, and so is a row of that name from a DAT file.
TEST(ChkLenght, ContainersAsTheScanReadThemAreNotPrograms) {
  WorkingDatabase db = MakeDatabase({{"Demo.t81", "", "122964", "", ""},
                                     {"Demo.t81 (CRUSH).p", "CRUSH", "100", "", ""},
                                     {"Tapes.wav", "", "9999999", "", ""},
                                     {"Games.7z", "", "70000", "", ""},
                                     {"Big.tzx", "", "122964", "", ""}});
  std::vector<DatabaseItem>& items = db.MutableItems();
  const OriginLink folder = FolderOrigin("/zx");
  items[0].origin = FileOrigin(folder, "Demo.t81");
  items[1].origin = ProgramOrigin(items[0].origin, 1, "CRUSH");
  items[2].origin = FileOrigin(folder, "Tapes.wav");
  items[3].origin = FileOrigin(folder, "Games.7z");
  ReportList report3;
  EXPECT_EQ(Chk_Lenght(db, report3), 2);
  EXPECT_EQ(Keys(report3), (Strings{"K2", "K5"}));
}

}  // namespace
}  // namespace brannoc
