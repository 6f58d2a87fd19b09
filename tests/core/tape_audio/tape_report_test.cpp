#include "core/tape_audio/tape_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brannoc {
namespace {

using Lines = std::vector<TapeReportLine>;

SoundProgram Program(std::string name, std::vector<std::uint8_t> image, double start) {
  SoundProgram p;
  p.name = name;
  for (const char c : name) p.nameCodes.push_back(static_cast<std::uint8_t>(c - 'A' + 0x26));
  p.nameCodes.back() |= 0x80;
  p.image = std::move(image);
  p.startSeconds = start;
  p.endSeconds = start + 10;
  p.eLine = static_cast<std::uint16_t>(0x4009 + p.image.size());
  p.eLineOk = true;
  p.endMarkerOk = true;
  p.speed = 1.02;
  p.level = 0.5;
  return p;
}

TEST(TapeReport, ProgramsCopiesAndProblemsInTheirLines) {
  SoundTape tape;
  tape.seconds = 75.25;
  tape.sampleRate = 44100;
  tape.channels = 2;
  std::vector<std::uint8_t> image(200, 7);
  tape.programs.push_back(Program("FROG", image, 5));
  SoundProgram worn = Program("FROG", image, 20);
  worn.image[3] = 9;
  worn.image.resize(201, 0);  // a byte more: past the shorter copy, it differs too
  worn.doubtfulBits = {21.04, 22.5};
  worn.doubtfulBitCount = 3;
  worn.unsureBytes = {3, 200};
  worn.endMarkerOk = false;
  worn.endsAtELine = true;
  worn.channel = 1;
  tape.programs.push_back(worn);
  tape.programs.push_back(Program("TOAD", image, 40));
  SoundProgram same = Program("FROG", image, 60);
  same.endMarkerOk = false;
  tape.programs.push_back(same);
  // Made from two copies of one save: the second gave the bytes the first was unsure of.
  SoundProgram repaired = Program("TOAD", image, 80);
  repaired.copies = {{80, 90, 2, {}}, {150, 160, 1, {4, 9}}};
  tape.programs.push_back(repaired);
  tape.problems.push_back({70, 72.5, "cut short before E_LINE", "FROG, 40 of 200 bytes"});
  tape.untoldProblems = 4;
  tape.error = "read only up to 01:15.2: bad\nfile";

  const Lines expected = {
      {"recording", "01:15.3", "44100", "2"},
      {"program", "1", "00:05.0", "00:15.0", "FROG", "200", "16593", "ok", "ok", "0", "1.020", "0.500", "1", "1", "0"},
      {"program", "2", "00:20.0", "00:30.0", "FROG", "201", "16593", "ok", "signal ends", "3", "1.020", "0.500", "2", "1", "2"},
      {"doubtful", "2", "00:21.0", "00:22.5", "and 1 more"},
      {"unsure", "2", "2", "3", "200"},
      {"program", "3", "00:40.0", "00:50.0", "TOAD", "200", "16593", "ok", "ok", "0", "1.020", "0.500", "1", "1", "0"},
      {"program", "4", "01:00.0", "01:10.0", "FROG", "200", "16593", "ok", "bad", "0", "1.020", "0.500", "1", "1", "0"},
      {"program", "5", "01:20.0", "01:30.0", "TOAD", "200", "16593", "ok", "ok", "0", "1.020", "0.500", "1", "2", "0"},
      {"copy", "5", "1", "01:20.0", "01:30.0", "2", "0"},
      {"copy", "5", "2", "02:30.0", "02:40.0", "1", "2", "4", "9"},
      {"copies", "1", "2", "FROG", "differ", "2", "3", "200"},
      {"copies", "1", "4", "FROG", "agree"},
      {"copies", "3", "5", "TOAD", "agree"},
      {"problem", "01:10.0", "01:12.5", "cut short before E_LINE", "FROG, 40 of 200 bytes"},
      {"problems", "untold", "4"},
      {"error", "read only up to 01:15.2: bad\nfile"},
      {"summary", "5", "5", "3"},
  };
  EXPECT_EQ(TapeReportLines(tape), expected);
  EXPECT_EQ(TapeProgramReportLines(tape, 1), (Lines{expected[2], expected[3], expected[4], expected[10]}));
  EXPECT_EQ(TapeProgramReportLines(tape, 4), (Lines{expected[7], expected[8], expected[9], expected[12]}));
  EXPECT_EQ(TapeProgramReportLines(tape, 9), Lines{});
  EXPECT_EQ(TapeReportLineText(expected[15]), "error\tread only up to 01:15.2: bad\\nfile");
}

TEST(TapeReport, DifferencesAreCountedWholeAndListedBounded) {
  SoundTape tape;
  std::vector<std::uint8_t> image(300, 1);
  tape.programs.push_back(Program("A", image, 1));
  for (std::size_t i = 0; i < 300; i += 10) image[i] = 2;
  tape.programs.push_back(Program("A", image, 20));
  const std::vector<TapeCopies> copies = CompareTapeCopies(tape);
  ASSERT_EQ(copies.size(), 1U);
  EXPECT_EQ(copies[0].differing, 30U);
  ASSERT_EQ(copies[0].offsets.size(), kMaxToldDifferences);
  EXPECT_EQ(copies[0].offsets.back(), (kMaxToldDifferences - 1) * 10);
  const TapeReportLine line = TapeProgramReportLines(tape, 0).back();
  EXPECT_EQ(line.size(), 6 + kMaxToldDifferences + 1);
  EXPECT_EQ(line.back(), "and " + std::to_string(30 - kMaxToldDifferences) + " more");
}

// The lines a program window shows, in words; a name with a line break cannot forge a
// line, and lines of other kinds or of a broken shape stay as brannoc-cli prints them.
TEST(TapeReport, LinesInWords) {
  const struct {
    const char* what;
    TapeReportLine line;
    std::string words;
  } cases[] = {
      {"program",
       {"program", "2", "00:20.0", "00:30.0", "FROG", "201", "16593", "ok", "signal ends", "3", "1.020", "0.500", "2", "1", "2"},
       "Program 2 of the recording, 00:20.0 to 00:30.0: FROG\n201 bytes, E_LINE 16593 (ok), end of the variables: "
       "signal ends\nDoubtful bits: 3 (bytes in doubt: 2); speed 1.020 of the published timing, level 0.500 of full "
       "scale, channel 2"},
      {"repaired program",
       {"program", "5", "01:20.0", "01:30.0", "TOAD", "200", "16593", "ok", "ok", "0", "1.020", "0.500", "1", "2", "0"},
       "Program 5 of the recording, 01:20.0 to 01:30.0: TOAD, repaired from 2 copies\n200 bytes, E_LINE 16593 (ok), "
       "end of the variables: ok\nDoubtful bits: 0 (bytes in doubt: 0); speed 1.020 of the published timing, level "
       "0.500 of full scale, channel 1"},
      {"name with a line break",
       {"program", "1", "00:05.0", "00:15.0", "A\nB", "9", "16402", "bad", "bad", "0", "0.980", "0.100", "1", "1", "0"},
       "Program 1 of the recording, 00:05.0 to 00:15.0: A\\nB\n9 bytes, E_LINE 16402 (bad), end of the variables: "
       "bad\nDoubtful bits: 0 (bytes in doubt: 0); speed 0.980 of the published timing, level 0.100 of full scale, "
       "channel 1"},
      {"doubtful", {"doubtful", "2", "00:21.0", "00:22.5", "and 1 more"}, "Doubtful bits at 00:21.0, 00:22.5, and 1 more"},
      {"unsure", {"unsure", "2", "2", "3", "200"}, "Bytes still in doubt: 2, at offsets 3, 200"},
      {"copy", {"copy", "5", "2", "02:30.0", "02:40.0", "1", "2", "4", "9"},
       "Copy 2, 02:30.0 to 02:40.0, with 1 doubtful bits, gave 2 bytes (offsets 4, 9)"},
      {"copy that gave nothing", {"copy", "5", "1", "01:20.0", "01:30.0", "2", "0"},
       "Copy 1, 01:20.0 to 01:30.0, with 2 doubtful bits, gave 0 bytes"},
      {"copies agree", {"copies", "1", "4", "FROG", "agree"}, "Programs 1 and 4 (FROG), copies under one name, agree"},
      {"copies differ", {"copies", "1", "2", "FROG", "differ", "2", "3", "200"},
       "Programs 1 and 2 (FROG), copies under one name, differ in 2 bytes, at offsets 3, 200"},
      {"one difference", {"copies", "1", "2", "FROG", "differ", "1", "7"},
       "Programs 1 and 2 (FROG), copies under one name, differ in 1 byte, at offset 7"},
      {"short program line", {"program", "1", "00:05.0"}, "program\t1\t00:05.0"},
      {"summary", {"summary", "4", "5", "3"}, "summary\t4\t5\t3"},
      {"empty", {}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TapeReportLineWords(c.line), c.words) << c.what;
}

}  // namespace
}  // namespace brannoc
