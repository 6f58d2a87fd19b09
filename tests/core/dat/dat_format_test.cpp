#include "core/dat/dat_format.h"

#include <gtest/gtest.h>

#include "core/dat/dat_import.h"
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
  DatChanges changes;
  ASSERT_TRUE(WriteDatFile(path, SampleCredits("2.1"), db, &changes).ok);
  EXPECT_EQ(ReadBytes(path), ReadBytes(DataFile("three_rows_tagged.dat")));
  EXPECT_FALSE(changes.Any());
  // Nothing is left beside it.
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"out.dat"});
}

// Values that would split their field or their line, or that Windows-1252 cannot hold,
// with what the DAT file holds of them.
struct ValueCase {
  const char* name;
  Row held;
  Row written;
};

const ValueCase kValueCases[] = {
    {"separator in the DOS name", {"A\u00ACB.P", "AB", "1", "0A1B2C3D", "11223344", "AB (1Kb)"},
     {"A_B.P", "AB", "1", "0A1B2C3D", "11223344", "AB (1Kb)"}},
    {"separator in every value", {"\u00AC", "\u00AC", "\u00AC", "\u00AC", "\u00AC", "\u00AC"},
     {"_", "_", "_", "_", "_", "_"}},
    {"LF in the comment", {"LF.P", "LF", "2", "00000001", "", "two\nlines"},
     {"LF.P", "LF", "2", "00000001", "", "two lines"}},
    {"CR LF, lone CR and LF in a row", {"CRLF.P", "a\rb", "3", "00000002", "", "x\r\ny\n\nz"},
     {"CRLF.P", "a b", "3", "00000002", "", "x y  z"}},
    {"characters Windows-1252 cannot hold", {"\u65E5\u672C.P", "\u0141", "4", "00000003", "", "\U0001F600"},
     {"??.P", "?", "4", "00000003", "", "?"}},
};

TEST(WriteDatFile, EveryRowReadsBackAsOneRowWithItsFieldsInPlace) {
  WorkingDatabase db;
  AppendSampleRows(db);
  for (const ValueCase& c : kValueCases) AppendRow(db, c.held);
  DatCredits credits = SampleCredits("1\u00AC2");
  credits.comment = "a \u00AC in the comment\nof two lines";
  TempDir dir;
  const std::string path = dir.File("out.dat");
  ASSERT_TRUE(WriteDatFile(path, credits, db).ok);

  WorkingDatabase back;
  RecordingPrompt prompt;
  ASSERT_EQ(ImportDatFile(path, back, prompt).status, ImportStatus::Imported);
  // No credits line became a row.
  ASSERT_EQ(back.ItemCount(), db.ItemCount());
  // The sample rows come back as they were, but for the ZX name standing in for an empty
  // BASIC CRC.
  WorkingDatabase expected;
  AppendSampleRows(expected);
  for (const ValueCase& c : kValueCases) AppendRow(expected, c.written);
  for (int position = 1; position <= expected.ItemCount(); ++position) {
    if (expected.GetField(position, kCrc32Basic).empty()) {
      expected.SetField(position, kCrc32Basic, expected.GetField(position, kZxName));
    }
    const char* name = position > 3 ? kValueCases[position - 4].name : "sample row";
    EXPECT_EQ(Fields(back, position), Fields(expected, position)) << name;
  }
}

TEST(WriteDatFile, ToldWhichRowsAndCreditsItWroteOtherwise) {
  WorkingDatabase db;
  AppendSampleRows(db);
  for (const ValueCase& c : kValueCases) AppendRow(db, c.held);
  TempDir dir;
  DatChanges changes;
  ASSERT_TRUE(WriteDatFile(dir.File("out.dat"), SampleCredits("2.1"), db, &changes).ok);
  EXPECT_FALSE(changes.credits.Any());
  const struct {
    int position;
    bool separator, lineBreak, character;
  } expected[] = {{4, true, false, false}, {5, true, false, false}, {6, false, true, false},
                  {7, false, true, false}, {8, false, false, true}};
  ASSERT_EQ(changes.rows.size(), std::size(expected));
  for (std::size_t i = 0; i < changes.rows.size(); ++i) {
    const ChangedRow& row = changes.rows[i];
    EXPECT_EQ(row.position, expected[i].position);
    EXPECT_EQ(row.dosName, kValueCases[i].held.dosName);
    EXPECT_EQ(row.changes.separator, expected[i].separator) << kValueCases[i].name;
    EXPECT_EQ(row.changes.lineBreak, expected[i].lineBreak) << kValueCases[i].name;
    EXPECT_EQ(row.changes.character, expected[i].character) << kValueCases[i].name;
  }

  // The credits: "¬" anywhere, characters in any line; the comment keeps its lines.
  const struct {
    const char* name;
    std::string DatCredits::*field;
    std::string value;
    bool separator, character;
  } credits[] = {
      {"author", &DatCredits::author, "a\u00ACb", true, false},
      {"comment", &DatCredits::comment, "x\u00AC\ny", true, false},
      {"emulator version", &DatCredits::emulatorVersion, "\u65E5", false, true},
      {"multi-line comment", &DatCredits::comment, "one\ntwo", false, false},
  };
  for (const auto& c : credits) {
    DatCredits typed = SampleCredits("2.1");
    typed.*c.field = c.value;
    ASSERT_TRUE(WriteDatFile(dir.File("credits.dat"), typed, WorkingDatabase{}, &changes).ok) << c.name;
    EXPECT_TRUE(changes.rows.empty()) << c.name;
    EXPECT_EQ(changes.credits.separator, c.separator) << c.name;
    EXPECT_EQ(changes.credits.character, c.character) << c.name;
    EXPECT_FALSE(changes.credits.lineBreak) << c.name;
  }
  EXPECT_NE(ReadBytes(dir.File("credits.dat")).find("comment=one\r\ntwo\r\n"), std::string::npos);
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
