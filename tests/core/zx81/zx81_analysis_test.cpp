#include "core/zx81/zx81_analysis.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "core/zx81/reference_crc.h"
#include "core/zx81/test_files.h"
#include "core/zx81/zx81_image_builder.h"

namespace brannoc {
namespace {

using namespace testing;  // NOLINT: the image builder's small vocabulary

TEST(ZX81CharToText, EveryCode) {
  const std::string printable = "\"#$:?()><=+-*/;,.0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (int code = 0; code < 256; ++code) {
    const int low = code & 0x3F;
    std::string expected;
    if (code & 0x40) expected = "_";
    else if (low == 0) expected = " ";
    else if (low <= 10) expected = "_";
    else expected = printable.substr(static_cast<std::size_t>(low - 11), 1);
    EXPECT_EQ(ZX81CharToText(static_cast<std::uint8_t>(code)), expected) << "code " << code;
  }
}

TEST(ZX81CharToText, NamedCodes) {
  const struct {
    std::uint8_t code;
    std::string_view text;
  } cases[] = {{0x1C, "0"}, {0x9C, "0"}, {0x0C, "#"}, {0x0B, "\""}, {0x8B, "\""}, {0x0E, ":"}, {0x1B, "."},
               {0x26, "A"}, {0x3F, "Z"}, {0x80, " "}, {0x05, "_"}, {0x40, "_"}, {0x76, "_"}, {0xF8, "_"}};
  for (const auto& c : cases) EXPECT_EQ(ZX81CharToText(c.code), c.text) << int{c.code};
}

TEST(PeekWord, LowByteFirstAndZeroAtTheEnd) {
  const std::vector<std::uint8_t> image = {0x34, 0x12, 0xCD, 0xAB, 0x77};
  const struct {
    std::int64_t offset;
    std::uint16_t word;
  } cases[] = {{0, 0x1234}, {1, 0xCD12}, {3, 0x77AB}, {4, 0}, {5, 0}, {-1, 0}};
  for (const auto& c : cases) EXPECT_EQ(PeekWord(image, c.offset), c.word) << c.offset;
  EXPECT_EQ(PeekWord({}, 0), 0);
}

TEST(FileDerivedName, UpperCaseUpToTheFirstDot) {
  const struct {
    std::string_view file, name;
  } cases[] = {{"game.p", "GAME"}, {"ab.cd.p", "AB"}, {"README", "README"}, {"Lander.P", "LANDER"},
               {".p", ""}, {"caf\xc3\xa9.p", "CAF\xc3\xa9"}};
  for (const auto& c : cases) EXPECT_EQ(FileDerivedName(c.file), c.name) << c.file;
}

std::string BasicCrcOf(const std::vector<std::uint8_t>& image, std::size_t displayOffset) {
  return ReferenceCrcText(std::span(image).subspan(122, displayOffset - 121));
}

// A program whose name search finds nothing in the program itself.
PImage PlainProgram() {
  PImage p;
  p.lines = {{10, Concat({{0xF5}, Zx("\"HI\"")})}, {20, {kZxRun}}};  // PRINT "HI": RUN
  return p;
}

TEST(AnalyseZX81Image, BasicSegmentRunsFromOffset122ToTheDisplayFile) {
  const PImage program = PlainProgram();
  const std::vector<std::uint8_t> image = program.Build();
  const ZX81Analysis result = AnalyseZX81Image(image, "x.p");
  ASSERT_TRUE(result.basicCrc);
  EXPECT_EQ(*result.basicCrc, BasicCrcOf(image, program.DisplayOffset()));

  // The first six bytes of the program do not count; the first byte of the display does.
  std::vector<std::uint8_t> changedHead = image;
  for (std::size_t k = 116; k < 122; ++k) changedHead[k] ^= 0x5A;
  EXPECT_EQ(AnalyseZX81Image(changedHead, "x.p").basicCrc, result.basicCrc);
  std::vector<std::uint8_t> changedDisplay = image;
  changedDisplay[program.DisplayOffset()] ^= 0x01;
  EXPECT_NE(AnalyseZX81Image(changedDisplay, "x.p").basicCrc, result.basicCrc);
  std::vector<std::uint8_t> changedAfter = image;
  changedAfter[program.DisplayOffset() + 1] ^= 0x01;
  EXPECT_EQ(AnalyseZX81Image(changedAfter, "x.p").basicCrc, result.basicCrc);
}

TEST(AnalyseZX81Image, DisplayFileOutsideTheImageGivesNothing) {
  const std::vector<std::uint8_t> image = PlainProgram().Build();
  const auto length = image.size();
  const struct {
    std::int64_t displayOffset;
    bool hasCrc;
  } cases[] = {{-3, false}, {0, false}, {121, false}, {122, true}, {static_cast<std::int64_t>(length) - 1, true},
               {static_cast<std::int64_t>(length), false}, {0xFFFF - kImageBase, false}};
  for (const auto& c : cases) {
    std::vector<std::uint8_t> changed = image;
    PImage::PutWord(changed, 3, static_cast<std::uint16_t>(kImageBase + c.displayOffset));
    const ZX81Analysis result = AnalyseZX81Image(changed, "Lander.P");
    EXPECT_EQ(result.basicCrc.has_value(), c.hasCrc) << c.displayOffset;
    if (c.hasCrc) {
      EXPECT_EQ(*result.basicCrc, BasicCrcOf(changed, static_cast<std::size_t>(c.displayOffset)));
      EXPECT_EQ(result.name, "LANDER") << c.displayOffset;
    } else {
      EXPECT_EQ(result.name, "") << c.displayOffset;
    }
  }
}

TEST(AnalyseZX81Image, LengthsThatAreNotAnalysed) {
  EXPECT_EQ(AnalyseZX81Image({}, "x.p"), ZX81Analysis{});
  const std::vector<std::uint8_t> four = {0x00, 0x00, 0x00, 0x83};
  EXPECT_EQ(AnalyseZX81Image(four, "x.p"), ZX81Analysis{});

  std::vector<std::uint8_t> image = PlainProgram().Build();
  image.resize(65536, 0x00);
  EXPECT_TRUE(AnalyseZX81Image(image, "x.p").basicCrc) << "65536 bytes are analysed";
  image.push_back(0x00);
  EXPECT_EQ(AnalyseZX81Image(image, "x.p"), ZX81Analysis{}) << "65537 bytes are not";
}

// The name search, case by case. Every image gets a BASIC CRC-32; only the name differs.
struct NameCase {
  std::string what;
  PImage program;
  std::string expected;
  std::string fileName = "Lander.P";
};

std::vector<NameCase> NameCases() {
  const std::string name24 = "ABCDEFGHIJKLMNOPQRSTUVWX";
  const std::string name25 = name24 + "Y";
  std::vector<NameCase> cases;
  auto add = [&cases](std::string what, PImage program, std::string expected) {
    cases.push_back({std::move(what), std::move(program), std::move(expected)});
  };
  // A program with SAVE "name" as its first line (at offset 116, statement at 120).
  auto saveFirst = [](const std::vector<std::uint8_t>& statement, std::optional<std::size_t> textEnd) {
    PImage p;
    p.lines = {{10, statement}, {20, {kZxRun}}};
    // NXTLIN + 3 is the last offset of the text that the line at NXTLIN gives.
    if (textEnd) p.nxtlin = PImage::Address(*textEnd - 3);
    return p;
  };

  {
    PImage p;
    p.lines = {{10, SaveStatement("HELLO")}, {20, {kZxRun}}};
    p.nxtlinLine = 1;
    add("SAVE line found by the second signature while NXTLIN is at RUN", p, "HELLO");
    p.nxtlinLine.reset();
    add("second signature, NXTLIN unset", p, "HELLO");
  }
  add("second signature takes 24 characters", saveFirst(SaveStatement(name24), {}), name24);
  {
    PImage p = saveFirst(SaveStatement(name25), {});
    add("second signature refuses 25 characters: file-derived name", p, "LANDER");
    p.printerText = "  MY GAME ";
    add("second signature refuses 25 characters: printer buffer", p, "MY GAME");
  }
  add("second signature refuses a graphic",
      saveFirst(Concat({{kZxSave, kZxQuote}, Zx("AB"), {kZxGraphic, kZxQuote}}), {}), "LANDER");
  add("second signature refuses a keyword", saveFirst(Concat({{kZxSave, kZxQuote}, Zx("AB"), {0xF5, kZxQuote}}), {}),
      "LANDER");
  add("second signature refuses an empty name", saveFirst(SaveStatement(""), {}), "LANDER");
  {
    PImage p;
    p.lines = {{10, SaveStatement("")}, {20, SaveStatement("GOOD")}};
    add("only the first SAVE found counts", p, "LANDER");
  }
  {
    PImage p;
    p.lines = {{10, {kZxRun}}, {20, Concat({{kZxSave, kZxQuote}, Zx("ABC")})}};
    add("second signature without a closing quote runs into the display", p, "LANDER");
  }

  {
    PImage p;
    p.lines = {{10, Concat({{kZxRem}, Zx("SAVE PXNAME\"")})}};
    add("first signature: the text after it without its last character", p, "NAM");
    p.lines.insert(p.lines.begin(), {5, SaveStatement("HELLO")});
    add("first signature before the second", p, "NAM");
    p.lines = {{10, Concat({{kZxRem}, Zx("SAVE PXAB")})}};
    add("first signature without a quote: to the end of the image, no limit", p, "AB" + std::string(26, '_'));
    p.lines = {{10, Concat({{kZxRem}, Zx("SAVEPXNAME\"")})}};
    add("first signature needs the P five bytes after the S", p, "LANDER");
    p.lines = {{10, Concat({{kZxRem}, Zx("SAVEPXSAVSAVE PXNAME\"")})}};
    add("first signature: the search goes on past an SAV without its P", p, "NAM");
  }
  {
    PImage p = PlainProgram();
    p.printerText = "SAVE PXNAME";
    add("no signature below offset 115", p, "SAVE PXNAME");
  }

  add("line at NXTLIN: SAVE, 25 characters", saveFirst(SaveStatement(name25), 122 + 25 - 1), name25);
  {
    PImage p = saveFirst(SaveStatement(name25 + "Z"), 122 + 26 - 1);
    p.printerText = "MY GAME";
    add("line at NXTLIN: 26 characters are refused", p, "MY GAME");
  }
  add("line at NXTLIN: the text runs to NXTLIN + 3, quote or not", saveFirst(SaveStatement("HELLO"), 127), "HELLO\"");
  add("line at NXTLIN: text ending before it starts goes on with the signatures",
      saveFirst(SaveStatement("HELLO"), 121), "HELLO");
  add("line at NXTLIN: 0x62, after the first P", saveFirst(SaveStatement("ABPCDEF", kZxSaveAlternative), 128),
      "DE");
  add("line at NXTLIN: 0x62 without a P", saveFirst(SaveStatement("HELLO", kZxSaveAlternative), 126), "ELL");
  add("line at NXTLIN: 0x62 with P last", saveFirst(SaveStatement("ABCP", kZxSaveAlternative), 125), "");
  {
    PImage p = saveFirst(Concat({{kZxSave}, Zx("A$")}), 123);
    p.printerText = "MY GAME";
    add("line at NXTLIN: SAVE without a quote gives the file-derived name at once", p, "LANDER");
  }
  {
    PImage p;
    p.lines = {{10, {kZxRun}}, {20, SaveStatement("HELLO")}};  // line 20 at 122, its text at 128
    p.nxtlin = PImage::Address(132 - 3);
    add("line at NXTLIN: the search back stops at a NEWLINE", p, "HELLO");
  }

  {
    PImage p = PlainProgram();
    p.nxtlinLine = 1;
    add("nothing found, printer buffer of spaces", p, "LANDER");
    p.printerText = "MY GAME";
    add("nothing found, printer buffer text", p, "MY GAME");
    p.printerText = "MY  GAME  ";
    add("printer buffer keeps inner spaces", p, "MY  GAME");
    p.printerText = "MY GAME\"";
    add("printer buffer takes any ZX81 text without graphics", p, "MY GAME\"");
    p.printerText = "MY GAME";
    p.nxtlin = static_cast<std::uint16_t>(0xFFFF);
    p.nxtlinLine.reset();
    add("NXTLIN beyond the image", p, "");
  }
  return cases;
}

TEST(AnalyseZX81Image, NameSearch) {
  for (const NameCase& c : NameCases()) {
    const std::vector<std::uint8_t> image = c.program.Build();
    const ZX81Analysis result = AnalyseZX81Image(image, c.fileName);
    EXPECT_EQ(result.name, c.expected) << c.what;
    ASSERT_TRUE(result.basicCrc) << c.what;
    EXPECT_EQ(*result.basicCrc, BasicCrcOf(image, c.program.DisplayOffset())) << c.what;
  }
}

// The signatures are looked for up to 13 and 7 bytes before the end of the image.
TEST(AnalyseZX81Image, SignaturesNearTheEndOfTheImage) {
  const std::vector<std::uint8_t> first = Zx("SAVE PXNAME\"");                    // 12 bytes
  const std::vector<std::uint8_t> second = Concat({{0x00, kZxSave}, Zx("\"AB\"")});  // 6 bytes
  const struct {
    std::string what;
    std::vector<std::uint8_t> tail;
    std::string name;
  } cases[] = {
      {"first signature 12 bytes before the end", first, "LANDER"},
      {"first signature 13 bytes before the end", Concat({first, {0x00}}), "NAM"},
      {"second signature 6 bytes before the end", second, "LANDER"},
      {"second signature 7 bytes before the end", Concat({second, {0x00}}), "AB"},
  };
  // Filler before the tail puts the signature at every place within a block of the search.
  for (const auto& c : cases) {
    for (std::size_t filler = 0; filler < 40; ++filler) {
      const PImage p = PlainProgram();
      const std::vector<std::uint8_t> image = Concat({p.Build(), std::vector<std::uint8_t>(filler, 0x01), c.tail});
      EXPECT_EQ(AnalyseZX81Image(image, "Lander.P").name, c.name) << c.what << ", " << filler << " bytes of filler";
    }
  }
}

TEST(AnalyseZX81Image, PrinterBufferWithGraphicGivesFileDerivedName) {
  PImage p = PlainProgram();
  p.printerText = "MY GAME";
  std::vector<std::uint8_t> image = p.Build();
  image[60] = kZxGraphic;
  EXPECT_EQ(AnalyseZX81Image(image, "ab.cd.p").name, "AB");
}

TEST(AnalyseZX81Image, NxtlinAtTheEndOfTheImage) {
  // The image ends inside the line SAVE "HELLO": its last byte is the O at offset 126.
  PImage p;
  p.lines = {{10, SaveStatement("HELLO")}};
  std::vector<std::uint8_t> image = p.Build();
  image.resize(127);
  PImage::PutWord(image, 3, PImage::Address(122));
  const std::string crc = BasicCrcOf(image, 122);

  const struct {
    std::size_t nxtlinOffset;
    std::string name;
  } cases[] = {
      {123, "HELLO"},  // the text ends on the last byte
      {124, ""},       // the text would end beyond the image: empty name, CRC kept
      {125, ""},       // NXTLIN + 2 is the last byte: the same
      {126, ""},       // NXTLIN + 2 lies beyond the image
  };
  for (const auto& c : cases) {
    PImage::PutWord(image, 32, PImage::Address(c.nxtlinOffset));
    const ZX81Analysis result = AnalyseZX81Image(image, "Lander.P");
    EXPECT_EQ(result.name, c.name) << c.nxtlinOffset;
    EXPECT_EQ(result.basicCrc, crc) << c.nxtlinOffset;
  }

  // A NEWLINE close to the end: the statement byte would lie beyond the image.
  image[125] = kZxNewline;
  PImage::PutWord(image, 32, PImage::Address(124));
  EXPECT_EQ(AnalyseZX81Image(image, "Lander.P"), (ZX81Analysis{"", crc}));
}

TEST(GetZX81Name, ReadsTheFileAndNamesItByItsPath) {
  const TempDir dir;
  PImage p = PlainProgram();
  const std::vector<std::uint8_t> image = p.Build();
  const std::string crc = BasicCrcOf(image, p.DisplayOffset());
  WriteFile(dir / "Lander.P", image);
  WriteFile(dir / "  spaced.p", image);
  WriteFile(dir / ".hidden.p", image);
  WriteFile(dir / "empty.p", std::vector<std::uint8_t>{});
  std::vector<std::uint8_t> big = image;
  big.resize(65537);
  WriteFile(dir / "big.p", big);
  ASSERT_EQ(::symlink("Lander.P", (dir / "alias.p").c_str()), 0);
  ASSERT_EQ(::mkdir((dir / "folder.p").c_str(), 0755), 0);

  const struct {
    std::string file;
    ZX81Analysis expected;
  } cases[] = {
      {"Lander.P", {"LANDER", crc}},
      {"  spaced.p", {"SPACED", crc}},  // the file's own name loses surrounding spaces
      {"alias.p", {"LANDER", crc}},     // the long form of the path is the file linked to
      {".hidden.p", {}},                // hidden files do not exist for the analysis
      {"empty.p", {}},
      {"big.p", {}},
      {"missing.p", {}},
      {"folder.p", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(GetZX81Name(dir / c.file), c.expected) << c.file;
  EXPECT_EQ(GetZX81Name(""), ZX81Analysis{});
}

TEST(GetZX81Name, UnreadableFileGivesNothing) {
  const TempDir dir;
  if (!MakeUnreadableFile(dir / "locked.p")) GTEST_SKIP() << "no unreadable file can be made here";
  EXPECT_EQ(GetZX81Name(dir / "locked.p"), ZX81Analysis{});
}

}  // namespace
}  // namespace brannoc
