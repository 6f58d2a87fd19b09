#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/collection/tree_walk.h"
#include "core/collection/directory_scan.h"
#include "core/verify/crc_checks.h"

namespace brannoc {
namespace {

// What tests/tools/container_expected.py, a separate decoder written from the formats'
// descriptions, finds in the corpus: every program inside its containers, and every
// group of byte-identical items (a loose file is program 0 of itself).
struct ExpectedProgram {
  std::string container;
  std::uint32_t number;
  std::string name;
  std::uint64_t length;
  std::string crc;
};

using Item = std::pair<std::string, std::uint32_t>;

const std::vector<ExpectedProgram> kPrograms = {
    {"chernandezba_zesarux/agenda.p81", 1, "AGENDA", 15077, "3A95459A"},
    {"chernandezba_zesarux/precios.p81", 1, "PRECIOS", 15479, "F832C647"},
    {"chernandezba_zesarux/preciosalonso.p81", 1, "PRECIOS", 15023, "7DD9DC68"},
    {"chernandezba_zesarux/tension.p81", 1, "TENSION", 1487, "F0A92B41"},
    {"chernandezba_zesarux/topo.p81", 1, "TOPO", 2392, "96FA56B1"},
    {"chernandezba_zesarux-extras/ORQUESTA.P81", 1, "ORQUESTA", 7402, "0AE26BAA"},
    {"chernandezba_zesarux-extras/QS Defenda (Quicksilva 1981, QZX 0037).p81", 1, "DEF", 2517, "91FC58B0"},
    {"chernandezba_zesarux-extras/STOCKS.P81", 1, "CONTROL STOCKS", 6419, "D1166FB4"},
    {"libretro_81-libretro/3Dmonstermaze.tzx", 1, "3DMONSTERMAZE", 484, "62A6E708"},
    {"libretro_81-libretro/3Dmonstermaze.tzx", 2, "3DMONSTERMAZE", 10552, "8F782725"},
    {"libretro_81-libretro/Alien Mind.tzx", 1, "ALMINCOL", 1160, "0E882F0E"},
    {"libretro_81-libretro/Alien Mind.tzx", 2, "ALMIND", 14710, "ACAA0D6F"},
    {"libretro_81-libretro/Hopper.tzx", 1, "HOPPER", 447, "80692B26"},
    {"libretro_81-libretro/Hopper.tzx", 2, "HOPPER", 10833, "965D961A"},
    {"libretro_81-libretro/Mazogs.tzx", 1, "MAZOGSCL", 1120, "98E52A4F"},
    {"libretro_81-libretro/Mazogs.tzx", 2, "MAZOGS", 12831, "DEE0673A"},
    {"libretro_81-libretro/Missile Command.tzx", 1, "MISSICOL", 1202, "0162A16D"},
    {"libretro_81-libretro/Missile Command.tzx", 2, "MISSILEC", 9666, "F21BB673"},
    {"libretro_81-libretro/ZX-Galaxians.tzx", 1, "GALAXCOL", 1152, "757F618D"},
    {"libretro_81-libretro/ZX-Galaxians.tzx", 2, "HR-GALAX", 5381, "4BF60685"},
    {"libretro_81-libretro/ZX81 Kong.tzx", 1, "KONGCOLOUR (PAUL FARROW 2014) V1_00", 1283, "DCC7BC28"},
    {"libretro_81-libretro/ZX81 Kong.tzx", 2, "ZX81 KONG", 12513, "6C8C50CB"},
    {"libretro_81-libretro/ZX81 Pacman.tzx", 1, "PACMANCOLOUR (PAUL FARROW 2014) V1_00", 1205, "9EFDD384"},
    {"libretro_81-libretro/ZX81 Pacman.tzx", 2, "ZX81 PACMAN", 6065, "647CD2E6"},
    {"stroebeljc_EightyOne/Cheetah Sweet Talker Utility - Chatbox.p81", 1, "CHATBOX", 3509, "11254245"},
    {"wilsonpilon_zx81-colecao-programas/Demo.t81", 1, "MENU", 1623, "C45B11DF"},
    {"wilsonpilon_zx81-colecao-programas/Demo.t81", 2, "3DMAZE", 10553, "075910D1"},
    {"wilsonpilon_zx81-colecao-programas/Demo.t81", 3, "BOOSTER", 12615, "E7C90439"},
    {"wilsonpilon_zx81-colecao-programas/Demo.t81", 4, "FORTY", 13870, "74988954"},
    {"wilsonpilon_zx81-colecao-programas/Demo.t81", 5, "QSDEF", 2518, "68B16C26"},
    {"wilsonpilon_zx81-colecao-programas/Demo.t81", 6, "ROCKET", 15355, "846ECA31"},
    {"wilsonpilon_zx81-colecao-programas/Demo.t81", 7, "MANIC", 11448, "AF5F32E3"},
    {"wilsonpilon_zx81-colecao-programas/Demo.t81", 8, "CRUSH", 402, "D449F2F0"},
    {"wilsonpilon_zx81-colecao-programas/Demo.t81", 9, "RCDFILE", 6557, "485C964E"},
    {"wilsonpilon_zx81-colecao-programas/Demo.t81", 10, "RCDATA", 809, "E8986EDD"},
    {"wilsonpilon_zx81-colecao-programas/Demo.t81", 11, "RCSCRNS", 2221, "FBCEE12A"},
    {"wilsonpilon_zx81-colecao-programas/Demo.t81", 12, "RCCODE", 2689, "7134B2D9"},
    {"wilsonpilon_zx81-colecao-programas/Demo.t81", 13, "REVENGE", 404, "D88A476D"},
    {"wilsonpilon_zx81-colecao-programas/Demo.t81", 14, "DRDFILE", 6557, "FE1A76DC"},
    {"wilsonpilon_zx81-colecao-programas/Demo.t81", 15, "DRDATA", 792, "DE6EA9D0"},
    {"wilsonpilon_zx81-colecao-programas/Demo.t81", 16, "DRSCRNS", 671, "A28D084F"},
    {"wilsonpilon_zx81-colecao-programas/Demo.t81", 17, "DRCODE", 3142, "6EA12438"},
    {"wilsonpilon_zx81-colecao-programas/Demo.t81", 18, "ZXTR", 6301, "05C01AF8"},
    {"wilsonpilon_zx81-colecao-programas/Demo.t81", 19, "SCREEN", 8473, "DF462B63"},
    {"wilsonpilon_zx81-colecao-programas/Demo.t81", 20, "PUZZLE", 15000, "93293FB2"},
    {"wilsonpilon_zx81-colecao-programas/Dungeons of Ymir.t81", 1, "YMIR", 9638, "E8D3CEC2"},
    {"wilsonpilon_zx81-colecao-programas/Dungeons of Ymir.t81", 2, "YMIR307", 16009, "CFB45D2A"},
    {"wilsonpilon_zx81-colecao-programas/Dungeons of Ymir.t81", 3, "YMIR308", 16017, "7F49C17F"},
    {"wilsonpilon_zx81-colecao-programas/HR Chess.t81", 1, "HRCHESS", 2743, "06E5C9D8"},
    {"wilsonpilon_zx81-colecao-programas/HR Chess.t81", 2, "CHESS", 8373, "40F2FE0C"},
    {"wilsonpilon_zx81-colecao-programas/Maxdemo.t81", 1, "DEMO", 1074, "0725E0B8"},
    {"wilsonpilon_zx81-colecao-programas/Maxdemo.t81", 2, "MAXDEMO", 6007, "DFCFBA20"},
    {"wilsonpilon_zx81-colecao-programas/Maxdemo.t81", 3, "MAXHRG", 4501, "C2FEB075"},
    {"wilsonpilon_zx81-colecao-programas/Maxdemo.t81", 4, "MAXTXT", 1666, "677C1AC7"},
    {"wilsonpilon_zx81-colecao-programas/Mazogs (Colour).tzx", 1, "MAZOGS", 337, "ABF68AF5"},
    {"wilsonpilon_zx81-colecao-programas/Mazogs (Colour).tzx", 2, "MAZOGS", 12897, "D32E661C"},
    {"wilsonpilon_zx81-colecao-programas/QS Asteroids.t81", 1, "CHARS", 1801, "CA0E76AC"},
    {"wilsonpilon_zx81-colecao-programas/QS Asteroids.t81", 2, "AST", 3419, "478E2C25"},
    {"wilsonpilon_zx81-colecao-programas/QS Scramble.t81", 1, "CHARS", 1957, "30DD02A1"},
    {"wilsonpilon_zx81-colecao-programas/QS Scramble.t81", 2, "SCRAMBLE", 3998, "4F0BF603"},
    {"wilsonpilon_zx81-colecao-programas/Rezurrection.t81", 1, "LOADER", 1107, "84AC5FBF"},
    {"wilsonpilon_zx81-colecao-programas/Rezurrection.t81", 2, "REZURRECTION", 4068, "6FDBC11D"},
    {"wilsonpilon_zx81-colecao-programas/Super9.tzx", 1, "CANYON", 610, "4F61DE33"},
    {"wilsonpilon_zx81-colecao-programas/Super9.tzx", 2, "ASTEROIDS", 587, "84FF2699"},
    {"wilsonpilon_zx81-colecao-programas/Super9.tzx", 3, "ASTROBLASTER", 604, "F4B79795"},
    {"wilsonpilon_zx81-colecao-programas/Super9.tzx", 4, "DEFENDER", 718, "38ECD021"},
    {"wilsonpilon_zx81-colecao-programas/Super9.tzx", 5, "SQUASH", 742, "D43E9467"},
    {"wilsonpilon_zx81-colecao-programas/Super9.tzx", 6, "SCRAMBLE", 615, "CCF727FD"},
    {"wilsonpilon_zx81-colecao-programas/Super9.tzx", 7, "SKETCH", 390, "9953AA4F"},
    {"wilsonpilon_zx81-colecao-programas/Super9.tzx", 8, "COSMIC RAIDER", 636, "24CAC5F7"},
    {"wilsonpilon_zx81-colecao-programas/Super9.tzx", 9, "FOUR THOUGHT", 724, "186348B6"},
};

const std::vector<std::vector<Item>> kIdentical = {
    {{"chernandezba_zesarux-extras/ALMINCOL.P", 0}, {"libretro_81-libretro/Alien Mind.tzx", 1}},
    {{"chernandezba_zesarux-extras/ALMIND.P", 0}, {"libretro_81-libretro/Alien Mind.tzx", 2}},
    {{"chernandezba_zesarux-extras/BOOSTER.P", 0}, {"wilsonpilon_zx81-colecao-programas/Demo.t81", 3}},
    {{"chernandezba_zesarux-extras/CRUSH.P", 0}, {"wilsonpilon_zx81-colecao-programas/Demo.t81", 8}},
    {{"chernandezba_zesarux-extras/DRCODE.P", 0}, {"wilsonpilon_zx81-colecao-programas/Demo.t81", 17}},
    {{"chernandezba_zesarux-extras/DRDATA.P", 0}, {"wilsonpilon_zx81-colecao-programas/Demo.t81", 15}},
    {{"chernandezba_zesarux-extras/DRDFILE.P", 0}, {"wilsonpilon_zx81-colecao-programas/Demo.t81", 14}},
    {{"chernandezba_zesarux-extras/DRSCRNS.P", 0}, {"wilsonpilon_zx81-colecao-programas/Demo.t81", 16}},
    {{"chernandezba_zesarux-extras/FORTY.P", 0}, {"wilsonpilon_zx81-colecao-programas/Demo.t81", 4}},
    {{"chernandezba_zesarux-extras/GalaxCol.P", 0}, {"libretro_81-libretro/ZX-Galaxians.tzx", 1}},
    {{"chernandezba_zesarux-extras/MANIC.P", 0}, {"wilsonpilon_zx81-colecao-programas/Demo.t81", 7}},
    {{"chernandezba_zesarux-extras/MISSICOL.P", 0}, {"libretro_81-libretro/Missile Command.tzx", 1}},
    {{"chernandezba_zesarux-extras/MISSILEC.P", 0}, {"libretro_81-libretro/Missile Command.tzx", 2}},
    {{"chernandezba_zesarux-extras/MazogsColour.P", 0}, {"libretro_81-libretro/Mazogs.tzx", 1}},
    {{"chernandezba_zesarux-extras/RCCODE.P", 0}, {"wilsonpilon_zx81-colecao-programas/Demo.t81", 12}},
    {{"chernandezba_zesarux-extras/RCDATA.P", 0}, {"wilsonpilon_zx81-colecao-programas/Demo.t81", 10}},
    {{"chernandezba_zesarux-extras/RCDFILE.P", 0}, {"wilsonpilon_zx81-colecao-programas/Demo.t81", 9}},
    {{"chernandezba_zesarux-extras/RCSCRNS.P", 0}, {"wilsonpilon_zx81-colecao-programas/Demo.t81", 11}},
    {{"chernandezba_zesarux-extras/REVENGE.P", 0}, {"wilsonpilon_zx81-colecao-programas/Demo.t81", 13}},
    {{"chernandezba_zesarux-extras/ROCKET.P", 0}, {"wilsonpilon_zx81-colecao-programas/Demo.t81", 6}},
    {{"chernandezba_zesarux-extras/rezurrection.p", 0}, {"wilsonpilon_zx81-colecao-programas/Rezurrection.t81", 2}},
};

// The corpus scanned with subfolders and a look inside containers, as brannoc-cli
// --recursive --inside --scan does, then the identical-file check.
TEST(Corpus, InnerProgramsAndTheIdenticalFilesTheyMake) {
  const std::filesystem::path corpus(BRANNOC_CORPUS_DIR);
  if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  const std::string root = corpus.string();
  ScanOptions options;
  options.recursive = true;
  options.lookInside = true;
  ScanListing listing;
  std::string error;
  ASSERT_TRUE(ListScanFiles(root, options, listing, error)) << error;
  WorkingDatabase db;
  const auto warnings = Scan_Rom_Path(db, listing.files, false, options);
  EXPECT_TRUE(warnings.empty()) << warnings.front().Where() << ": " << warnings.front().message;

  // Each row by what it is: its file relative to the corpus, and its program number.
  std::map<Item, int> positions;
  for (int position = 1; position <= db.ItemCount(); ++position) {
    const RowOrigin& origin = db.Item(position).origin;
    const std::string place = origin.Place();
    const std::uint32_t number = place.empty() ? 0 : static_cast<std::uint32_t>(std::stoul(place.substr(8)));
    ASSERT_TRUE(place.empty() || place.rfind("program ", 0) == 0) << place;
    const Item item{std::filesystem::relative(origin.Path(), root).string(), number};
    ASSERT_TRUE(positions.emplace(item, position).second) << item.first << " " << item.second;
  }
  std::size_t innerRows = 0;
  for (const auto& [item, position] : positions) innerRows += item.second != 0 ? 1 : 0;
  EXPECT_EQ(innerRows, kPrograms.size()) << "no program more, none less than the independent decoder finds";

  std::map<std::string, int> nameCount;  // a name that comes again in its container is numbered
  for (const ExpectedProgram& expected : kPrograms) {
    const auto found = positions.find({expected.container, expected.number});
    ASSERT_NE(found, positions.end()) << expected.container << " program " << expected.number;
    const DatabaseItem& row = db.Item(found->second);
    const std::string containerName = std::filesystem::path(expected.container).filename().string();
    const int count = ++nameCount[expected.container + "/" + expected.name];
    const std::string name = count == 1 ? expected.name : expected.name + " #" + std::to_string(count);
    EXPECT_EQ(row.fields[kDosName], containerName + " (" + name + ").p");
    EXPECT_EQ(row.fields[kLength], std::to_string(expected.length)) << row.fields[kDosName];
    EXPECT_EQ(row.fields[kCrc32Files], expected.crc) << row.fields[kDosName];
  }

  ReportList report1A;
  Chk_CRC32_Files(db, report1A);
  std::set<int> expectedDuplicates;
  for (const std::vector<Item>& group : kIdentical) {
    for (const Item& item : group) {
      const auto found = positions.find(item);
      ASSERT_NE(found, positions.end()) << item.first << " " << item.second;
      expectedDuplicates.insert(found->second);
    }
  }
  std::set<int> duplicates;
  for (int position = 1; position <= db.ItemCount(); ++position) {
    if (db.SmallIcon(position) == kIconDup) duplicates.insert(position);
  }
  EXPECT_EQ(duplicates, expectedDuplicates) << "the check reports exactly the identical items";
  EXPECT_EQ(expectedDuplicates.size(), 2 * kIdentical.size()) << "every group is a loose file and a program";
}

}  // namespace
}  // namespace brannoc
