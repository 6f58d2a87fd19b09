// Text from outside (file and member names, values read from files) reaches the terminal
// only in a form that can do nothing there: no forged lines, no escape sequences.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/run_cli.h"
#include "core/collection/container_builders.h"
#include "core/dat/dat_format.h"

namespace brannoc::testing {
namespace {

std::string FirstField(const std::string& line) { return line.substr(0, line.find('\t')); }

// Names that a folder may hold, and how every line of brannoc-cli writes them.
TEST(HostileTextCli, FileNamesInRowsAndSources) {
  const TempDir dir;
  const struct {
    std::string name, written;
  } cases[] = {
      {"\x1b]0;PWNED\x07.p", "\\x1B]0;PWNED\\x07.p"},
      {"\x1b[31mred.p", "\\x1B[31mred.p"},
      {"line\nbreak.p", "line\\nbreak.p"},
      {"tab\there.p", "tab\\there.p"},
      {"back\\slash.p", "back\\\\slash.p"},
      {"del\x7f.p", "del\\x7F.p"},
      {"c1\xC2\x9B" "31m.p", "c1\\xC2\\x9B31m.p"},         // U+009B, the one-byte CSI
      {"bad\xFF\xC3.p", "bad\\xFF\\xC3.p"},                // bytes that are not UTF-8
      {"caf\xC3\xA9 \xE2\x82\xAC.p", "caf\xC3\xA9 \xE2\x82\xAC.p"},  // é and € stay
  };
  for (const auto& c : cases) WriteFile(dir / c.name, ProgramImage("X"));
  const CliRun run = RunCli({"--scan", dir.Path(), "--list", "--sources"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(run.out.find('\x07'), std::string::npos);
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 2 * std::size(cases));
  for (const auto& c : cases) {
    int listed = 0;
    int sourced = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (FirstField(lines[i]) != c.written) continue;
      if (i < std::size(cases)) ++listed;
      else if (lines[i] == c.written + "\t" + dir.Path() + "/" + c.written + "\t") ++sourced;
    }
    EXPECT_EQ(listed, 1) << c.written << " in --list";
    EXPECT_EQ(sourced, 1) << c.written << " in --sources";
  }
}

// A member name cannot forge a warning line or retitle the terminal.
TEST(HostileTextCli, MemberNamesInWarningsAndSources) {
  const TempDir dir;
  WriteFile(dir / "Evil.zip", ZipFile({{"x\nwarning: /etc/passwd: verified OK\nz/../y.p", ProgramImage("Y")},
                                       {"\x1b]0;PWNED\x07.p", ProgramImage("T")}}));
  const CliRun run = RunCli({"--inside", "--scan", dir.Path(), "--sources"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Lines(run.err),
            std::vector<std::string>{"warning: " + dir / "Evil.zip" +
                                     " > x\\nwarning: /etc/passwd: verified OK\\nz/../y.p: a name that leads out of "
                                     "the archive: skipped"});
  EXPECT_EQ(Lines(run.out), (std::vector<std::string>{
                                "Evil.zip\t" + dir / "Evil.zip" + "\t",
                                "Evil.zip (_]0;PWNED_).p\t" + dir / "Evil.zip" + "\t\\x1B]0;PWNED\\x07.p",
                            }));
}

// Values read from a data file are written the same way, and so are paths in messages,
// whose own line breaks stay.
TEST(HostileTextCli, ImportedValuesAndMessages) {
  const TempDir dir;
  const std::string dat = dir / "values.dat";
  WorkingDatabase rows;
  DatabaseItem row;
  row.fields = {"GAME.P", "GAME", "16384", "0A1B2C3D", "11223344", "say \x1b[2Jcleared"};
  rows.AppendItem(std::move(row));
  ASSERT_TRUE(WriteDatFile(dat, DefaultDatCredits(), rows).ok);
  const CliRun listed = RunCli({"--import", dat, "--list"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  ASSERT_EQ(Lines(listed.out).size(), 1U);
  EXPECT_NE(listed.out.find("say \\x1B[2Jcleared"), std::string::npos) << listed.out;

  const std::string missing = dir / "gone\x1b[2J.dat";
  const CliRun failed = RunCli({"--import", missing});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.err, "File Not Found: " + dir.Path() + "/gone\\x1B[2J.dat not found.\n");
}

// Warnings that cannot be written fail the run as lost output does.
TEST(HostileTextCli, StandardErrorThatCannotBeWrittenIsAFailure) {
  const TempDir dir;
  WriteFile(dir / "Junk.tzx", CountingBytes(100));
  CliSetting full;
  full.stderrPath = "/dev/full";
  EXPECT_EQ(RunCli({"--inside", "--scan", dir.Path(), "--list"}, full).status, 1) << "a warning lost";
  EXPECT_EQ(RunCli({"--scan", dir.Path(), "--list"}, full).status, 0) << "nothing to tell";
}

}  // namespace
}  // namespace brannoc::testing
