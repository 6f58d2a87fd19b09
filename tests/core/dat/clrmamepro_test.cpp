#include "core/dat/clrmamepro.h"
#include "core/dat/catalogue_import.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dat_test_support.h"

namespace brannoc::testing {
namespace {

// DOS_Name, ZX_Name, LENGTH, CRC32FILES, CRC32BASIC, COMMENTS, then the MD5 and SHA-1 as
// the row's digests give them (empty when not known).
using RowWithDigests = std::vector<std::string>;

std::vector<RowWithDigests> AllRows(const WorkingDatabase& db) {
  std::vector<RowWithDigests> rows;
  for (int position = 1; position <= db.ItemCount(); ++position) {
    RowWithDigests row = Fields(db, position);
    const auto& digests = db.Item(position).digests;
    row.push_back(digests ? digests->Md5Text() : "");
    row.push_back(digests ? digests->Sha1Text() : "");
    rows.push_back(row);
  }
  return rows;
}

// Lines joined with LF.
std::string Lines(const std::vector<std::string>& lines) {
  std::string file;
  for (const std::string& line : lines) file += line + "\n";
  return file;
}

constexpr const char* kMd5 = "0123456789abcdef0123456789abcdef";
constexpr const char* kSha1 = "0123456789abcdef0123456789abcdef01234567";

TEST(ImportClrMameProFile, ReadsTheFormsRealCataloguesUse) {
  const struct {
    const char* name;
    std::string file;
    std::vector<RowWithDigests> rows;
  } cases[] = {
      {"quoted values under a header, upper-case digests",
       Lines({"clrmamepro (", "  name \"Sinclair - ZX 81\"", "  version 20160505113721",
              "  comment \"extracted from somewhere (with parentheses)\"", ")", "", "game (",
              "  name \"3D Monster Maze (J. K. Greye)\"", "  description \"3D Monster Maze (1981)\"", "  year \"1981\"",
              "  rom ( name \"3dmonstermaze.p\" size 10552 crc 8f782725 md5 4E344F938D5600D81B7B0FDE756ABE7E "
              "sha1 CB254B2CE2012140211B641DEEAF57177757AC25 )",
              ")"}),
       {{"3dmonstermaze.p", "3D Monster Maze (J. K. Greye)", "10552", "8F782725", "", "3D Monster Maze (1981)",
         "4e344f938d5600d81b7b0fde756abe7e", "cb254b2ce2012140211b641deeaf57177757ac25"}}},
      {"bare values, paths with backslashes",
       Lines({"game (", "\tname ZZZ-UNK-10", "\trom ( name ZZZ-UNK-10.p size 1024 crc 0a1b2c3d )",
              "\trom ( name dir\\game(1).p size 7 )", ")"}),
       {{"ZZZ-UNK-10.p", "ZZZ-UNK-10", "1024", "0A1B2C3D", "", "", "", ""},
        {"dir\\game(1).p", "ZZZ-UNK-10", "7", "", "", "", "", ""}}},
      {"escapes inside quotes",
       Lines({"game ( name \"Say \\\"hi\\\"\" description \"a \\\\ b \\x41 c\\\\\"",
              "rom ( name \"agaju\\animations\\_test 2.ska\" size 1 ) )"}),
       {{"agaju\\animations\\_test 2.ska", "Say \"hi\"", "1", "", "", "a \\ b \\x41 c\\", "", ""}}},
      {"several roms per game, the first of a key counts",
       Lines({"game ( name A name B description first description second",
              "  rom ( name a.p size 1 size 2 crc 11111111 md5 " + std::string(kMd5) + " md5 " + std::string(32, 'f') + " )",
              "  rom ( name b.p size 3 crc 22222222 sha1 " + std::string(kSha1) + " )",
              "  rom ( name c.p size 4 crc 33333333 md5 " + std::string(kMd5) + " sha1 " + std::string(kSha1) + " ) )"}),
       {{"a.p", "A", "1", "11111111", "", "first", kMd5, ""},
        {"b.p", "A", "3", "22222222", "", "first", "", kSha1},
        {"c.p", "A", "4", "33333333", "", "first", kMd5, kSha1}}},
      {"resource and machine blocks, keys in any case",
       Lines({"RESOURCE ( Name bios Description \"The BIOS\" ROM ( NAME zx81.rom SIZE 8192 CRC 4b1dd6eb ) )",
              "Machine ( name m rom ( name m.p Size 9 ) )"}),
       {{"zx81.rom", "bios", "8192", "4B1DD6EB", "", "The BIOS", "", ""}, {"m.p", "m", "9", "", "", "", "", ""}}},
      {"unknown keys and blocks are passed over",
       Lines({"emulator ( name x ( deeper ( \"(\" ) ) stray )",
              "game ( name A year 1982 manufacturer \"Artic\" cloneof \"B\"",
              "  release ( name x region EUR ( nested ( \")\" ) ) )",
              "  disk ( name d sha1 " + std::string(kSha1) + " )",
              "  rom ( name a.p size 1 status ( good ) merge \"m\" flags verified )",
              "  sample ( rom ( name not-a-rom.p ) ) )",
              "game ( rom ( name nameless.p ) )", "game ( name Empty )"}),
       {{"a.p", "A", "1", "", "", "", "", ""}, {"nameless.p", "", "", "", "", "", "", ""}}},
      {"digests that are not hexadecimal of their length are not kept",
       Lines({"game ( name A rom ( name a.p md5 0123 sha1 " + std::string(kMd5) + " ) rom ( name b.p md5 " +
              std::string(31, 'a') + "g ) rom ( name c.p sha1 x sha1 " + std::string(kSha1) + " ) )"}),
       {{"a.p", "A", "", "", "", "", "", ""}, {"b.p", "A", "", "", "", "", "", ""}, {"c.p", "A", "", "", "", "", "", ""}}},
      {"values of Windows-1252 and of UTF-8",
       Lines({"game ( name \"Caf\xE9 \x80\" description \"Caf\xC3\xA9 \xE2\x82\xAC\" rom ( name \xE9t\xE9.p ) )"}),
       {{"\u00E9t\u00E9.p", "Caf\u00E9 \u20AC", "", "", "", "Caf\u00E9 \u20AC", "", ""}}},
      {"parentheses touching words, as hand-edited files have them",
       Lines({"game (name \"Saturn\"", "\trom (name \"NiGHTS.iso\" serial \"81020\")", "\trom (crc 1f7e982c size 3)",
              "\trom (name (x).p size 4))"}),
       {{"NiGHTS.iso", "Saturn", "", "", "", "", "", ""},
        {"", "Saturn", "3", "1F7E982C", "", "", "", ""},
        {"(x).p", "Saturn", "4", "", "", "", "", ""}}},
      {"a word directly after a quoted value, a file ending at its last \")\"",
       "game ( name \"x\"description \"d\" rom ( name \"a.p\"size 5 ) )",
       {{"a.p", "x", "5", "", "", "d", "", ""}}},
  };
  TempDir dir;
  const std::string path = dir.File("catalogue.dat");
  for (const auto& c : cases) {
    WriteBytes(path, c.file);
    // Small reads put every token across read boundaries.
    for (const std::size_t chunkSize : {kImportChunkSize, std::size_t{1}, std::size_t{3}}) {
      WorkingDatabase db;
      RecordingPrompt prompt;
      const ImportResult result = ImportClrMameProFile(path, db, prompt, chunkSize);
      EXPECT_EQ(result.status, ImportStatus::Imported) << c.name << ": " << result.error;
      EXPECT_EQ(result.rowsAdded, c.rows.size()) << c.name;
      EXPECT_EQ(AllRows(db), c.rows) << c.name << ", chunks of " << chunkSize;
      EXPECT_TRUE(prompt.told.empty()) << c.name;
    }
  }
}

TEST(ImportClrMameProFile, ByteOrderMarkAndLineEndsChangeNothing) {
  // The mark stands right before the game, whose name it would otherwise change.
  const std::vector<std::string> lines = {"game (", "\tname \"Frog\"", "\trom ( name frog.p size 9 crc abcdef01 )", ")",
                                          "clrmamepro (", "\tname \"ZX81\"", ")"};
  std::vector<std::string> files;
  for (const std::string& bom : {std::string(), std::string("\xEF\xBB\xBF")}) {
    for (const char* end : {"\n", "\r\n", "\r"}) {
      std::string file = bom;
      for (const std::string& line : lines) file += line + end;
      files.push_back(file);
    }
  }
  TempDir dir;
  const std::string path = dir.File("lines.dat");
  for (const std::string& file : files) {
    for (const std::size_t chunkSize : {kImportChunkSize, std::size_t{1}, std::size_t{2}}) {
      WriteBytes(path, file);
      WorkingDatabase db;
      RecordingPrompt prompt;
      EXPECT_EQ(ImportClrMameProFile(path, db, prompt, chunkSize).status, ImportStatus::Imported);
      EXPECT_EQ(AllRows(db), (std::vector<RowWithDigests>{{"frog.p", "Frog", "9", "ABCDEF01", "", "", "", ""}}));
    }
  }
  // A byte-order mark counts only at the very start: elsewhere it is part of a word.
  WriteBytes(path, "game ( name \xEF\xBB\xBFX rom ( name a ) )");
  WorkingDatabase db;
  RecordingPrompt prompt;
  EXPECT_EQ(ImportClrMameProFile(path, db, prompt).status, ImportStatus::Imported);
  EXPECT_EQ(db.GetField(1, kZxName), "\xEF\xBB\xBFX");
}

TEST(ImportClrMameProFile, BadFilesAreToldWithTheirPlaceAndKeepTheRowsBefore) {
  const std::string oneGame = "game ( name A rom ( name a.p size 1 ) )\n";
  std::string e19, e30;
  for (int i = 0; i < 30; ++i) (i < 19 ? e19 : e30) += "\u00E9";
  e30 = e19 + e30;
  std::string deep = "game ( name B foo";
  for (int i = 0; i < kClrMameProMaxDepth; ++i) deep += " (";
  const struct {
    const char* name;
    std::string file;
    std::size_t rowsKept;
    std::string cause;
  } cases[] = {
      {"cut off inside a rom", oneGame + oneGame + "game ( name B\n  rom ( name b.p", 2,
       "Line 4, column 17: the file ends before the \")\" that closes \"rom (\" of line 4."},
      {"cut off after a game's last rom", oneGame + "game ( name B rom ( name b.p )\n", 1,
       "Line 3, column 1: the file ends before the \")\" that closes \"game (\" of line 2."},
      {"cut off inside a block passed over", "clrmamepro ( name x ( y", 0,
       "Line 1, column 24: the file ends before the \")\" that closes \"x (\" of line 1."},
      {"cut off inside a block without a name", "clrmamepro ( name \"x\"\n( y", 0,
       "Line 2, column 4: the file ends before the \")\" that closes \"(\" of line 2."},
      {"cut off after a block's name", oneGame + "game", 1,
       "Line 2, column 5: the file ends after \"game\", before its \"(\"."},
      {"a quote never closed", oneGame + "game ( name \"B rom ( name b.p ) )\n", 1,
       "Line 2, column 13: a quoted value is not closed before the end of the file."},
      {"an escaped quote at the end", oneGame + "game ( name \"B\\\"", 1,
       "Line 2, column 13: a quoted value is not closed before the end of the file."},
      {"a \")\" that closes nothing", oneGame + ")", 1, "Line 2, column 1: this \")\" closes no block."},
      {"a byte-order mark is no column", "\xEF\xBB\xBF)", 0, "Line 1, column 1: this \")\" closes no block."},
      {"a key without a value", oneGame + "game ( name B rom ( name b.p size ) )", 1,
       "Line 2, column 35: the key \"size\" has no value before this \")\"."},
      {"a \"(\" where a key belongs", oneGame + "game ( name B ( x ) )", 1,
       "Line 2, column 15: expected a key, found \"(\"."},
      {"a quoted key", "game ( \"name\" A )", 0, "Line 1, column 8: expected a key, found the quoted value \"name\"."},
      {"a value between blocks", oneGame + "\"game\" ( )", 1,
       "Line 2, column 1: expected the name of a block such as \"game\", found the quoted value \"game\"."},
      {"a word between blocks without its \"(\"", "game name A", 0,
       "Line 1, column 6: expected \"(\" after \"game\", found \"name\"."},
      {"a parenthesis that pairs inside a word is part of it", "game ( name A (x) )", 0,
       "Line 1, column 19: the key \"(x)\" has no value before this \")\"."},
      {"parentheses split from a word keep their columns", "game (name \xC3\xA9))", 0,
       "Line 1, column 14: this \")\" closes no block."},
      {"blocks nested too deep", oneGame + deep, 1, "Line 2, column 49: blocks nest deeper than 16 levels."},
      {"a column is a UTF-8 character", "game ( name \"Caf\xC3\xA9 \xE2\x82\xAC\" ) x )", 0,
       "Line 1, column 26: expected \"(\" after \"x\", found \")\"."},
      {"a byte that is no UTF-8 is a column, CR LF ends one line", oneGame + "game ( name A )\r\n\xE9\xE9 )", 1,
       "Line 3, column 4: expected \"(\" after \"\\xE9\\xE9\", found \")\"."},
      {"a lone CR ends a line", oneGame + "game ( name B\r\r) x )", 1,
       "Line 4, column 5: expected \"(\" after \"x\", found \")\"."},
      {"a long value is named cut short, never inside a character",
       "game ( name A \"x" + e30 + "\" )", 0,
       "Line 1, column 15: expected a key, found the quoted value \"x" + e19 + "...\"."},
      {"control characters are named as escapes", "\x1B[2J x", 0,
       "Line 1, column 6: expected \"(\" after \"\\x1B[2J\", found \"x\"."},
  };
  TempDir dir;
  const std::string path = dir.File("bad.dat");
  for (const auto& c : cases) {
    for (const std::size_t chunkSize : {kImportChunkSize, std::size_t{1}, std::size_t{4}}) {
      WriteBytes(path, c.file);
      WorkingDatabase db;
      AppendRow(db, {"KEPT.P", "KEPT", "1", "00000002", "", "KEPT"});
      RecordingPrompt prompt;
      const ImportResult result = ImportClrMameProFile(path, db, prompt, chunkSize);
      EXPECT_EQ(result.status, ImportStatus::ReadFailed) << c.name;
      EXPECT_EQ(result.rowsAdded, c.rowsKept) << c.name;
      ASSERT_EQ(db.ItemCount(), 1 + static_cast<int>(c.rowsKept)) << c.name;
      EXPECT_EQ(db.GetField(1, kDosName), "KEPT.P") << c.name;
      std::string text = path + "\r\n" + c.cause;
      if (c.rowsKept == 1) text += "\r\nThe row read before it was kept.";
      if (c.rowsKept > 1) text += "\r\nThe " + std::to_string(c.rowsKept) + " rows read before it were kept.";
      ASSERT_EQ(prompt.told.size(), 1u) << c.name;
      EXPECT_EQ(prompt.told[0].title, "File error:") << c.name;
      EXPECT_EQ(prompt.told[0].text, text) << c.name << ", chunks of " << chunkSize;
      EXPECT_EQ(prompt.told[0].icon, MessageIcon::Error) << c.name;
    }
  }
}

TEST(ImportClrMameProFile, AValueBeyondTheLimitEndsTheImport) {
  const std::string head = "game ( name A rom ( name a size 1 ) )\n";
  const std::string over(kClrMameProMaxValueBytes + 1, 'x');
  const std::string atLimit(kClrMameProMaxValueBytes, 'y');
  const struct {
    const char* name;
    std::string file;
    std::string cause;  // empty when the file imports
  } cases[] = {
      {"a quoted value", head + "game ( name \"" + over + "\" )", "Line 2, column 13: a value is longer than 16 MiB."},
      {"a bare value", head + "game ( name A rom ( name " + over + " ) )",
       "Line 2, column 26: a value is longer than 16 MiB."},
      {"a value passed over", head + "clrmamepro ( comment \"" + over + "\" )",
       "Line 2, column 22: a value is longer than 16 MiB."},
      {"escapes count as what they stand for", head + "game ( name \"" + std::string(kClrMameProMaxValueBytes - 1, 'z') +
                                                   "\\\\\" rom ( name b ) )",
       ""},
      {"a value just at the limit", head + "game ( name " + atLimit + " rom ( name b ) )", ""},
  };
  TempDir dir;
  const std::string path = dir.File("huge.dat");
  for (const auto& c : cases) {
    WriteBytes(path, c.file);
    WorkingDatabase db;
    RecordingPrompt prompt;
    const ImportResult result = ImportClrMameProFile(path, db, prompt);
    if (c.cause.empty()) {
      EXPECT_EQ(result.status, ImportStatus::Imported) << c.name << ": " << result.error;
      ASSERT_EQ(db.ItemCount(), 2) << c.name;
      EXPECT_EQ(db.GetField(2, kZxName).size(), kClrMameProMaxValueBytes) << c.name;
      continue;
    }
    EXPECT_EQ(result.status, ImportStatus::ReadFailed) << c.name;
    EXPECT_EQ(db.ItemCount(), 1) << c.name;
    EXPECT_EQ(result.error, c.cause + "\r\nThe row read before it was kept.") << c.name;
  }
}

TEST(CatalogueFormatDetector, KnowsEachFormatByItsFirstBytes) {
  const struct {
    std::string bytes;
    CatalogueFormat format;
  } cases[] = {
      {"clrmamepro (\n\tname x\n)", CatalogueFormat::ClrMamePro},
      {"\xEF\xBB\xBF\r\n\t game (", CatalogueFormat::ClrMamePro},
      {"resource\t(\r\n", CatalogueFormat::ClrMamePro},
      {"Machine \r\n ( name", CatalogueFormat::ClrMamePro},
      {"game_2 ( ", CatalogueFormat::ClrMamePro},
      {"game(", CatalogueFormat::RomCenterDat},
      {"game (name", CatalogueFormat::RomCenterDat},
      {"game", CatalogueFormat::RomCenterDat},
      {"game ", CatalogueFormat::RomCenterDat},
      {"Sinclair ZX81 (2024)", CatalogueFormat::RomCenterDat},
      {"1game (", CatalogueFormat::RomCenterDat},
      {"ga-me (", CatalogueFormat::RomCenterDat},
      {"\xC3\xA9 (", CatalogueFormat::RomCenterDat},
      {"\xEF\xBB" "game (", CatalogueFormat::RomCenterDat},
      {" \xEF\xBB\xBF" "game (", CatalogueFormat::RomCenterDat},
      {"[CREDITS]\r\n", CatalogueFormat::RomCenterDat},
      {"\xEF\xBB\xBF[CREDITS]\r\n", CatalogueFormat::RomCenterDat},
      {"", CatalogueFormat::RomCenterDat},
      {" \t\r\n", CatalogueFormat::RomCenterDat},
      {"\xEF", CatalogueFormat::RomCenterDat},
      {"  \n <datafile>", CatalogueFormat::LogiqxXml},
      {"\xEF\xBB\xBF<?xml", CatalogueFormat::LogiqxXml},
      {std::string("\xFF\xFE<\0", 4), CatalogueFormat::LogiqxXml},
      {std::string("\xFE\xFF\0<", 4), CatalogueFormat::LogiqxXml},
  };
  for (const auto& c : cases) {
    CatalogueFormatDetector whole;
    whole.Take(c.bytes);
    EXPECT_EQ(whole.Format(), c.format) << c.bytes;
    // One byte at a time tells the same; once known, more bytes change nothing.
    CatalogueFormatDetector bytewise;
    bool known = false;
    for (const char b : c.bytes) known = bytewise.Take(std::string_view(&b, 1));
    EXPECT_EQ(bytewise.Format(), c.format) << c.bytes;
    if (known) {
      EXPECT_TRUE(bytewise.Take("[")) << c.bytes;
      EXPECT_EQ(bytewise.Format(), c.format) << c.bytes;
    }
  }
}

TEST(ImportDataFile, ChoosesTheClrMameProReaderByContent) {
  TempDir dir;
  // The name says nothing: only the content tells.
  const std::string path = dir.File("catalogue.xml");
  WriteBytes(path, std::string(3000, ' ') + "\r\ngame ( name Frog description \"Frog (16K)\"\r\n"
                   "rom ( name frog.p size 16384 crc 0a1b2c3d sha1 " + kSha1 + " ) )\r\n");
  WorkingDatabase db;
  RecordingPrompt prompt;
  const std::uint64_t size = ReadBytes(path).size();
  std::vector<std::uint64_t> told;
  const ImportResult result = ImportDataFile(path, db, prompt, [&told, size](std::uint64_t done, std::uint64_t total) {
    told.push_back(done);
    EXPECT_EQ(total, size);
  });
  EXPECT_EQ(result.status, ImportStatus::Imported) << result.error;
  EXPECT_TRUE(prompt.told.empty());
  EXPECT_EQ(AllRows(db),
            (std::vector<RowWithDigests>{{"frog.p", "Frog", "16384", "0A1B2C3D", "", "Frog (16K)", "", kSha1}}));
  EXPECT_EQ(told, std::vector<std::uint64_t>{size});

  // A file the reader cannot follow is told as the clrmamepro reader tells it.
  WriteBytes(path, "game (\n  name A\n");
  RecordingPrompt failed;
  EXPECT_EQ(ImportDataFile(path, db, failed).status, ImportStatus::ReadFailed);
  ASSERT_EQ(failed.told.size(), 1u);
  EXPECT_EQ(failed.told[0].text, path + "\r\nLine 3, column 1: the file ends before the \")\" that closes \"game (\" of line 1.");

  // A word and "(" that are not the file's start do not make it one: the DAT reader refuses it.
  WriteBytes(path, "[CREDITS]\ngame ( name A rom ( name a.p ) )\n");
  RecordingPrompt refused;
  EXPECT_EQ(ImportDataFile(path, db, refused).status, ImportStatus::Refused);
}

}  // namespace
}  // namespace brannoc::testing
