#include "core/collection/directory_scan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/database/open_counter.h"
#include "core/zx81/crc32.h"
#include "core/zx81/reference_crc.h"
#include "core/zx81/test_files.h"
#include "core/zx81/zx81_analysis.h"
#include "core/zx81/zx81_image_builder.h"

namespace brannoc {
namespace {

using namespace testing;  // NOLINT: the test helpers' small vocabulary
using Row = std::array<std::string, kColumnCount>;

std::vector<Row> Rows(const WorkingDatabase& db) {
  std::vector<Row> rows;
  for (const DatabaseItem& item : db.Items()) rows.push_back(item.fields);
  return rows;
}

// A program that saves itself as HELLO.
std::vector<std::uint8_t> HelloImage() {
  PImage p;
  p.lines = {{10, SaveStatement("HELLO")}, {20, {kZxRun}}};
  return p.Build();
}

std::string BasicCrcOf(const std::vector<std::uint8_t>& image) {
  const std::size_t display = PeekWord(image, 3) - kImageBase;
  return ReferenceCrcText(std::span(image).subspan(122, display - 121));
}

TEST(Scan_Rom_Path, OneRowPerListedFile) {
  const TempDir dir;
  const std::vector<std::uint8_t> hello = HelloImage();
  const std::vector<std::uint8_t> big = CountingBytes(100000);
  WriteFile(dir / "hello.p", hello);
  WriteFile(dir / "empty.p", std::vector<std::uint8_t>{});
  WriteFile(dir / "big.p", big);
  WriteFile(dir / "GAME", CountingBytes(1500));

  WorkingDatabase db;
  const auto warnings = Scan_Rom_Path(db, dir.Path(), {"hello.p", "empty.p", "big.p", "GAME"}, false);
  EXPECT_TRUE(warnings.empty());
  const std::string helloLength = std::to_string(hello.size());
  EXPECT_EQ(Rows(db), (std::vector<Row>{
                          {"hello.p", "HELLO", helloLength, ReferenceCrcText(hello), BasicCrcOf(hello), "HELLO (1Kb)"},
                          {"empty.p", "", "0", "00000000", "", " (1Kb)"},
                          {"big.p", "", "100000", ReferenceCrcText(big), "", " "},
                          {"GAME", "", "1500", ReferenceCrcText(CountingBytes(1500)), "", " (TS1000 or 16Kb)"},
                      }));
  EXPECT_EQ(ItemCountText(db.ItemCount()), "4 Items. ");
}

TEST(Scan_Rom_Path, ClearsUnlessAdding) {
  const TempDir dir;
  WriteFile(dir / "a.p", HelloImage());
  WorkingDatabase db;
  db.AppendItem("earlier.p");

  Scan_Rom_Path(db, dir.Path(), {"a.p"}, true);
  ASSERT_EQ(db.ItemCount(), 2);
  EXPECT_EQ(db.GetField(1, kDosName), "earlier.p");
  EXPECT_EQ(db.GetField(2, kDosName), "a.p");

  Scan_Rom_Path(db, dir.Path(), {"a.p"}, true);
  ASSERT_EQ(db.ItemCount(), 3);
  EXPECT_EQ(db.Item(2).fields, db.Item(3).fields) << "scanning twice while adding gives identical rows";

  Scan_Rom_Path(db, dir.Path(), {}, true);
  EXPECT_EQ(db.ItemCount(), 3) << "nothing listed while adding leaves the rows";

  Scan_Rom_Path(db, dir.Path(), {"a.p"}, false);
  ASSERT_EQ(db.ItemCount(), 1);
  EXPECT_EQ(db.GetField(1, kDosName), "a.p");

  Scan_Rom_Path(db, dir.Path(), {}, false);
  EXPECT_EQ(db.ItemCount(), 0);
  EXPECT_EQ(ItemCountText(db.ItemCount()), "0 Items. ");
}

TEST(Scan_Rom_Path, ProgressThatAsksToStopKeepsTheWholeRowsMadeSoFar) {
  const TempDir dir;
  const std::vector<std::string> names = {"a.p", "b.p", "c.p", "d.p"};
  for (const std::string& name : names) WriteFile(dir / name, HelloImage());
  for (std::size_t stopAfter = 1; stopAfter <= names.size(); ++stopAfter) {
    WorkingDatabase db;
    db.AppendItem("earlier.p");
    std::vector<std::size_t> told;
    Scan_Rom_Path(db, dir.Path(), names, true, [&](std::size_t done, std::size_t total) {
      EXPECT_EQ(total, names.size());
      told.push_back(done);
      return done < stopAfter;
    });
    ASSERT_EQ(db.ItemCount(), static_cast<int>(stopAfter) + 1) << stopAfter;
    EXPECT_EQ(told.size(), stopAfter);
    WorkingDatabase whole;
    Scan_Rom_Path(whole, dir.Path(), names, false);
    for (int position = 2; position <= db.ItemCount(); ++position) {
      EXPECT_EQ(db.Item(position).fields, whole.Item(position - 1).fields) << stopAfter << " row " << position;
    }
  }
}

TEST(Scan_Rom_Path, UnreadableAndVanishedFilesKeepTheirRow) {
  const TempDir dir;
  WriteFile(dir / "good.p", HelloImage());
  const bool haveUnreadable = MakeUnreadableFile(dir / "locked.p");
  WorkingDatabase db;
  std::vector<std::string> names = {"gone.p", "good.p"};
  if (haveUnreadable) names.push_back("locked.p");
  const auto warnings = Scan_Rom_Path(db, dir.Path(), names, false);

  ASSERT_EQ(db.ItemCount(), static_cast<int>(names.size()));
  EXPECT_EQ(db.Item(1).fields, (Row{"gone.p", "", "", "", "", ""}));
  EXPECT_EQ(db.GetField(2, kZxName), "HELLO");
  ASSERT_EQ(warnings.size(), names.size() - 1);
  EXPECT_EQ(warnings[0].Where(), dir / "gone.p");
  EXPECT_EQ(warnings[0].message, std::strerror(ENOENT));
  if (!haveUnreadable) GTEST_SKIP() << "no unreadable file can be made here";
  struct stat st {};
  ASSERT_EQ(::stat((dir / "locked.p").c_str(), &st), 0);
  const std::string length = std::to_string(st.st_size);
  // The length still comes from the file system; what needs the content stays empty.
  const std::string comment = std::string(" ").append(SizeClassText(st.st_size));
  EXPECT_EQ(db.Item(3).fields, (Row{"locked.p", "", length, "", "", comment}));
  EXPECT_EQ(warnings[1].Where(), dir / "locked.p");
  EXPECT_EQ(warnings[1].message, std::strerror(EACCES));
}

TEST(Scan_Rom_Path, NamesThatAreNotUtf8) {
  const TempDir dir;
  const std::string name = "caf\xe9\xff.p";
  PImage p;
  p.lines = {{10, {kZxRun}}};
  const std::vector<std::uint8_t> image = p.Build();
  WriteFile(dir / name, image);
  WorkingDatabase db;
  EXPECT_TRUE(Scan_Rom_Path(db, dir.Path(), {name}, false).empty());
  ASSERT_EQ(db.ItemCount(), 1);
  EXPECT_EQ(db.GetField(1, kDosName), name);
  EXPECT_EQ(db.GetField(1, kZxName), "CAF\xe9\xff");
  EXPECT_EQ(db.GetField(1, kCrc32Files), ReferenceCrcText(image));
}

// The length and the CRC-32 come from one open file: a file replaced between two opens
// would give a length and a CRC-32 of different contents.
TEST(Scan_Rom_Path, OpensEachFileOnce) {
  const TempDir dir;
  WriteFile(dir / "big.p", CountingBytes(100000));
  WriteFile(dir / "hello.p", HelloImage());
  WorkingDatabase db;
  const std::vector<std::string> names = {"big.p", "hello.p"};
  const auto opens = OpensDuring(dir.Path(), names, [&] { Scan_Rom_Path(db, dir.Path(), names, false); });
  EXPECT_EQ(opens, (std::map<std::string, int>{{"big.p", 1}, {"hello.p", 1}}));
  ASSERT_EQ(db.ItemCount(), 2);
  EXPECT_EQ(db.GetField(1, kCrc32Files), ReferenceCrcText(CountingBytes(100000)));
  EXPECT_EQ(db.GetField(1, kLength), "100000");
}

// One read per file gives what the analysis and the file CRC-32 give by two reads of the path.
TEST(FillRowFromFile, SameAsTheAnalysisOfThePath) {
  const TempDir dir;
  PImage plain;
  plain.lines = {{10, {kZxRun}}};
  WriteFile(dir / "hello.p", HelloImage());
  WriteFile(dir / "Lander.P", plain.Build());
  WriteFile(dir / " spaced.p", plain.Build());
  ASSERT_EQ(::symlink("Lander.P", (dir / "alias.p").c_str()), 0);
  std::vector<std::uint8_t> largest = plain.Build();
  largest.resize(65536);
  WriteFile(dir / "largest.p", largest);
  for (const std::string name : {"hello.p", "Lander.P", " spaced.p", "alias.p", "largest.p"}) {
    WorkingDatabase db;
    const int position = db.AppendItem(name);
    std::string error;
    ASSERT_TRUE(FillRowFromFile(db, position, dir / name, error)) << name << ": " << error;
    const ZX81Analysis analysis = GetZX81Name(dir / name);
    EXPECT_EQ(db.GetField(position, kZxName), analysis.name) << name;
    EXPECT_EQ(db.GetField(position, kCrc32Basic), analysis.basicCrc.value_or("")) << name;
    EXPECT_EQ(db.GetField(position, kCrc32Files), CrcText(FileCrc32(dir / name))) << name;
    EXPECT_TRUE(analysis.basicCrc) << name;
  }
}

// Real files, with their rows worked out by tests/tools/zx81_expected.py, a separate
// implementation of the analysis on zlib's crc32.
struct CorpusRow {
  std::string file, zxName, length, crcFile, crcBasic, comment;
};

const std::vector<CorpusRow>& CorpusRows() {
  static const std::vector<CorpusRow> rows = {
    {"chernandezba_zesarux-extras/test_autoconfig.p", "", "0", "00000000", "", " (1Kb)"},  // not read
    {"wilsonpilon_zx81-colecao-programas/Demo.t81", "", "122964", "43ED0527", "", " "},  // not read
    {"chernandezba_zesarux-extras/HERO.81", "", "15872", "F840A9D5", "", " (16Kb)"},  // no BASIC segment
    {"chernandezba_zesarux-extras/MAGIC-ZX.81", "", "2653", "702D81A0", "", " (16Kb)"},  // no BASIC segment
    {"chernandezba_zesarux-extras/nucinv16.p", "", "8827", "23BB6AEC", "", " (16Kb)"},  // no BASIC segment
    {"AdrianPilko_ZX81-1K-Experiments/1K_Tetris.p", "", "722", "E25C7977", "", " (1Kb)"},  // no BASIC segment
    {"chernandezba_zesarux-extras/Asteroids (Quicksilva).p", "ASTROID", "3457", "1C45B63C", "8404857A", "ASTROID (16Kb)"},  // first signature
    {"chernandezba_zesarux-extras/jbracing.p", "JBRACING", "9580", "15EB9377", "9EBA01C9", "JBRACING (16Kb)"},  // printer buffer empty, file-derived
    {"chernandezba_zesarux-extras/tforth10.p", "TFORTH10", "4827", "EEF5BCA3", "584E1ACC", "TFORTH10 (16Kb)"},  // printer buffer empty, file-derived
    {"chernandezba_zesarux-extras/SOKOBAN.P", "SOKOBAN", "15079", "4E1976EC", "584E1ACC", "SOKOBAN (16Kb)"},  // printer buffer empty, file-derived
    {"chernandezba_zesarux-extras/HANOI.P", "HANOI", "5796", "11F305AB", "584E1ACC", "HANOI (16Kb)"},  // printer buffer empty, file-derived
    {"pauloscustodio_zx81-decompile/fast.p", "FAST", "982", "6C4DA660", "9F54CE64", "FAST (1Kb)"},  // second signature
    {"pauloscustodio_zx81-decompile/slow.p", "FAST", "982", "1A163E61", "9F54CE64", "FAST (1Kb)"},  // second signature
    {"chernandezba_zesarux-extras/1987.P", "1987", "14760", "22D5A88F", "A41D012E", "1987 (16Kb)"},  // second signature
    {"chernandezba_zesarux-extras/MAZOGS.P", "MAZOGS", "12898", "CCD03383", "87FDAF27", "MAZOGS (16Kb)"},  // first signature
    {"chernandezba_zesarux-extras/JUL-FFP.P", "ESENT STATUS TO TAPE.   USEFUL IF YOU NEED TO USE YOUR  MACHINE FOR OTHER THINGS, AS    THESE RUNS CAN TAKE AWHIL", "14209", "C556B084", "0E71D657", "ESENT STATUS TO TAPE.   USEFUL IF YOU NEED TO USE YOUR  MACHINE FOR OTHER THINGS, AS    THESE RUNS CAN TAKE AWHIL (16Kb)"},  // first signature
    {"stroebeljc_EightyOne/Cheetah Sweet Talker Instructions Example (Sit).p", "", "363", "E883D5EA", "4BAFCBFB", " (1Kb)"},  // NXTLIN beyond the image
    {"chernandezba_zesarux-extras/Minopoly.z81", "MINOPOLY", "37724", "61B28B02", "3B61DB0E", "MINOPOLY (64Kb)"},  // printer buffer empty, file-derived
    {"chernandezba_zesarux-extras/Breakout (Macronics 1980).o", "", "842", "E2843C13", "", " (1Kb)"},  // no BASIC segment
    {"SegHaxx_sz81/hs4.p", "HS4", "1388", "215DB768", "0E56FE5C", "HS4 (TS1000 or 16Kb)"},  // second signature
    {"ikjordan_picozx81/1K/simple.p", "SIMPLE", "201", "EA880669", "DFE1F2FC", "SIMPLE (1Kb)"},  // second signature
  };
  return rows;
}

TEST(Corpus, RealFilesGiveTheIndependentlyComputedRows) {
  const std::filesystem::path corpus(BRANNOC_CORPUS_DIR);
  if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  std::map<std::string, int> basicCrcUse;
  for (const CorpusRow& expected : CorpusRows()) {
    const std::string path = (corpus / expected.file).string();
    ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path;
    WorkingDatabase db;
    const int position = db.AppendItem(std::filesystem::path(path).filename().string());
    std::string error;
    EXPECT_TRUE(FillRowFromFile(db, position, path, error)) << expected.file << ": " << error;
    EXPECT_EQ(db.GetField(position, kZxName), expected.zxName) << expected.file;
    EXPECT_EQ(db.GetField(position, kLength), expected.length) << expected.file;
    EXPECT_EQ(db.GetField(position, kCrc32Files), expected.crcFile) << expected.file;
    EXPECT_EQ(db.GetField(position, kCrc32Basic), expected.crcBasic) << expected.file;
    EXPECT_EQ(db.GetField(position, kComments), expected.comment) << expected.file;
    if (!expected.crcBasic.empty()) ++basicCrcUse[expected.crcBasic];
  }
  EXPECT_EQ(basicCrcUse["584E1ACC"], 3) << "the tForth images share one loader";
  EXPECT_EQ(basicCrcUse["9F54CE64"], 2) << "fast.p and slow.p share one program";
}

}  // namespace
}  // namespace brannoc
