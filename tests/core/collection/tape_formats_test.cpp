#include "core/collection/tape_formats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/collection/container_builders.h"

namespace brannoc {
namespace {

using namespace testing;  // NOLINT: the test helpers' small vocabulary

std::vector<NamedImage> TwoPrograms() { return {{"CRUSH", ProgramImage("CRUSH")}, {"REVENGE", ProgramImage("REVENGE", 30)}}; }

// The names and images a reader found, compared with what was put in.
void ExpectPrograms(const TapeContents& contents, const std::vector<NamedImage>& expected, const std::string& label) {
  ASSERT_EQ(contents.programs.size(), expected.size()) << label;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(contents.programs[i].name, expected[i].name) << label << " program " << i + 1;
    EXPECT_EQ(contents.programs[i].image, expected[i].image) << label << " program " << i + 1;
  }
}

// A damaged tape: how many programs are still read, and what is said about the rest.
struct DamagedTape {
  std::string label;
  std::vector<std::uint8_t> tape;
  std::size_t programs;
  std::vector<std::string> problems;
};

void ExpectDamaged(const std::vector<DamagedTape>& cases, TapeContents (*read)(std::span<const std::uint8_t>)) {
  for (const DamagedTape& c : cases) {
    const TapeContents contents = read(c.tape);
    EXPECT_EQ(contents.programs.size(), c.programs) << c.label;
    EXPECT_EQ(contents.problems, c.problems) << c.label;
  }
}

TEST(ContainerKindOf, ByExtensionInAnyCase) {
  const struct {
    const char* name;
    ContainerKind kind;
  } cases[] = {
      {"Demo.t81", ContainerKind::T81}, {"DEMO.T81", ContainerKind::T81}, {"a.p81", ContainerKind::P81},
      {"Mazogs (Colour).tzx", ContainerKind::Tzx}, {"games.ZIP", ContainerKind::Archive}, {"game.p", ContainerKind::None},
      {"game.81", ContainerKind::None}, {"t81", ContainerKind::None}, {"zip.p", ContainerKind::None},
      {"set.7z", ContainerKind::Archive}, {"set.rar", ContainerKind::Archive}, {"set.Tar.Gz", ContainerKind::Archive},
      {"set.tgz", ContainerKind::Archive}, {"set.tar.zst", ContainerKind::Archive}, {"set.lzh", ContainerKind::Archive},
      {"game.p.gz", ContainerKind::Compressed}, {"game.P.BZ2", ContainerKind::Compressed},
      {"game.xz", ContainerKind::Compressed}, {"game.p.zst", ContainerKind::Compressed}, {".gz", ContainerKind::None},
      {"game.gzip", ContainerKind::None},
  };
  for (const auto& c : cases) EXPECT_EQ(ContainerKindOf(c.name), c.kind) << c.name;
  EXPECT_EQ(CompressedMemberName("Tetris.P.GZ"), "Tetris.P");
  EXPECT_EQ(CompressedMemberName("game.tzx.xz"), "game.tzx");
}

TEST(ReadP81, ProgramsOneAfterAnother) {
  const std::vector<NamedImage> programs = TwoPrograms();
  ExpectPrograms(ReadP81(P81File(programs)), programs, "two programs");
  const TapeContents one = ReadP81(P81File({programs[0]}));
  ExpectPrograms(one, {programs[0]}, "one program");
  EXPECT_TRUE(one.problems.empty());
}

TEST(ReadP81, DamagedFilesKeepWhatCameBefore) {
  const std::vector<NamedImage> programs = TwoPrograms();
  std::vector<std::uint8_t> cut = P81File(programs);
  cut.resize(cut.size() - 10);
  const TapeContents truncated = ReadP81(cut);
  ExpectPrograms(truncated, {programs[0]}, "second program cut short");
  EXPECT_EQ(truncated.problems, std::vector<std::string>{"program 2: not a ZX81 program, or cut short"});

  std::vector<std::uint8_t> trailing = P81File({programs[0]});
  Append(trailing, {0x01, 0x02, 0x03});
  ExpectPrograms(ReadP81(trailing), {programs[0]}, "trailing bytes");

  for (const std::vector<std::uint8_t>& junk : {std::vector<std::uint8_t>(500, 0x00), CountingBytes(3000), programs[0].image}) {
    const TapeContents none = ReadP81(junk);
    EXPECT_TRUE(none.programs.empty());
    EXPECT_EQ(none.problems, std::vector<std::string>{"not a P81 file"});
  }
}

TEST(ReadT81, DataWithAndWithoutTheTapeName) {
  const std::vector<NamedImage> programs = TwoPrograms();
  std::vector<std::uint8_t> withOneExtraByte = programs[1].image;
  withOneExtraByte.push_back(0x00);  // what tape files often keep after E_LINE
  const std::vector<std::uint8_t> tape = T81File({
      {"CRUSH", TapeSignal(programs[0])},
      {"REVENGE", withOneExtraByte},
  });
  const TapeContents contents = ReadT81(tape);
  ExpectPrograms(contents, {programs[0], {"REVENGE", withOneExtraByte}}, "T81");
  EXPECT_TRUE(contents.problems.empty());
}

TEST(ReadT81, DamagedBlocks) {
  const NamedImage crush{"CRUSH", ProgramImage("CRUSH")};
  ExpectDamaged({
      {"no signature", ProgramImage("X"), 0, {"not a T81 tape"}},
      {"length not a number", T81File({{"CRUSH", crush.image, "12x"}}), 0, {"block 1: length unreadable"}},
      {"length beyond the file", T81File({{"CRUSH", crush.image, "99999"}}), 0, {"block 1: data cut short"}},
      {"length of 12 digits or more", T81File({{"CRUSH", crush.image, "999999999999999"}}), 0, {"block 1: length unreadable"}},
      {"header cut short", [&] {
         std::vector<std::uint8_t> t = T81File({{"CRUSH", crush.image}});
         AppendText(t, "NEXT");
         return t;
       }(), 1, {"block 2: header cut short"}},
      {"a block that is no program", T81File({{"JUNK", CountingBytes(40)}, {"CRUSH", crush.image}}), 1,
       {"block 1: not a ZX81 program"}},
  }, ReadT81);
}

TEST(ReadTzx, ZX81BlocksAmongOthers) {
  const std::vector<NamedImage> programs = TwoPrograms();
  std::vector<std::uint8_t> tape = TzxHeader();
  Append(tape, TzxTextBlock("Created for a test"));
  Append(tape, ZX81GeneralizedBlock(TapeSignal(programs[0])));
  Append(tape, TzxStandardBlock(CountingBytes(300)));
  Append(tape, {0x21, 0x03, 'A', 'B', 'C', 0x22, 0x20, 0xE8, 0x03});  // group start and end, pause
  Append(tape, {0x35});  // custom info: 16-byte id, 32-bit length
  AppendText(tape, "Anything here...");
  AppendLittle(tape, 3, 4);
  Append(tape, {1, 2, 3});
  Append(tape, ZX81GeneralizedBlock(TapeSignal(programs[1]), /*swapSymbols=*/true, /*pilot=*/true));
  const TapeContents contents = ReadTzx(tape);
  ExpectPrograms(contents, programs, "TZX");
  EXPECT_TRUE(contents.problems.empty());
}

TEST(ReadTzx, DamagedOrForeignBlocks) {
  const NamedImage crush{"CRUSH", ProgramImage("CRUSH")};
  const auto tapeOf = [](std::initializer_list<std::vector<std::uint8_t>> blocks) {
    std::vector<std::uint8_t> tape = TzxHeader();
    for (const auto& block : blocks) Append(tape, block);
    return tape;
  };
  std::vector<std::uint8_t> cut = tapeOf({ZX81GeneralizedBlock(TapeSignal(crush))});
  cut.resize(cut.size() - 1);
  ExpectDamaged({
      {"not a TZX", ProgramImage("X"), 0, {"not a TZX tape of version 1"}},
      {"version 2", [&] {
         std::vector<std::uint8_t> t = TzxHeader(2, 0);
         Append(t, ZX81GeneralizedBlock(TapeSignal(crush)));
         return t;
       }(), 0, {"not a TZX tape of version 1"}},
      {"block cut short", cut, 0, {"block 1: cut short"}},
      {"four-symbol data is not the ZX81's", tapeOf({ZX81GeneralizedBlock(TapeSignal(crush), false, false, 4)}), 0, {}},
      {"data that is no program", tapeOf({ZX81GeneralizedBlock(CountingBytes(200)), ZX81GeneralizedBlock(TapeSignal(crush))}),
       1, {"block 1: not a ZX81 program"}},
      {"unknown block stepped over by its length", tapeOf({{0x4B, 2, 0, 0, 0, 9, 9}, ZX81GeneralizedBlock(TapeSignal(crush))}),
       1, {}},
      {"unknown block with a length past the end", tapeOf({{0x4B, 0xFF, 0xFF, 0xFF, 0x7F}}), 0, {"block 1: cut short"}},
  }, ReadTzx);
}

TEST(TapeReaders, NameCodesAsTheSignalSendsThem) {
  using Codes = std::vector<std::uint8_t>;
  const Codes image = ProgramImage("X");
  const NamedImage crush{"CRUSH", ProgramImage("CRUSH")};
  const Codes crushCodes = {0x28, 0x37, 0x3A, 0x38, 0xAD};
  // A name with a block graphic, which no plain text gives back.
  const Codes graphicName = {0x01, 0x38, 0xF8};
  Codes graphicSignal = graphicName;
  Append(graphicSignal, image);
  const auto tzxOf = [](const std::vector<Codes>& signals) {
    Codes tape = TzxHeader();
    for (const Codes& signal : signals) Append(tape, ZX81GeneralizedBlock(signal));
    return tape;
  };
  struct Program {
    Codes nameCodes;
    Codes image;  // the name in front of the data is not part of it
  };
  const struct {
    std::string label;
    TapeContents (*read)(std::span<const std::uint8_t>);
    Codes tape;
    std::vector<Program> programs;
  } cases[] = {
      {"P81: the codes in the file, spaces kept", ReadP81, P81File({crush, {" A B ", image}}),
       {{crushCodes, crush.image}, {{0x00, 0x26, 0x00, 0x27, 0x80}, image}}},
      {"P81: a graphic code kept", ReadP81, graphicSignal, {{graphicName, image}}},
      {"TZX: the codes in the signal", ReadTzx, tzxOf({TapeSignal(crush), graphicSignal}),
       {{crushCodes, crush.image}, {graphicName, image}}},
      {"T81: the codes in front of the data", ReadT81, T81File({{"CRUSH", TapeSignal(crush)}}), {{crushCodes, crush.image}}},
      {"T81: a header name in lower case matches the codes in front", ReadT81, T81File({{"crush", TapeSignal(crush)}}),
       {{crushCodes, crush.image}}},
      {"T81: letters of either case, digits, space and signs from the header", ReadT81,
       T81File({{"Frog 2.0", image}, {"A$(9)=\"Z\"", image}}),
       {{{0x2B, 0x37, 0x34, 0x2C, 0x00, 0x1E, 0x1B, 0x9C}, image},
        {{0x26, 0x0D, 0x10, 0x25, 0x11, 0x14, 0x0B, 0x3F, 0x8B}, image}}},
      {"T81: the header's codes stop before a character that has none", ReadT81,
       T81File({{"GAME! 2", image}, {"AB\x01" "C", image}}), {{{0x2C, 0x26, 0x32, 0xAA}, image}, {{0x26, 0xA7}, image}}},
      {"T81: no codes when the first character has none, or there is no name", ReadT81,
       T81File({{"!X", image}, {"", image}, {"_A", image}}), {{{}, image}, {{}, image}, {{}, image}}},
  };
  for (const auto& c : cases) {
    const TapeContents contents = c.read(c.tape);
    EXPECT_TRUE(contents.problems.empty()) << c.label;
    ASSERT_EQ(contents.programs.size(), c.programs.size()) << c.label;
    for (std::size_t i = 0; i < c.programs.size(); ++i) {
      EXPECT_EQ(contents.programs[i].nameCodes, c.programs[i].nameCodes) << c.label << " program " << i + 1;
      EXPECT_EQ(contents.programs[i].image, c.programs[i].image) << c.label << " program " << i + 1;
    }
  }
}

TEST(ZX81NameText, InverseVideoIgnoredSpacesTrimmed) {
  EXPECT_EQ(ZX81NameText(TapeName("CRUSH")), "CRUSH");
  EXPECT_EQ(ZX81NameText(TapeName(" A B ")), "A B");
  EXPECT_EQ(ZX81NameText(std::vector<std::uint8_t>{0x01, 0x38, 0xF8}), "_S_");
  EXPECT_EQ(ZX81NameText(std::vector<std::uint8_t>{0x80}), "");
}

}  // namespace
}  // namespace brannoc
