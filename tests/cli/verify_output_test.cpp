// brannoc-cli --verify on imported catalogues: exact lines with escaped fields, and a proposal
// for every clash.
#include <gtest/gtest.h>

#include "cli/run_cli.h"
#include "core/dat/dat_format.h"
#include "core/dat/dat_test_support.h"

namespace brannoc::testing {
namespace {

std::string WriteCatalogue(const TempDir& dir, const std::vector<Row>& rows) {
  WorkingDatabase db;
  for (const Row& row : rows) AppendRow(db, row);
  const std::string path = dir.File("catalogue.dat");
  EXPECT_TRUE(WriteDatFile(path, DefaultDatCredits(), db).ok);
  return path;
}

TEST(CliVerify, PrintsRenamesThenEachChecksRowsInAppendOrder) {
  TempDir dir;
  // A ZX81 name with a backslash and a tab, written into every row text that holds it.
  const std::string path = WriteCatalogue(dir, {{"GAME.P", "A\\B\tC", "500", "11111111", "AAAAAAAA", ""},
                                                {"GAME.P", "A\\B\tC", "500", "11111111", "AAAAAAAA", ""},
                                                {"SHORT.P", "S", "50", "22222222", "BBBBBBBB", ""}});
  const CliRun run = RunCli({"--import", path, "--verify"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out,
            "rename\t1\tGAME.P\tGAME[1].P\n"
            "check\tREPORT1A\t2\n"
            "row\tREPORT1A\tK2\tDUP\tCRC32=11111111 [A\\\\B\\tC | GAME.P] allredy exist in the database.\n"
            "row\tREPORT1A\tK1\tDUP\tCRC32=11111111 [A\\\\B\\tC | GAME[1].P] allredy exist in the database.\n"
            "check\tREPORT2\t2\n"
            "row\tREPORT2\tK2\t\tA\\\\B\\tC [GAME.P | CRC32=11111111] Same ZX81 name but another MS name.\n"
            "row\tREPORT2\tK1\t\tA\\\\B\\tC [GAME[1].P | CRC32=11111111] Same ZX81 name but another MS name.\n"
            "check\tREPORT3\t1\n"
            "row\tREPORT3\tK3\tCUT\tS[SHORT.P ] The file lenght is corrupt (50 bytes).\n"
            "check\tREPORT1B\t0\n");
}

TEST(CliVerify, EveryClashTakesItsProposal) {
  TempDir dir;
  // Imported twice: each item meets its twin, and B.P also meets the B.P of its own copy.
  const std::string path = WriteCatalogue(dir, {{"A.P", "A", "500", "11111111", "", ""},
                                                {"B.P", "B", "500", "22222222", "", ""},
                                                {"B.P", "B", "500", "33333333", "", ""}});
  const CliRun run = RunCli({"--import", path, "--import", path, "--verify"});
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<std::string> renames;
  for (const std::string& line : Lines(run.out)) {
    if (line.rfind("rename\t", 0) == 0) renames.push_back(line);
  }
  EXPECT_EQ(renames, (std::vector<std::string>{"rename\t1\tA.P\tA[1].P", "rename\t2\tB.P\tB[1].P",
                                               "rename\t3\tB.P\tB[2].P", "rename\t5\tB.P\tB[3].P"}));
}

}  // namespace
}  // namespace brannoc::testing
