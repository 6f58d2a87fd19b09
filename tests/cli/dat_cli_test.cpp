#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "cli/run_cli.h"
#include "core/dat/dat_format.h"
#include "core/dat/datainfos.h"
#include "core/dat/dat_import.h"
#include "core/dat/save_database.h"
#include "core/dat/dat_test_support.h"

namespace brannoc::testing {
namespace {

// A message's line breaks reach standard error as LF alone.
const std::string kProtectedFailure =
    "File error: This datafile is a protected file (Read only or hiden...)\nPlease modify its attribute.\n";
const std::string kRefusal =
    "Unable to locate [CREDITS], [DAT] or [GAMES] sections!:  This Databas is corrupt.\nTry another DAT file please.\n";

TEST(CliDat, ImportThenSaveWithEveryCreditOption) {
  TempDir dir;
  const std::string out = dir.File("out.dat");
  const CliRun run = RunCli({"--import", DataFile("three_rows_tagged.dat"), "--author", "Zo\u00EB", "--email",
                             "me@example.org", "--homepage", "Home", "--url", "https://example.org/", "--version", "2",
                             "--date", "01/02/03", "--comment", "Line one\nLine two", "--emulator", "Z81 Emulator",
                             "--emulator-version", "2.1", "--save", out});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // The same file, but the third row's empty BASIC CRC came back as its ZX name.
  std::string expected = ReadBytes(DataFile("three_rows_tagged.dat"));
  const std::string before = "1025\xAC\xAC\xAC\r\n";
  ASSERT_NE(expected.find(before), std::string::npos);
  expected.replace(expected.find(before), before.size(), "1025\xAC" "CAF\xC9\xAC\xAC\r\n");
  EXPECT_EQ(ReadBytes(out), expected);
  // The command line keeps no settings file.
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"out.dat"});
}

TEST(CliDat, UnsetCreditsKeepTheDialogsDefaults) {
  TempDir dir;
  const std::string tagged = dir.File("tagged.dat");
  const std::string plain = dir.File("plain.dat");
  const CliRun run = RunCli({"--save", tagged, "--no-tag", "--save", plain});
  ASSERT_EQ(run.status, 0) << run.err;
  const DatCredits expected = DefaultDatCredits();
  const std::string text = ReadBytes(tagged);
  for (const std::string& line : {"author=" + expected.author, "email=" + expected.email, "HomePage=" + expected.homePage,
                                 "url=" + expected.url, std::string("version=1"), "date=" + TodayShortDate(),
                                 "comment=" + expected.comment + "\r\n ZX81/TS1000/TK85 files database.",
                                 std::string("version=All ZX81/TS1000/TK85 Emulators \r\n[GAMES]")}) {
    EXPECT_NE(text.find("\r\n" + line), std::string::npos) << line;
  }
  const std::string untagged = ReadBytes(plain);
  EXPECT_NE(untagged.find("\r\ncomment=" + expected.comment + "\r\n[DAT]\r\n"), std::string::npos);
  EXPECT_EQ(untagged.substr(untagged.size() - 9), "[GAMES]\r\n");
}

TEST(CliDat, ProtectedTargetFailsAndStaysUntouched) {
  TempDir dir;
  const std::string target = dir.File("readonly.dat");
  WriteBytes(target, "old");
  ::chmod(target.c_str(), 0444);
  const CliRun run = RunCli({"--save", target, "--list"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, kProtectedFailure);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(ReadBytes(target), "old");
}

TEST(CliDat, SaveOverTheFileSizeLimitFailsWithTheSystemsDescription) {
  TempDir dir;
  const std::string rows = dir.File("rows.dat");
  ASSERT_TRUE(WriteDatFile(rows, DefaultDatCredits(), RowsOfSize(4000)).ok);
  const std::string target = dir.File("catalogue.dat");
  WriteBytes(target, "old");
  CliSetting limited;
  limited.fileSizeLimitKiB = 64;  // the new file would be about 300 KiB
  const CliRun run = RunCli({"--import", rows, "--save", target}, limited);
  EXPECT_EQ(run.status, 1) << "killed without a word when not 1";
  EXPECT_EQ(run.err.rfind("File error:", 0), 0u) << run.err;
  EXPECT_NE(run.err.find(target), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("File too large"), std::string::npos) << run.err;
  EXPECT_EQ(ReadBytes(target), "old");
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"catalogue.dat", "rows.dat"}));
}

TEST(CliDat, RowsWrittenOtherwiseAreWarnedOneLineEach) {
  TempDir files;
  // File names are the one way such text reaches the database from the command line.
  for (const char* name : {"A\u00ACB.P", "LINE\nBREAK.P", "\u65E5\u672C.P", "PLAIN.P"}) WriteBytes(files.File(name), "x");
  TempDir out;
  const std::string target = out.File("out.dat");
  const CliRun run = RunCli({"--scan", files.Path(), "--list", "--save", target});
  EXPECT_EQ(run.status, 0) << run.err;

  std::vector<std::string> expected;
  const std::vector<std::string> listed = Lines(run.out);
  ASSERT_EQ(listed.size(), 4u);
  for (std::size_t row = 0; row < listed.size(); ++row) {
    const std::string dosName = listed[row].substr(0, listed[row].find('\t'));
    std::string how;
    if (dosName == "A\u00ACB.P") how = "the field separator \"\u00AC\" written as \"_\"";
    if (dosName == "LINE\\nBREAK.P") how = "line breaks written as blanks";
    if (dosName == "\u65E5\u672C.P") how = "characters that Windows-1252 cannot hold written as \"?\"";
    if (!how.empty()) {
      expected.push_back("warning: row " + std::to_string(row + 1) + ": " + dosName + ": changed in the DAT file: " + how);
    }
  }
  EXPECT_EQ(Lines(run.err), expected);

  // Read back, each row stands on its own line with its name changed as told.
  const CliRun back = RunCli({"--import", target, "--list"});
  std::vector<std::string> names;
  for (const std::string& line : Lines(back.out)) names.push_back(line.substr(0, line.find('\t')));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"??.P", "A_B.P", "LINE BREAK.P", "PLAIN.P"}));
}

TEST(CliDat, WritableTargetIsOverwritten) {
  TempDir dir;
  const std::string target = dir.File("old.dat");
  WriteBytes(target, "old");
  const CliRun run = RunCli({"--save", target});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadBytes(target).substr(0, 11), "[CREDITS]\r\n");
}

TEST(CliDat, ImportedRowsAreListed) {
  const CliRun run = RunCli({"--import", DataFile("three_rows_tagged.dat"), "--list"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "FROG.P\tFROG\t16384\t0A1B2C3D\t11223344\tFROG (16Kb)\t\n"
            "EMPTY.P\t\t0\t00000000\t\t (1Kb)\t\n"
            "CAF\u00C9.P\tCAF\u00C9\t1025\tDEADBEEF\tCAF\u00C9\t\u20AC" "5 game\t\n");
}

TEST(CliDat, RefusedOrMissingFileFailsTheRun) {
  TempDir dir;
  const std::string bad = dir.File("bad.dat");
  WriteBytes(bad, "[CREDITS]\r\n[GAMES]\r\n\xAC" "A\xAC\r\n");
  const std::string missing = dir.File("missing.dat");
  const std::string lowerCase = dir.File("lower.dat");
  WriteBytes(lowerCase, "[credits]\r\n[dat]\r\n\xAC" "A\xAC\r\n");
  const struct {
    std::string path, err;
  } cases[] = {
      {bad, kRefusal + "The first missing section is [DAT].\n"},
      {lowerCase, kRefusal + "The first missing section is [GAMES].\n"},
      {missing, "File Not Found: " + missing + " not found.\n"},
  };
  for (const auto& c : cases) {
    const CliRun run = RunCli({"--import", c.path, "--list"});
    EXPECT_EQ(run.status, 1) << c.path;
    EXPECT_EQ(run.err, c.err) << c.path;
    EXPECT_EQ(run.out, "") << c.path;
  }
}

TEST(CliDat, UnreadableFileFailsWithTheSystemsDescription) {
  TempDir dir;
  const CliRun run = RunCli({"--import", dir.Path()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "File error: " + dir.Path() + "\nIs a directory\n");
}

}  // namespace
}  // namespace brannoc::testing
