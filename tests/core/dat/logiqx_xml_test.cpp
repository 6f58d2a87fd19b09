#include "core/dat/logiqx_xml.h"
#include "core/dat/catalogue_import.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <set>

#include "core/dat/save_database.h"
#include "dat_test_support.h"

namespace brannoc::testing {
namespace {

// DOS_Name, ZX_Name, LENGTH, CRC32FILES, CRC32BASIC, COMMENTS.
using Fields6 = std::vector<std::string>;

std::vector<Fields6> AllRows(const WorkingDatabase& db) {
  std::vector<Fields6> rows;
  for (int position = 1; position <= db.ItemCount(); ++position) rows.push_back(Fields(db, position));
  return rows;
}

// Whether text holds only what XML 1.0 allows: valid UTF-8 of characters other than the
// control characters but tab, LF and CR, U+FFFE and U+FFFF.
bool IsXmlText(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
      ++i;
      continue;
    }
    const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (length == 0 || i + length > text.size()) return false;
    std::uint32_t cp = c & (length == 2 ? 0x1Fu : length == 3 ? 0x0Fu : 0x07u);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (next & 0x3Fu);
    }
    if ((length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000) || cp > 0x10FFFF) return false;
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF) return false;
    i += length;
  }
  return true;
}

TEST(LogiqxText, EscapeIsReversibleAndLeavesOnlyXmlText) {
  const struct {
    const char* name;
    std::string text;
    std::string escaped;
  } cases[] = {
      {"plain", "FROG (16Kb)", "FROG (16Kb)"},
      {"XML's own specials stay for XML", "a<b>&\"c'", "a<b>&\"c'"},
      {"tab, LF, CR stay for XML", "a\tb\nc\rd", "a\tb\nc\rd"},
      {"control characters", std::string("\x01\x1F\0z", 4), "\\x01\\x1F\\x00z"},
      {"backslash doubled", "C:\\games\\", "C:\\\\games\\\\"},
      {"text that looks like an escape", "\\x41", "\\\\x41"},
      {"a backslash before a control character", "\\\x02", "\\\\\\x02"},
      {"Windows-1252 letters as UTF-8", "CAF\u00C9 \u20AC \u2122", "CAF\u00C9 \u20AC \u2122"},
      {"characters beyond the BMP", "\U0001F600", "\U0001F600"},
      {"U+FFFE and U+FFFF", "\uFFFD\xEF\xBF\xBE\xEF\xBF\xBF", "\uFFFD\\xEF\\xBF\\xBE\\xEF\\xBF\\xBF"},
      {"invalid UTF-8", "\xC3(\xFF\xE9", "\\xC3(\\xFF\\xE9"},
      {"overlong and surrogate forms", "\xC0\xAF\xED\xA0\x80", "\\xC0\\xAF\\xED\\xA0\\x80"},
      {"a cut-off character at the end", "ab\xE2\x82", "ab\\xE2\\x82"},
      {"DEL and C1 controls are XML characters", "\x7F\u0085", "\x7F\u0085"},
  };
  for (const auto& c : cases) {
    const std::string escaped = EscapeLogiqxText(c.text);
    EXPECT_EQ(escaped, c.escaped) << c.name;
    EXPECT_TRUE(IsXmlText(escaped)) << c.name;
    EXPECT_EQ(UnescapeLogiqxText(escaped), c.text) << c.name;
  }
  // What no escape wrote reads as it stands.
  EXPECT_EQ(UnescapeLogiqxText("a\\b\\x4"), "a\\b\\x4");
  EXPECT_EQ(UnescapeLogiqxText("\\x4a\\x4A\\"), "JJ\\");
}

TEST(LogiqxGameNames, NonEmptyUniqueWithoutRegardToCase) {
  const struct {
    const char* name;
    std::vector<Row> rows;
    std::vector<std::string> names;
  } cases[] = {
      {"the ZX81 name", {{"FROG.P", "FROG", "", "", "", ""}}, {"FROG"}},
      {"the DOS name without its extension",
       {{"tape.tzx", "", "", "", "", ""}, {"a.b.p81", "", "", "", "", ""}, {"NOEXT", "", "", "", "", ""}},
       {"tape", "a.b", "NOEXT"}},
      {"a DOS name that is all extension", {{".p", "", "", "", "", ""}}, {".p"}},
      {"nothing at all", {{"", "", "", "", "", ""}, {"", "  ", "", "", "", ""}}, {"unnamed", "unnamed (2)"}},
      {"repeats in row order",
       {{"1.P", "FROG", "", "", "", ""}, {"2.P", "FROG", "", "", "", ""}, {"3.P", "FROG", "", "", "", ""}},
       {"FROG", "FROG (2)", "FROG (3)"}},
      {"names that differ only in case",
       {{"", "Frog", "", "", "", ""}, {"", "FROG", "", "", "", ""}, {"", "caf\u00E9", "", "", "", ""},
        {"", "CAF\u00C9", "", "", "", ""}},
       {"Frog", "FROG (2)", "caf\u00E9", "CAF\u00C9 (2)"}},
      {"a later row's own name is not taken twice",
       {{"", "FROG", "", "", "", ""}, {"", "FROG", "", "", "", ""}, {"", "frog (2)", "", "", "", ""}},
       {"FROG", "FROG (2)", "frog (2) (2)"}},
      {"a ZX81 name and a DOS name that meet", {{"frog.p", "", "", "", "", ""}, {"", "FROG", "", "", "", ""}},
       {"frog", "FROG (2)"}},
      {"characters file names cannot hold",
       {{"", "A/B\\C:D*E?F\"G<H>I|J", "", "", "", ""}, {"", std::string("X\x01Y\tZ"), "", "", "", ""},
        {"", "bad\xFFutf8", "", "", "", ""}},
       {"A_B_C_D_E_F_G_H_I_J", "X_Y_Z", "bad_utf8"}},
      {"blanks around and dots at the end", {{"", "  HELLO ..  ", "", "", "", ""}}, {"HELLO"}},
      {"a blank ZX81 name falls back to the DOS name", {{"GAME.P", "   ", "", "", "", ""}}, {"GAME"}},
  };
  for (const auto& c : cases) {
    WorkingDatabase db;
    for (const Row& row : c.rows) AppendRow(db, row);
    EXPECT_EQ(LogiqxGameNames(db), c.names) << c.name;
  }
}

TEST(LogiqxGameNames, ManyRepeatsStayUnique) {
  WorkingDatabase db;
  for (int i = 0; i < 2000; ++i) AppendRow(db, {"", i % 2 == 0 ? "GAME" : "game", "", "", "", ""});
  const std::vector<std::string> names = LogiqxGameNames(db);
  std::set<std::string> folded;
  for (std::string name : names) {
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_TRUE(folded.insert(name).second) << name;
  }
  EXPECT_EQ(names[1999], "game (2000)");
}

// Far more names than fit in one allocation of their bytes: a name given long before must
// still be found, whatever its case, and the repeat of each name gets the first free suffix.
TEST(LogiqxGameNames, EarlyNamesStayTakenInALargeCatalogue) {
  constexpr int kNames = 20000;
  WorkingDatabase db;
  for (int i = 0; i < kNames; ++i) AppendRow(db, {"", "Long game name number " + std::to_string(i), "", "", "", ""});
  for (int i = 0; i < kNames; i += 997) AppendRow(db, {"", "LONG GAME NAME NUMBER " + std::to_string(i), "", "", "", ""});
  const std::vector<std::string> names = LogiqxGameNames(db);
  ASSERT_EQ(names.size(), static_cast<std::size_t>(db.ItemCount()));
  for (int k = 0; kNames + k < db.ItemCount(); ++k) {
    EXPECT_EQ(names[static_cast<std::size_t>(kNames + k)], "LONG GAME NAME NUMBER " + std::to_string(k * 997) + " (2)");
  }
}

TEST(WriteLogiqxXmlFile, OneElementPerLineInTheDocumentedForm) {
  WorkingDatabase db;
  AppendRow(db, {"FROG.P", "FROG", "16384", "0A1B2C3D", "11223344", "FROG (16Kb)"});
  AppendRow(db, {"tape.tzx", "", "9", "", "", "a<b> & \"c\"\nline\\2"});
  AppendRow(db, {"odd.p", "FROG", "12 KB", "abcdef01", "", ""});
  DatCredits credits = SampleCredits("2.1");
  TempDir dir;
  const std::string path = dir.File("out.xml");
  ASSERT_TRUE(WriteLogiqxXmlFile(path, credits, db).ok);
  EXPECT_EQ(ReadBytes(path),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
            "\"http://www.logiqx.com/Dats/datafile.dtd\">\n"
            "<datafile>\n"
            "\t<header>\n"
            "\t\t<name>ZX81/TS1000/TK85 files database - Zo\u00EB</name>\n"
            "\t\t<description>ZX81/TS1000/TK85 files database - Zo\u00EB (2)</description>\n"
            "\t\t<version>2</version>\n"
            "\t\t<date>01/02/03</date>\n"
            "\t\t<author>Zo\u00EB</author>\n"
            "\t\t<email>me@example.org</email>\n"
            "\t\t<homepage>Home</homepage>\n"
            "\t\t<url>https://example.org/</url>\n"
            "\t\t<comment>Line one&#10;Line two&#10;Emulator: Z81 Emulator 2.1&#10;ZX81/TS1000/TK85 files "
            "database.(WAV;81;P;T81;TZX) Freely available on https://brannoc.example.org/</comment>\n"
            "\t</header>\n"
            "\t<game name=\"FROG\">\n"
            "\t\t<comment>ZX81 name: FROG</comment>\n"
            "\t\t<comment>BASIC CRC-32: 11223344</comment>\n"
            "\t\t<description>FROG (16Kb)</description>\n"
            "\t\t<rom name=\"FROG.P\" size=\"16384\" crc=\"0a1b2c3d\"/>\n"
            "\t</game>\n"
            "\t<game name=\"tape\">\n"
            "\t\t<comment>ZX81 name: </comment>\n"
            "\t\t<comment>BASIC CRC-32: </comment>\n"
            "\t\t<description>a&lt;b&gt; &amp; &quot;c&quot;&#10;line\\\\2</description>\n"
            "\t\t<rom name=\"tape.tzx\" size=\"9\"/>\n"
            "\t</game>\n"
            "\t<game name=\"FROG (2)\">\n"
            "\t\t<comment>ZX81 name: FROG</comment>\n"
            "\t\t<comment>BASIC CRC-32: </comment>\n"
            "\t\t<comment>Length: 12 KB</comment>\n"
            "\t\t<comment>File CRC-32: abcdef01</comment>\n"
            "\t\t<description></description>\n"
            "\t\t<rom name=\"odd.p\" size=\"0\" crc=\"abcdef01\"/>\n"
            "\t</game>\n"
            "</datafile>\n");

  // No tag, no emulator: the comment alone.
  credits.noTag = true;
  credits.emulatorName.clear();
  credits.emulatorVersion.clear();
  ASSERT_TRUE(WriteLogiqxXmlFile(path, credits, WorkingDatabase()).ok);
  EXPECT_NE(ReadBytes(path).find("\t\t<comment>Line one&#10;Line two</comment>\n\t</header>\n</datafile>\n"),
            std::string::npos);
}

// A row's digests from hexadecimal; "" leaves a digest unknown, and with both unknown the
// row has none.
void SetDigests(WorkingDatabase& db, int position, std::string_view md5, std::string_view sha1) {
  FileDigests digests;
  if (!md5.empty()) {
    EXPECT_TRUE(digests.SetMd5Text(md5)) << md5;
  }
  if (!sha1.empty()) {
    EXPECT_TRUE(digests.SetSha1Text(sha1)) << sha1;
  }
  DatabaseItem& item = db.MutableItems().at(static_cast<std::size_t>(position - 1));
  item.digests = digests.Any() ? std::make_shared<const FileDigests>(digests) : nullptr;
}

// The MD5 and SHA-1 of each row as text, empty where not known.
std::vector<std::pair<std::string, std::string>> AllDigests(const WorkingDatabase& db) {
  std::vector<std::pair<std::string, std::string>> digests;
  for (const DatabaseItem& item : db.Items()) {
    digests.emplace_back(item.digests ? item.digests->Md5Text() : "", item.digests ? item.digests->Sha1Text() : "");
  }
  return digests;
}

constexpr std::string_view kMd5 = "00112233445566778899aabbccddeeff";
constexpr std::string_view kSha1 = "0123456789abcdef0123456789abcdef01234567";

TEST(WriteLogiqxXmlFile, DigestsFollowTheCrcInTheOrderOfTheDtd) {
  const struct {
    const char* name;
    std::string crc, md5, sha1;
    std::string rom;
  } cases[] = {
      {"both", "0A1B2C3D", std::string(kMd5), std::string(kSha1),
       "<rom name=\"A.P\" size=\"1\" crc=\"0a1b2c3d\" sha1=\"" + std::string(kSha1) + "\" md5=\"" + std::string(kMd5) +
           "\"/>"},
      {"MD5 only", "0A1B2C3D", std::string(kMd5), "",
       "<rom name=\"A.P\" size=\"1\" crc=\"0a1b2c3d\" md5=\"" + std::string(kMd5) + "\"/>"},
      {"SHA-1 only, no CRC", "", "", std::string(kSha1),
       "<rom name=\"A.P\" size=\"1\" sha1=\"" + std::string(kSha1) + "\"/>"},
      {"upper case comes out lower", "0A1B2C3D", "00112233445566778899AABBCCDDEEFF", "",
       "<rom name=\"A.P\" size=\"1\" crc=\"0a1b2c3d\" md5=\"" + std::string(kMd5) + "\"/>"},
      {"none", "0A1B2C3D", "", "", "<rom name=\"A.P\" size=\"1\" crc=\"0a1b2c3d\"/>"},
  };
  TempDir dir;
  const std::string path = dir.File("digests.xml");
  for (const auto& c : cases) {
    WorkingDatabase db;
    AppendRow(db, {"A.P", "A", "1", c.crc, "", ""});
    SetDigests(db, 1, c.md5, c.sha1);
    ASSERT_TRUE(WriteLogiqxXmlFile(path, DefaultDatCredits(), db).ok) << c.name;
    EXPECT_NE(ReadBytes(path).find("\t\t" + c.rom + "\n\t</game>\n"), std::string::npos) << c.name << "\n"
                                                                                         << ReadBytes(path);
  }
}

TEST(ImportLogiqxXmlFile, KeepsTheDigestsOfEachRom) {
  TempDir dir;
  const std::string path = dir.File("digests.xml");
  const std::string md5 = std::string(kMd5);
  const std::string sha1 = std::string(kSha1);
  WriteBytes(path,
             "<datafile>\n"
             // Another tool's game: upper case, one digest or both, and digests that are not.
             "<game name=\"G\"><description>d</description>"
             "<rom name=\"both.p\" size=\"1\" crc=\"ABCDEF01\" md5=\"00112233445566778899AABBCCDDEEFF\" sha1=\"" +
                 sha1 + "\"/>"
                 "<rom name=\"md5.p\" size=\"2\" md5=\"" + md5 + "\"/>"
                 "<rom name=\"sha1.p\" size=\"3\" sha1=\"" + sha1 + "\"/>"
                 "<rom name=\"bad.p\" size=\"4\" md5=\"" + md5 + "0\" sha1=\"" + md5 + "\"/>"
                 "<rom name=\"none.p\" size=\"5\"/></game>\n"
                 // A game in Brannoc's own form keeps them just the same.
                 "<game name=\"H\"><comment>ZX81 name: H</comment><comment>BASIC CRC-32: </comment>"
                 "<description></description><rom name=\"own.p\" size=\"6\" sha1=\"" + sha1 + "\" md5=\"" + md5 +
                 "\"/></game>\n"
                 "</datafile>\n");
  WorkingDatabase db;
  RecordingPrompt prompt;
  EXPECT_EQ(ImportDataFile(path, db, prompt).status, ImportStatus::Imported);
  EXPECT_EQ(AllRows(db), (std::vector<Fields6>{{"both.p", "G", "1", "ABCDEF01", "", "d"},
                                               {"md5.p", "G", "2", "", "", "d"},
                                               {"sha1.p", "G", "3", "", "", "d"},
                                               {"bad.p", "G", "4", "", "", "d"},
                                               {"none.p", "G", "5", "", "", "d"},
                                               {"own.p", "H", "6", "", "", ""}}));
  EXPECT_EQ(AllDigests(db), (std::vector<std::pair<std::string, std::string>>{
                                {md5, sha1}, {md5, ""}, {"", sha1}, {"", ""}, {"", ""}, {md5, sha1}}));
  // A row without digests holds none at all, not an empty set.
  EXPECT_EQ(db.Item(4).digests, nullptr);
  EXPECT_EQ(db.Item(5).digests, nullptr);
}

TEST(LogiqxXmlRoundTrip, DigestsComeBackWithTheirRows) {
  WorkingDatabase saved = HostileRows(5, 200);
  std::mt19937 random(11);
  const auto hex = [&random](std::size_t digits) {
    std::string text;
    for (std::size_t i = 0; i < digits; ++i) text += "0123456789abcdef"[random() % 16];
    return text;
  };
  for (int position = 1; position <= saved.ItemCount(); ++position) {
    const unsigned kind = random() % 4;
    SetDigests(saved, position, kind & 1 ? hex(32) : "", kind & 2 ? hex(40) : "");
  }
  TempDir dir;
  const std::string path = dir.File("round.xml");
  ASSERT_TRUE(WriteLogiqxXmlFile(path, DefaultDatCredits(), saved).ok);
  WorkingDatabase db;
  RecordingPrompt prompt;
  const ImportResult result = ImportLogiqxXmlFile(path, db, prompt);
  EXPECT_EQ(result.status, ImportStatus::Imported) << result.error;
  ASSERT_EQ(db.ItemCount(), saved.ItemCount());
  EXPECT_EQ(AllRows(db), AllRows(saved));
  EXPECT_EQ(AllDigests(db), AllDigests(saved));
}

TEST(LogiqxXmlRoundTrip, HostileRowsComeBackExactly) {
  TempDir dir;
  const std::string path = dir.File("round.xml");
  for (const unsigned seed : {1u, 2u, 3u, 4u}) {
    const WorkingDatabase saved = HostileRows(seed, 400);
    ASSERT_TRUE(WriteLogiqxXmlFile(path, SampleCredits("\x01odd\\"), saved).ok);
    const std::string file = ReadBytes(path);
    ASSERT_TRUE(IsXmlText(file)) << seed;

    WorkingDatabase db;
    AppendRow(db, {"KEPT.P", "KEPT", "1", "00000002", "", "KEPT"});
    RecordingPrompt prompt;
    // Small reads put tokens across read boundaries.
    for (const std::size_t chunkSize : {kImportChunkSize, std::size_t{7}}) {
      const ImportResult result = ImportLogiqxXmlFile(path, db, prompt, chunkSize);
      EXPECT_EQ(result.status, ImportStatus::Imported) << seed << ": " << result.error;
      EXPECT_EQ(result.rowsAdded, 400u) << seed;
    }
    EXPECT_TRUE(prompt.told.empty()) << seed;
    ASSERT_EQ(db.ItemCount(), 801) << seed;
    EXPECT_EQ(Fields(db, 1), (Fields6{"KEPT.P", "KEPT", "1", "00000002", "", "KEPT"}));
    for (int copy = 0; copy < 2; ++copy) {
      for (int i = 1; i <= 400; ++i) ASSERT_EQ(Fields(db, 1 + copy * 400 + i), Fields(saved, i)) << seed << " row " << i;
    }
  }
}

TEST(LogiqxXmlRoundTrip, TheDataFileDispatcherKnowsXmlByItsContent) {
  WorkingDatabase saved;
  AppendRow(saved, {"FROG.P", "FROG", "16384", "0A1B2C3D", "", "FROG (16Kb)"});
  TempDir dir;
  // The name says nothing: only the content tells.
  const std::string path = dir.File("catalogue.dat");
  ASSERT_TRUE(WriteLogiqxXmlFile(path, DefaultDatCredits(), saved).ok);
  WorkingDatabase db;
  RecordingPrompt prompt;
  EXPECT_EQ(ImportDataFile(path, db, prompt).status, ImportStatus::Imported);
  EXPECT_EQ(AllRows(db), AllRows(saved));

  // A RomCenter file still goes to the DAT reader, which gives the empty BASIC CRC the ZX name.
  ASSERT_TRUE(WriteDatFile(path, DefaultDatCredits(), saved).ok);
  WorkingDatabase fromDat;
  EXPECT_EQ(ImportDataFile(path, fromDat, prompt).status, ImportStatus::Imported);
  EXPECT_EQ(AllRows(fromDat), (std::vector<Fields6>{{"FROG.P", "FROG", "16384", "0A1B2C3D", "FROG", "FROG (16Kb)"}}));
  EXPECT_TRUE(prompt.told.empty());
}

// Lines joined with CR LF, after a UTF-8 byte-order mark: a file as Windows tools write it.
std::string WindowsFile(const std::vector<std::string>& lines) {
  std::string file = "\xEF\xBB\xBF";
  for (const std::string& line : lines) file += line + "\r\n";
  return file;
}

TEST(ImportLogiqxXmlFile, ReadsFilesOfOtherTools) {
  const std::string file = WindowsFile({
      "<?xml version=\"1.0\"?>",
      "<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
      "\"http://www.logiqx.com/Dats/datafile.dtd\">",
      "<datafile>",
      "  <header>",
      "    <name>Sinclair ZX81</name>",
      "    <description>Sinclair ZX81 (2024-01-01)</description>",
      "    <version>2024-01-01</version>",
      "    <author>Someone Else</author>",
      "  </header>",
      "  <game name=\"3D Monster Maze (1981)(New Generation)\">",
      "    <description>3D Monster Maze (1981)(New Generation)</description>",
      "    <year>1981</year>",
      "    <manufacturer>New Generation Software</manufacturer>",
      "    <release name=\"3D Monster Maze\" region=\"EUR\"/>",
      "    <rom name=\"3dmaze.p\" size=\"15436\" crc=\"ABCDEF01\" md5=\"00112233445566778899aabbccddeeff\"/>",
      "    <rom name=\"3dmaze-instructions.p\" size=\"2048\" crc=\"0a0b0c0d\" status=\"verified\"/>",
      "  </game>",
      "  <game name=\"3D Monster Maze (1981)(New Generation)[a]\" cloneof=\"3D Monster Maze (1981)(New Generation)\" "
      "romof=\"3D Monster Maze (1981)(New Generation)\">",
      "    <comment>An alternate dump</comment>",
      "    <description>3D Monster Maze &amp; more [a]</description>",
      "    <rom name=\"3dmaze-a.p\" size=\"15437\" crc=\"1234abcd\"/>",
      "  </game>",
      "  <game name=\"Nodump\">",
      "    <description>No CRC known</description>",
      "    <rom name=\"lost.p\" size=\"100\" status=\"nodump\"/>",
      "    <disk name=\"not-a-rom\" sha1=\"0000000000000000000000000000000000000000\"/>",
      "  </game>",
      "  <machine name=\"Machine Style\">",
      "    <rom name=\"m.p\" size=\"1\" crc=\"FFFFFFFF\"/>",
      "  </machine>",
      "</datafile>",
  });
  TempDir dir;
  const std::string path = dir.File("other.xml");
  WriteBytes(path, file);
  WorkingDatabase db;
  RecordingPrompt prompt;
  const ImportResult result = ImportDataFile(path, db, prompt);
  EXPECT_EQ(result.status, ImportStatus::Imported) << result.error;
  EXPECT_TRUE(prompt.told.empty());
  EXPECT_EQ(AllRows(db),
            (std::vector<Fields6>{
                {"3dmaze.p", "3D Monster Maze (1981)(New Generation)", "15436", "ABCDEF01", "",
                 "3D Monster Maze (1981)(New Generation)"},
                {"3dmaze-instructions.p", "3D Monster Maze (1981)(New Generation)", "2048", "0A0B0C0D", "",
                 "3D Monster Maze (1981)(New Generation)"},
                {"3dmaze-a.p", "3D Monster Maze (1981)(New Generation)[a]", "15437", "1234ABCD", "",
                 "3D Monster Maze & more [a]"},
                {"lost.p", "Nodump", "100", "", "", "No CRC known"},
                {"m.p", "Machine Style", "1", "FFFFFFFF", "", ""},
            }));
}

TEST(ImportLogiqxXmlFile, TheFirstOfEachNoteCountsAndMarksTheOwnForm) {
  TempDir dir;
  const std::string path = dir.File("notes.xml");
  WriteBytes(path,
             "<datafile>\n"
             "<game name=\"X\"><comment>hand-written</comment><comment>ZX81 name: A\\x01\\\\</comment>"
             "<comment>ZX81 name: B</comment><comment>BASIC CRC-32: 1234</comment><comment>BASIC CRC-32: 5678</comment>"
             "<description>c:\\\\x</description><rom name=\"r\\x09\" size=\"5\" crc=\"abcd0123\"/></game>\n"
             // Not the own form: nothing is unescaped, no note is taken.
             "<game name=\"Y\\x01\"><comment>BASIC CRC-32: 1234</comment><description>d\\\\</description>"
             "<rom name=\"s\" size=\"6\"/></game>\n"
             "</datafile>\n");
  WorkingDatabase db;
  RecordingPrompt prompt;
  EXPECT_EQ(ImportDataFile(path, db, prompt).status, ImportStatus::Imported);
  EXPECT_EQ(AllRows(db), (std::vector<Fields6>{{"r\t", "A\x01\\", "5", "ABCD0123", "1234", "c:\\x"},
                                               {"s", "Y\\x01", "6", "", "", "d\\\\"}}));
}

TEST(ImportLogiqxXmlFile, OtherEncodingsTheDeclarationNames) {
  const struct {
    const char* name;
    std::string file;
  } cases[] = {
      {"Windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><datafile><game name=\"Caf\xE9 \x80\">"
                       "<rom name=\"a.p\" size=\"1\"/></game></datafile>"},
      {"Latin-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><datafile><game name=\"Caf\xE9 \xA4\">"
                  "<rom name=\"a.p\" size=\"1\"/></game></datafile>"},
  };
  TempDir dir;
  const std::string path = dir.File("encoded.xml");
  for (const auto& c : cases) {
    WriteBytes(path, c.file);
    WorkingDatabase db;
    RecordingPrompt prompt;
    EXPECT_EQ(ImportDataFile(path, db, prompt).status, ImportStatus::Imported) << c.name;
    ASSERT_EQ(db.ItemCount(), 1) << c.name;
    EXPECT_EQ(db.GetField(1, kZxName), std::string("Caf\u00E9 ") + (c.name[0] == 'W' ? "\u20AC" : "\u00A4")) << c.name;
  }
}

TEST(ImportLogiqxXmlFile, BadFilesAreToldAndKeepTheRowsBefore) {
  const std::string head = "<?xml version=\"1.0\"?>\n<datafile>\n";
  const std::string oneGame = "<game name=\"A\"><description>d</description><rom name=\"a.p\" size=\"1\"/></game>\n";
  const std::string laughs =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE datafile [\n<!ENTITY a \"aaaaaaaaaa\">\n"
      "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">\n"
      "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">\n<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">\n"
      "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">\n<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">\n"
      "<!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\">\n<!ENTITY i \"&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;\">\n]>\n"
      "<datafile><game name=\"&i;\"><rom name=\"x\" size=\"1\"/></game></datafile>\n";
  const struct {
    const char* name;
    std::string file;
    std::size_t rowsKept;
    std::string cause;
  } cases[] = {
      {"cut off inside a game", head + oneGame + oneGame + "<game name=\"B\"><rom name=\"b.p\" size=\"1\"/>", 2,
       "Line 5, column 42: the XML is not well-formed: no element found."},
      {"mismatched tag", head + oneGame + "<game name=\"B\"></rom>", 1,
       "Line 4, column 18: the XML is not well-formed: mismatched tag."},
      {"not XML after all", "<<<>>>", 0, "Line 1, column 2: the XML is not well-formed: not well-formed (invalid token)."},
      {"another document", "<?xml version=\"1.0\"?>\n<html><body/></html>", 0,
       "Line 2, column 1: this is not a Logiqx datafile: its first element is <html>, not <datafile>."},
      {"billion laughs", laughs, 0,
       "Line 3, column 12: the file declares an entity. A datafile needs none, and a file that declares them is not "
       "read."},
      {"an entity never declared", head + oneGame + "<game name=\"&nbsp;\"/>", 1,
       "Line 4, column 1: the XML is not well-formed: undefined entity."},
      {"a control character by reference", head + oneGame + "<game name=\"&#1;\"/>", 1,
       "Line 4, column 13: the XML is not well-formed: reference to invalid character number."},
      {"an encoding Expat does not know", "<?xml version=\"1.0\" encoding=\"EBCDIC\"?><datafile/>", 0,
       "Line 1, column 31: the XML is not well-formed: unknown encoding."},
  };
  TempDir dir;
  const std::string path = dir.File("bad.xml");
  for (const auto& c : cases) {
    WriteBytes(path, c.file);
    WorkingDatabase db;
    AppendRow(db, {"KEPT.P", "KEPT", "1", "00000002", "", "KEPT"});
    RecordingPrompt prompt;
    const ImportResult result = ImportDataFile(path, db, prompt);
    EXPECT_EQ(result.status, ImportStatus::ReadFailed) << c.name;
    EXPECT_EQ(result.rowsAdded, c.rowsKept) << c.name;
    ASSERT_EQ(db.ItemCount(), 1 + static_cast<int>(c.rowsKept)) << c.name;
    EXPECT_EQ(db.GetField(1, kDosName), "KEPT.P") << c.name;
    std::string text = path + "\r\n" + c.cause;
    if (c.rowsKept == 1) text += "\r\nThe row read before it was kept.";
    if (c.rowsKept > 1) text += "\r\nThe " + std::to_string(c.rowsKept) + " rows read before it were kept.";
    ASSERT_EQ(prompt.told.size(), 1u) << c.name;
    EXPECT_EQ(prompt.told[0].title, "File error:") << c.name;
    EXPECT_EQ(prompt.told[0].text, text) << c.name;
    EXPECT_EQ(prompt.told[0].icon, MessageIcon::Error) << c.name;
  }
}

TEST(ImportLogiqxXmlFile, AValueBeyondTheLimitEndsTheImport) {
  const std::string over(kLogiqxMaxValueBytes + 1, 'x');
  const std::string head = "<datafile><game name=\"A\"><rom name=\"a\" size=\"1\"/></game>\n";
  const struct {
    const char* name;
    std::string file;
    std::string cause;  // empty when the file imports
  } cases[] = {
      {"element text", head + "<game name=\"B\"><description>" + over + "</description></game></datafile>",
       "a value is longer than 16 MiB."},
      {"a game's name", head + "<game name=\"" + over + "\"><rom name=\"b\"/></game></datafile>",
       "Line 2, column 1: a value is longer than 16 MiB."},
      {"a rom's attribute", head + "<game name=\"B\"><rom name=\"b\" crc=\"" + over + "\"/></game></datafile>",
       "Line 2, column 16: a value is longer than 16 MiB."},
      {"an attribute the reader does not use",
       head + "<game name=\"B\"><release region=\"" + over + "\"/></game></datafile>",
       "Line 2, column 16: a value is longer than 16 MiB."},
      {"an attribute of the root", "<datafile build=\"" + over + "\"></datafile>",
       "Line 1, column 1: a value is longer than 16 MiB."},
      {"an attribute just at the limit",
       head + "<game name=\"" + std::string(kLogiqxMaxValueBytes, 'y') + "\"><rom name=\"b\"/></game></datafile>", ""},
  };
  TempDir dir;
  const std::string path = dir.File("huge.xml");
  for (const auto& c : cases) {
    WriteBytes(path, c.file);
    WorkingDatabase db;
    RecordingPrompt prompt;
    const ImportResult result = ImportDataFile(path, db, prompt);
    if (c.cause.empty()) {
      EXPECT_EQ(result.status, ImportStatus::Imported) << c.name << ": " << result.error;
      ASSERT_EQ(db.ItemCount(), 2) << c.name;
      EXPECT_EQ(db.GetField(2, kZxName).size(), kLogiqxMaxValueBytes) << c.name;
      continue;
    }
    EXPECT_EQ(result.status, ImportStatus::ReadFailed) << c.name;
    EXPECT_EQ(db.ItemCount(), c.file.starts_with(head) ? 1 : 0) << c.name;
    EXPECT_NE(result.error.find(c.cause), std::string::npos) << c.name << ": " << result.error;
  }
}

// text in UTF-16, after its byte-order mark.
std::string Utf16(std::u16string_view text, bool littleEndian) {
  std::string bytes;
  for (const char16_t unit : std::u16string(1, u'\uFEFF') + std::u16string(text)) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    bytes += littleEndian ? low : high;
    bytes += littleEndian ? high : low;
  }
  return bytes;
}

// Expat drops an undefined entity from an attribute without a word when the file names an
// external DTD; the reader must refuse it there as it does in text.
TEST(ImportLogiqxXmlFile, AnEntityNeverDeclaredIsRefusedWhereverItStands) {
  const std::string system = "<?xml version=\"1.0\"?>\n<!DOCTYPE datafile SYSTEM \"datafile.dtd\">\n<datafile>\n";
  const std::string publicId =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
      "\"http://www.logiqx.com/Dats/datafile.dtd\">\n<datafile>\n";
  const std::string oneGame = "<game name=\"A\"><rom name=\"a.p\" size=\"1\"/></game>\n";
  const struct {
    const char* name;
    std::string file;
    std::string cause;
    std::size_t rowsKept = 1;
  } cases[] = {
      {"in a game's name", system + oneGame + "<game name=\"A&undef;B\"><rom name=\"b.p\"/></game>\n</datafile>\n",
       "Line 5, column 14: the entity \"undef\" is not defined."},
      {"in a rom's name, with a public id",
       publicId + oneGame + "<game name=\"B\">\n  <rom size=\"1\" name=\"b&amp;&#65;&nbsp;.p\"/></game></datafile>",
       "Line 6, column 34: the entity \"nbsp\" is not defined."},
      {"after line breaks inside the tag",
       system + oneGame + "<game\r\n  cloneof=\"x\"\r\n\tname=\"&#x263A;\u00E9&lt;&eacute;\"/></datafile>",
       "Line 7, column 21: the entity \"eacute\" is not defined."},
      {"in an attribute the reader does not use",
       system + oneGame + "<game name=\"B\"><release region=\"&r;\"/></game></datafile>",
       "Line 5, column 33: the entity \"r\" is not defined."},
      {"in element text", system + oneGame + "<game name=\"B\"><description>x&undef;</description></game></datafile>",
       "Line 5, column 30: the entity \"undef\" is not defined."},
      {"in an attribute's default",
       "<!DOCTYPE datafile SYSTEM \"d.dtd\" [\n<!ATTLIST rom crc CDATA \"0&zero;\">\n]>\n<datafile/>",
       "Line 2, column 27: the entity \"zero\" is not defined.", 0},
      {"a name in Windows-1252",
       "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<!DOCTYPE datafile SYSTEM \"d.dtd\">\n<datafile>\n" +
           oneGame + "<game name=\"\xE9&caf\xE9\x8C;\"/></datafile>",
       "Line 5, column 14: the entity \"caf\u00E9\u0152\" is not defined."},
      {"a name in Latin-1",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<!DOCTYPE datafile SYSTEM \"d.dtd\">\n<datafile>\n" +
           oneGame + "<game name=\"\xE9&caf\xE9;\"/></datafile>",
       "Line 5, column 14: the entity \"caf\u00E9\" is not defined."},
      {"UTF-16, little-endian",
       Utf16(u"<!DOCTYPE datafile SYSTEM \"d.dtd\">\n<datafile>\n<game name=\"A\"><rom name=\"a.p\"/></game>\n"
             u"<game name=\"\U0001F600&\u00E9t\u00E9;\"/></datafile>",
             true),
       "Line 4, column 14: the entity \"\u00E9t\u00E9\" is not defined."},
      {"UTF-16, big-endian",
       Utf16(u"<!DOCTYPE datafile SYSTEM \"d.dtd\">\n<datafile>\n<game name=\"A\"><rom name=\"a.p\"/></game>\n"
             u"<game name=\"B\"><rom name='&x;'/></game></datafile>",
             false),
       "Line 4, column 27: the entity \"x\" is not defined."},
  };
  TempDir dir;
  const std::string path = dir.File("entity.xml");
  for (const auto& c : cases) {
    for (const std::size_t chunkSize : {kImportChunkSize, std::size_t{5}}) {
      WriteBytes(path, c.file);
      WorkingDatabase db;
      AppendRow(db, {"KEPT.P", "KEPT", "1", "00000002", "", "KEPT"});
      RecordingPrompt prompt;
      const ImportResult result = ImportLogiqxXmlFile(path, db, prompt, chunkSize);
      EXPECT_EQ(result.status, ImportStatus::ReadFailed) << c.name;
      EXPECT_EQ(result.rowsAdded, c.rowsKept) << c.name;
      EXPECT_EQ(db.ItemCount(), 1 + static_cast<int>(c.rowsKept)) << c.name;
      if (c.rowsKept == 1 && db.ItemCount() >= 2) {
        EXPECT_EQ(db.GetField(2, kZxName), "A") << c.name;
      }
      ASSERT_EQ(prompt.told.size(), 1u) << c.name;
      EXPECT_NE(prompt.told[0].text.find("\r\n" + c.cause), std::string::npos) << c.name << ": " << prompt.told[0].text;
    }
  }
}

TEST(ImportLogiqxXmlFile, XmlsOwnEntitiesAndCharacterReferencesReadInEveryEncoding) {
  const std::string name = "a&amp;b&lt;&gt;&quot;&apos;&#65;&#x42;\u00E9";
  const std::string expected = "a&b<>\"'AB\u00E9";
  const std::u16string name16 = u"a&amp;b&lt;&gt;&quot;&apos;&#65;&#x42;\u00E9";
  const std::u16string file16 =
      u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<!DOCTYPE datafile SYSTEM \"d.dtd\">\n<datafile>\n"
      u"<game name=\"" + name16 + u"\"><rom name=\"" + name16 + u"\" size=\"1\"/></game>\n</datafile>\n";
  const struct {
    const char* name;
    std::string file;
  } cases[] = {
      {"UTF-8", "<!DOCTYPE datafile SYSTEM \"d.dtd\">\n<datafile>\n<game name=\"" + name + "\"><rom name=\"" + name +
                    "\" size=\"1\"/></game>\n</datafile>\n"},
      {"Windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<!DOCTYPE datafile SYSTEM \"d.dtd\">\n"
                       "<datafile><game name=\"a&amp;b&lt;&gt;&quot;&apos;&#65;&#x42;\xE9\"><rom name=\"a&amp;b&lt;&gt;"
                       "&quot;&apos;&#65;&#x42;\xE9\" size=\"1\"/></game></datafile>"},
      {"UTF-16, little-endian", Utf16(file16, true)},
      {"UTF-16, big-endian", Utf16(file16, false)},
  };
  TempDir dir;
  const std::string path = dir.File("references.xml");
  for (const auto& c : cases) {
    WriteBytes(path, c.file);
    WorkingDatabase db;
    RecordingPrompt prompt;
    const ImportResult result = ImportDataFile(path, db, prompt);
    EXPECT_EQ(result.status, ImportStatus::Imported) << c.name << ": " << result.error;
    EXPECT_EQ(AllRows(db), (std::vector<Fields6>{{expected, expected, "1", "", "", ""}})) << c.name;
  }
}

TEST(ExportLogiqxXmlAs, AsksBeforeOverwritingAndRefusesProtectedTargets) {
  TempDir dir;
  WorkingDatabase db;
  AppendRow(db, {"FROG.P", "FROG", "16384", "0A1B2C3D", "", ""});
  const std::string target = dir.File("old.xml");
  for (const bool answer : {false, true}) {
    WriteBytes(target, "old");
    RecordingPrompt prompt(answer);
    const SaveOutcome outcome = ExportLogiqxXmlAs(target, DefaultDatCredits(), db, prompt);
    EXPECT_EQ(outcome.status, answer ? SaveStatus::Saved : SaveStatus::ChooseAgain);
    EXPECT_EQ(prompt.confirmed.size(), 1u);
    EXPECT_EQ(ReadBytes(target).starts_with("<?xml"), answer);
  }
  const std::string readOnly = dir.File("readonly.xml");
  WriteBytes(readOnly, "old");
  ::chmod(readOnly.c_str(), 0444);
  RecordingPrompt prompt;
  EXPECT_EQ(ExportLogiqxXmlAs(readOnly, DefaultDatCredits(), db, prompt).status, SaveStatus::ChooseAgain);
  EXPECT_EQ(prompt.told.at(0).title, "File error:");
  EXPECT_EQ(ReadBytes(readOnly), "old");
  // No settings file beside it.
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"old.xml", "readonly.xml"}));
}

}  // namespace
}  // namespace brannoc::testing
