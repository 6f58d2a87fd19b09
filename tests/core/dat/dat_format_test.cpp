#include "core/dat/dat_format.h"

#include <gtest/gtest.h>

#include "dat_test_support.h"

namespace brannoc::testing {
namespace {

void AppendSampleRows(WorkingDatabase& db) {
  AppendRow(db, {"FROG.P", "FROG", "16384", "0A1B2C3D", "11223344", "FROG (16Kb)"});
  AppendRow(db, {"EMPTY.P", "", "0", "00000000", "", " (1Kb)"});
  AppendRow(db, {"CAF\u00C9.P", "CAF\u00C9", "1025", "DEADBEEF", "", "\u20AC" "5 game"});
}

TEST(WriteDatFile, WritesTheLayoutByteForByte) {
  WorkingDatabase db;
  AppendSampleRows(db);
  TempDir dir;
  const std::string path = dir.File("out.dat");
  ASSERT_TRUE(WriteDatFile(path, SampleCredits("2.1"), db).ok);
  EXPECT_EQ(ReadBytes(path), ReadBytes(DataFile("three_rows_tagged.dat")));
  // Nothing is left beside it.
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"out.dat"});
}

TEST(WriteDatFile, EmptyDatabaseWithoutTagEndsWithTheGamesHeader) {
  DatCredits credits = DefaultDatCredits();
  credits.date = "24/12/99";
  credits.noTag = true;
  credits.plugin = "never written";
  TempDir dir;
  const std::string path = dir.File("empty.dat");
  ASSERT_TRUE(WriteDatFile(path, credits, WorkingDatabase{}).ok);
  EXPECT_EQ(ReadBytes(path), ReadBytes(DataFile("empty_untagged.dat")));
}

TEST(WriteDatFile, ReplacesAnExistingFileAndKeepsItsPermissions) {
  TempDir dir;
  const std::string path = dir.File("old.dat");
  WriteBytes(path, std::string(100000, 'x'));
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(WriteDatFile(path, SampleCredits("2.1"), WorkingDatabase{}).ok);
  EXPECT_EQ(ReadBytes(path).substr(0, 11), "[CREDITS]\r\n");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(WriteDatFile, FailureLeavesNoFileAndGivesTheSystemsDescription) {
  TempDir dir;
  const WriteResult result = WriteDatFile(dir.File("no/such/folder.dat"), SampleCredits("2.1"), WorkingDatabase{});
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, "No such file or directory");
  EXPECT_TRUE(dir.Names().empty());
}

TEST(DatCredits, DefaultsOfTheSaveDialog) {
  const DatCredits credits = DefaultDatCredits();
  EXPECT_EQ(credits.author, "My Database");
  EXPECT_EQ(credits.homePage, "Name of my home page.");
  EXPECT_EQ(credits.version, "1");
  EXPECT_EQ(credits.comment, "Please report any errors to me.");
  EXPECT_EQ(credits.emulatorName, "All ZX81/TS1000/TK85 Emulators");
  EXPECT_EQ(credits.emulatorVersion, "");
  EXPECT_EQ(credits.plugin, "arcade.dll");
  EXPECT_FALSE(credits.noTag);
  EXPECT_NE(credits.email.find("@example.org"), std::string::npos);
  EXPECT_NE(credits.url.find("example.org"), std::string::npos);
  EXPECT_FALSE(credits.date.empty());
  EXPECT_EQ(kEmulatorNames.front(), "Eigthy-One 43c");
  EXPECT_EQ(kEmulatorNames[3], "No$Cash Z80 - Zx81 Emulator");
}

TEST(ShortDateText, FollowsTheLocalesShortDateFormat) {
  std::tm date{};
  date.tm_year = 2024 - 1900;
  date.tm_mon = 2;
  date.tm_mday = 5;
  EXPECT_EQ(ShortDateText(date, "C"), "03/05/24");
  // A locale that cannot be loaded gives the C format rather than nothing.
  EXPECT_EQ(ShortDateText(date, "xx_NOWHERE.UTF-8"), "03/05/24");
}

}  // namespace
}  // namespace brannoc::testing
