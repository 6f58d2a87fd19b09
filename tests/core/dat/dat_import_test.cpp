#include "core/dat/dat_import.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/dat/catalogue_import.h"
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
    std::string missing;
  } cases[] = {
      {"no [DAT]", "[CREDITS]\r\n[GAMES]\r\n\xAC" "A\xAC\r\n", "DAT"},
      {"no [CREDITS]", "[DAT]\r\n[GAMES]\r\n", "CREDITS"},
      {"only inside a longer line", "[CREDITS]\r\n[DAT]\r\n[GAMES]x\r\n", "GAMES"},
      {"blanks inside the brackets", "[CREDITS]\r\n[ DAT ]\r\n[GAMES]\r\n", "DAT"},
      {"a mark that is not UTF-8's", "\xEF\xBB[CREDITS]\r\n[DAT]\r\n[GAMES]\r\n", "CREDITS"},
      {"empty file", "", "CREDITS"},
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
    EXPECT_EQ(result.missingSection, c.missing) << c.name;
    EXPECT_EQ(db.ItemCount(), 1) << c.name;
    const RecordingPrompt::Message refusal{"Unable to locate [CREDITS], [DAT] or [GAMES] sections!",
                                           " This Databas is corrupt.\r\nTry another DAT file please.",
                                           MessageIcon::Error};
    EXPECT_EQ(prompt.told, std::vector<RecordingPrompt::Message>{refusal}) << c.name;
  }
}

TEST(ImportDatFile, TakesTheHeadersOtherWritersProduce) {
  const std::string entry = "\xAC" "ZX\xAC" "C\xAC\r\n";
  const struct {
    const char* name;
    std::string file;
  } cases[] = {
      {"a blank after a header", "[CREDITS] \r\n[DAT]\t\r\n[GAMES] \r\n" + entry},
      {"blanks before a header", " [CREDITS]\r\n\t[DAT]\r\n  [GAMES]\r\n" + entry},
      {"small and mixed letters", "[credits]\r\n[Dat]\r\n[games]\r\n" + entry},
      {"bare LF and a lone CR before it", "[CREDITS]\n[DAT]\r\r\n[GAMES]\n" + entry},
      {"the last line without its end", entry + "[CREDITS]\r\n[DAT]\r\n[GAMES]  "},
  };
  TempDir dir;
  const std::string path = dir.File("other.dat");
  for (const auto& c : cases) {
    WriteBytes(path, c.file);
    WorkingDatabase db;
    RecordingPrompt prompt;
    EXPECT_EQ(ImportDatFile(path, db, prompt).status, ImportStatus::Imported) << c.name;
    EXPECT_EQ(AllRows(db), (std::vector<Fields6>{{"", "ZX", "", "", "", "C"}})) << c.name;
    EXPECT_TRUE(prompt.told.empty()) << c.name;
  }
}

TEST(ImportDatFile, AByteOrderMarkMakesTheFileUtf8) {
  // "¬" is C2 AC in UTF-8; a lone AC byte is part of another character ("€" is E2 82 AC).
  const std::string file =
      "\xEF\xBB\xBF[CREDITS]\r\n[DAT]\r\n[GAMES]\r\n"
      "\xC2\xAC" "CAF\xC3\x89\xC2\xAC\xE2\x82\xAC" "5\xC2\xAC" "CAF\xC3\x89\xC2\xAC\xE2\x82\xAC" "5\xC2\xAC"
      "caf\xC3\xA9.p\xC2\xAC" "deadbeef\xC2\xAC" "1025\xC2\xAC\xC2\xAC\xC2\xAC\r\n"
      // The first character is dropped whole, whatever its length.
      "\xE2\x82\xAC" "A\xC2\xAC" "B\xC2\xAC\r\n"
      "\xC2\xAC\xC2\xAC\xC2\xAC\r\n"
      "no separator \xE2\x82\xAC here\r\n";
  TempDir dir;
  const std::string path = dir.File("utf8.dat");
  WriteBytes(path, file);
  for (const std::size_t chunkSize : {kImportChunkSize, std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
    WorkingDatabase db;
    RecordingPrompt prompt;
    EXPECT_EQ(ImportDatFile(path, db, prompt, chunkSize).status, ImportStatus::Imported) << chunkSize;
    EXPECT_EQ(AllRows(db), (std::vector<Fields6>{
                               {"caf\u00E9.p", "CAF\u00C9", "1025", "DEADBEEF", "CAF\u00C9", "\u20AC" "5"},
                               {"", "A", "", "", "", "B"},
                               {"", "", "", "", "", ""},
                           }))
        << chunkSize;
    EXPECT_TRUE(prompt.told.empty());
  }
}

TEST(ImportDatFile, FilesThatCannotBeReadGetOneMessageNamingTheCause) {
  TempDir dir;
  const std::string fifo = dir.File("pipe.dat");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string missing = dir.File("gone.dat");
  const std::string missingFolder = dir.File("gone/x.dat");
  const struct {
    const char* name;
    std::string path;
    RecordingPrompt::Message told;
  } cases[] = {
      {"missing", missing, {"File Not Found", missing + " not found.", MessageIcon::Error}},
      {"missing folder", missingFolder, {"File Not Found", missingFolder + " not found.", MessageIcon::Error}},
      {"folder", dir.Path(), {"File error:", dir.Path() + "\r\nIs a directory", MessageIcon::Error}},
      // Never waits for a writer.
      {"named pipe", fifo, {"File error:", fifo + "\r\nThis is a named pipe (FIFO), not a file.", MessageIcon::Error}},
      {"device", "/dev/zero", {"File error:", "/dev/zero\r\nThis is a device, not a file.", MessageIcon::Error}},
  };
  for (const auto& c : cases) {
    for (const bool dispatched : {false, true}) {
      WorkingDatabase db;
      db.AppendItem("KEPT.P");
      RecordingPrompt prompt;
      const ImportResult result = dispatched ? ImportDataFile(c.path, db, prompt) : ImportDatFile(c.path, db, prompt);
      EXPECT_EQ(result.status, ImportStatus::ReadFailed) << c.name;
      EXPECT_EQ(db.ItemCount(), 1) << c.name;
      EXPECT_EQ(prompt.told, std::vector<RecordingPrompt::Message>{c.told}) << c.name;
    }
  }
}

TEST(ImportDatFile, AHiddenFileNamedExplicitlyIsImported) {
  TempDir dir;
  const std::string path = dir.File(".hidden.dat");
  WriteBytes(path, kHeaders + "\xAC" "ZX\xAC" "C\xAC\r\n");
  WorkingDatabase db;
  RecordingPrompt prompt;
  EXPECT_EQ(ImportDataFile(path, db, prompt).status, ImportStatus::Imported);
  EXPECT_EQ(db.ItemCount(), 1);
  EXPECT_TRUE(prompt.told.empty());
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

// The import tells after each chunk how far it got over its two readings of the file; the
// last call says all is done.
TEST(ImportDatFile, ProgressRisesToTwiceTheFileSize) {
  TempDir dir;
  const std::string path = dir.File("progress.dat");
  std::string bytes = kHeaders;
  for (int i = 0; i < 200; ++i) bytes += "\xAC" "NAME" + std::to_string(i) + "\xAC" "C\xAC\xAC\xAC" "N.P\xAC\r\n";
  WriteBytes(path, bytes);
  WorkingDatabase db;
  RecordingPrompt prompt;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> told;
  const ImportResult result = ImportDatFile(path, db, prompt, 1000, [&](std::uint64_t done, std::uint64_t total) {
    told.emplace_back(done, total);
  });
  EXPECT_EQ(result.status, ImportStatus::Imported);
  EXPECT_EQ(db.ItemCount(), 200);
  const std::uint64_t total = 2 * bytes.size();
  ASSERT_GE(told.size(), bytes.size() / 1000);
  for (std::size_t i = 0; i < told.size(); ++i) {
    EXPECT_EQ(told[i].second, total) << i;
    if (i > 0) {
      EXPECT_GT(told[i].first, told[i - 1].first) << i;
    }
  }
  EXPECT_EQ(told.back().first, total);
  // Through the choice of reader as well.
  told.clear();
  EXPECT_EQ(ImportDataFile(path, db, prompt, [&](std::uint64_t done, std::uint64_t all) { told.emplace_back(done, all); })
                .status,
            ImportStatus::Imported);
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(told.back(), std::make_pair(total, total));
}

}  // namespace
}  // namespace brannoc::testing
