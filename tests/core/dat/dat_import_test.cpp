#include "core/dat/dat_import.h"

#include <gtest/gtest.h>

#include "core/dat/dat_format.h"
#include "dat_test_support.h"

namespace brannoc::testing {
namespace {

const std::string kHeaders = "[CREDITS]\r\n[DAT]\r\n[GAMES]\r\n";

// DOS_Name, ZX_Name, LENGTH, CRC32FILES, CRC32BASIC, COMMENTS.
using Fields6 = std::vector<std::string>;

std::vector<Fields6> AllRows(const WorkingDatabase& db) {
  std::vector<Fields6> rows;
  for (int position = 1; position <= db.ItemCount(); ++position) rows.push_back(Fields(db, position));
  return rows;
}

TEST(ImportDatFile, ReadsEntryLinesByTheReadingRules) {
  const struct {
    const char* name;
    std::string body;
    std::vector<Fields6> rows;
  } cases[] = {
      {"whole line; only the file CRC is upper-cased",
       "\xAC" "ZX\xAC" "COM\xAC" "ZX\xAC" "COM\xAC" "A.P\xAC" "abcdef01\xAC" "123\xAC" "basic\xAC\xAC\r\n",
       {{"A.P", "ZX", "123", "ABCDEF01", "basic", "COM"}}},
      {"empty field 8 takes the ZX name", "\xAC" "ZX\xAC" "C\xAC" "ZX\xAC" "C\xAC" "A.P\xAC" "1\xAC" "2\xAC\xAC\xAC\r\n",
       {{"A.P", "ZX", "2", "1", "ZX", "C"}}},
      {"missing field 8 stays empty", "\xAC" "ZX\xAC" "C\xAC" "ZX\xAC" "C\xAC" "A.P\xAC" "1\xAC" "2\xAC\r\n",
       {{"A.P", "ZX", "2", "1", "", "C"}}},
      {"two complete fields", "\xAC" "ZX\xAC" "COM\xAC\r\n", {{"", "ZX", "", "", "", "COM"}}},
      {"one field without its closing separator", "\xAC" "ZX\r\n", {{"", "", "", "", "", ""}}},
      {"a lone separator", "\xAC\r\n", {{"", "", "", "", "", ""}}},
      {"no leading separator: the next field moves on", "X\xAC" "ZX\xAC" "COM\xAC\r\n", {{"", "", "", "", "", "ZX"}}},
      {"first character dropped whatever it is", "AB\xAC" "C\xAC\r\n", {{"", "B", "", "", "", "C"}}},
      {"separator inside a comment shifts later fields",
       "\xAC" "ZX\xAC" "a\xAC" "b\xAC" "ZX\xAC" "a\xAC" "b\xAC" "F.P\xAC" "crc\xAC" "1\xAC" "b\xAC\xAC\r\n",
       {{"a", "ZX", "F.P", "B", "crc", "a"}}},
      {"a credits line holding the separator", "comment=x\xAC" "y\xAC\r\n", {{"", "omment=x", "", "", "", "y"}}},
      {"lines without separator are skipped", "plain\r\n\r\n[OTHER]\r\nkey=value\r\n", {}},
      {"bare LF and no final line end", "\xAC" "A\xAC" "B\xAC\n\xAC" "C\xAC" "D\xAC",
       {{"", "A", "", "", "", "B"}, {"", "C", "", "", "", "D"}}},
      {"NUL bytes are text", std::string("\xAC" "A\0B\xAC" "C\xAC\r\n", 9), {{"", std::string("A\0B", 3), "", "", "", "C"}}},
      {"Windows-1252 text", "\xAC" "CAF\xC9\xAC\x80\xAC\xAC\xAC\xAC" "f\xE9\xAC\r\n",
       {{"", "CAF\u00C9", "", "F\u00C9", "", "\u20AC"}}},
      {"a CR inside a line is text", "\xAC" "A\rB\xAC\r\n", {{"", "A\rB", "", "", "", ""}}},
  };
  TempDir dir;
  const std::string path = dir.File("case.dat");
  for (const auto& c : cases) {
    WriteBytes(path, kHeaders + c.body);
    // Small reads put lines and fields across read boundaries.
    for (const std::size_t chunkSize : {kImportChunkSize, std::size_t{1}, std::size_t{2}, std::size_t{5}}) {
      WorkingDatabase db;
      RecordingPrompt prompt;
      const ImportResult result = ImportDatFile(path, db, prompt, chunkSize);
      EXPECT_EQ(result.status, ImportStatus::Imported) << c.name << " / " << chunkSize;
      EXPECT_EQ(result.rowsAdded, c.rows.size()) << c.name << " / " << chunkSize;
      EXPECT_EQ(AllRows(db), c.rows) << c.name << " / " << chunkSize;
      EXPECT_TRUE(prompt.told.empty()) << c.name;
    }
  }
}

TEST(ImportDatFile, EntryLinesCountWhereverTheyStand) {
  TempDir dir;
  const std::string path = dir.File("anywhere.dat");
  WriteBytes(path, "\xAC" "BEFORE\xAC\r\n[CREDITS]\r\n\xAC" "CREDITS\xAC\r\n[GAMES]\r\n\xAC" "GAMES\xAC\r\n[DAT]\r\n");
  WorkingDatabase db;
  RecordingPrompt prompt;
  ImportDatFile(path, db, prompt);
  ASSERT_EQ(db.ItemCount(), 3);
  EXPECT_EQ(db.GetField(1, kZxName), "BEFORE");
  EXPECT_EQ(db.GetField(2, kZxName), "CREDITS");
  EXPECT_EQ(db.GetField(3, kZxName), "GAMES");
}

TEST(ImportDatFile, RefusesAFileWithoutTheThreeHeaderLines) {
  const struct {
    const char* name;
    std::string file;
  } cases[] = {
      {"no [DAT]", "[CREDITS]\r\n[GAMES]\r\n\xAC" "A\xAC\r\n"},
      {"no [CREDITS]", "[DAT]\r\n[GAMES]\r\n"},
      {"small letters", "[CREDITS]\r\n[DAT]\r\n[games]\r\n"},
      {"blank around a header", "[CREDITS]\r\n [DAT]\r\n[GAMES]\r\n"},
      {"empty file", ""},
  };
  TempDir dir;
  const std::string path = dir.File("bad.dat");
  for (const auto& c : cases) {
    WriteBytes(path, c.file);
    WorkingDatabase db;
    db.AppendItem("KEPT.P");
    RecordingPrompt prompt;
    const ImportResult result = ImportDatFile(path, db, prompt);
    EXPECT_EQ(result.status, ImportStatus::Refused) << c.name;
    EXPECT_EQ(db.ItemCount(), 1) << c.name;
    const RecordingPrompt::Message refusal{"Unable to locate [CREDITS], [DAT] or [GAMES] sections!",
                                           " This Databas is corrupt.\r\nTry another DAT file please.",
                                           MessageIcon::Error};
    EXPECT_EQ(prompt.told, std::vector<RecordingPrompt::Message>{refusal}) << c.name;
  }
}

TEST(ImportDatFile, MissingFileIsToldAndThenRefused) {
  TempDir dir;
  const std::string path = dir.File("gone.dat");
  WorkingDatabase db;
  RecordingPrompt prompt;
  EXPECT_EQ(ImportDatFile(path, db, prompt).status, ImportStatus::Refused);
  ASSERT_EQ(prompt.told.size(), 2u);
  EXPECT_EQ(prompt.told[0].text, path + " not found.");
  EXPECT_EQ(prompt.told[1].title, kCorruptDatTitle);
}

TEST(ImportDatFile, UnreadableFileEndsTheImportAndSaysWhy) {
  TempDir dir;
  WorkingDatabase db;
  db.AppendItem("KEPT.P");
  RecordingPrompt prompt;
  const ImportResult result = ImportDatFile(dir.Path(), db, prompt);
  EXPECT_EQ(result.status, ImportStatus::ReadFailed);
  EXPECT_EQ(result.error, "Is a directory");
  EXPECT_EQ(db.ItemCount(), 1);
  EXPECT_EQ(prompt.told,
            (std::vector<RecordingPrompt::Message>{{"File error:", dir.Path() + "\r\nIs a directory", MessageIcon::Error}}));
}

TEST(ImportDatFile, SavedDatabaseComesBackAfterTheRowsPresent) {
  WorkingDatabase saved;
  AppendRow(saved, {"FROG.P", "FROG", "16384", "0A1B2C3D", "11223344", "FROG (16Kb)"});
  AppendRow(saved, {"NOBASIC.P", "NOBASIC", "99", "00000001", "", "NOBASIC (1Kb)"});
  AppendRow(saved, {"EMPTY.P", "", "0", "00000000", "", " (1Kb)"});
  AppendRow(saved, {"CAF\u00C9.P", "CAF\u00C9", "1025", "DEADBEEF", "GROUP \u2122", "\u20AC" "5"});
  saved.SetSmallIcon(1, "DUP");

  TempDir dir;
  const std::string path = dir.File("round.dat");
  ASSERT_TRUE(WriteDatFile(path, DefaultDatCredits(), saved).ok);

  WorkingDatabase db;
  db.AppendItem("FIRST.P");
  RecordingPrompt prompt;
  for (int run = 0; run < 2; ++run) {
    const ImportResult result = ImportDatFile(path, db, prompt);
    EXPECT_EQ(result.status, ImportStatus::Imported);
    EXPECT_EQ(result.rowsAdded, 4u);
  }
  ASSERT_EQ(db.ItemCount(), 9);
  EXPECT_EQ(db.GetField(1, kDosName), "FIRST.P");
  for (int copy = 0; copy < 2; ++copy) {
    for (int i = 1; i <= 4; ++i) {
      Fields6 expected = Fields(saved, i);
      // An empty BASIC CRC comes back as the ZX name.
      if (expected[kCrc32Basic].empty()) expected[kCrc32Basic] = expected[kZxName];
      const int position = 1 + copy * 4 + i;
      EXPECT_EQ(Fields(db, position), expected) << position;
      EXPECT_EQ(db.SmallIcon(position), "") << position;
    }
  }
  EXPECT_TRUE(prompt.told.empty());
}

TEST(ImportDatFile, FieldsLongerThanAReadChunkAndLongLinesWithoutSeparator) {
  TempDir dir;
  const std::string path = dir.File("long.dat");
  const std::string huge(3u << 20, 'Z');
  WriteBytes(path, kHeaders + std::string(5u << 20, 'j') + "\r\n\xAC" + huge + "\xAC" "C\xAC\r\n\xAC" "after\xAC\r\n");
  WorkingDatabase db;
  RecordingPrompt prompt;
  EXPECT_EQ(ImportDatFile(path, db, prompt).status, ImportStatus::Imported);
  ASSERT_EQ(db.ItemCount(), 2);
  EXPECT_EQ(db.GetField(1, kZxName), huge);
  EXPECT_EQ(db.GetField(1, kComments), "C");
  EXPECT_EQ(db.GetField(2, kZxName), "after");
}

}  // namespace
}  // namespace brannoc::testing
