#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/tape_audio/tape_signal.h"

namespace brannoc {

// What a decoded recording tells about its programs, as lines of fields: the first field
// says what the line is. brannoc-cli --tape-report prints them tab-separated; the fields
// hold outside text (names, the reason a recording could not be read) as it came, so a
// caller shows them through VisibleText (TapeReportLineText does).
//
//   recording  LENGTH  SAMPLE_RATE  CHANNELS
//   program    N  START  END  NAME  LENGTH  E_LINE  E_LINE_CHECK  END_CHECK  DOUBTFUL  SPEED  LEVEL  CHANNEL  COPIES  UNSURE
//   doubtful   N  TIME...  [and K more]           (only for a program with doubtful bits)
//   unsure     N  COUNT  OFFSET...  [and K more]  (only for a program with bytes in doubt)
//   copy       N  K  START  END  DOUBTFUL  GAVE  OFFSET...  [and K more]   (only for a repaired program)
//   copies     N  M  NAME  agree
//   copies     N  M  NAME  differ  COUNT  OFFSET...  [and K more]
//   problem    START  END  KIND  DETAIL
//   problems   untold  COUNT                      (problems beyond those listed)
//   error      TEXT                               (the recording could not be read to its end)
//   summary    PROGRAMS  PROBLEMS  DOUBTFUL_BITS
//
// Times are SoundTimeText's ("03:12.5"); N and M number the programs from 1 in the order
// they start. LENGTH is the program's bytes (a .P file's), E_LINE its address in decimal.
// E_LINE_CHECK is "ok" when E_LINE leaves room for the system variables and every byte up
// to it came, else "bad"; END_CHECK "ok" when the byte before E_LINE is the variables' end
// marker 0x80, "signal ends" when it is not but the signal stops right there, else "bad".
// SPEED is the recording's against the published timing (1.020: 2% fast), LEVEL the mean
// peak of the pulses as a fraction of full scale, CHANNEL the channel it was read from
// (from 1). COPIES is 1 for a program read once, else the number of copies of it in the
// recording that were made into it ("repaired from N copies"), each told by a copy line:
// K numbers them from 1 in the order they start, DOUBTFUL is the doubtful bits it had, GAVE
// how many bytes were taken from it where another copy was in doubt, and the OFFSETs the
// first kMaxToldDifferences of those. UNSURE is the bytes still in doubt, the unsure line
// their offsets. Offsets count from the start of the .P bytes (address 16393). Copies
// that could not be made into one (they were sure of different bytes, or none had a
// doubt) stay apart: a program saved more than once under one name (collectors keep two copies)
// has each later copy compared with the first: OFFSETs are where their bytes differ, the
// first kMaxToldDifferences of COUNT; bytes past the shorter copy count as differing.
using TapeReportLine = std::vector<std::string>;

inline constexpr std::size_t kMaxToldDifferences = 16;

// Two programs of one recording under one name, compared byte for byte.
struct TapeCopies {
  std::size_t first = 0;   // index into the tape's programs, from 0
  std::size_t second = 0;  // a later copy
  std::uint64_t differing = 0;
  std::vector<std::size_t> offsets;  // the first kMaxToldDifferences of them
};

// Each later copy of a name against its first copy, in the order the later copies start.
std::vector<TapeCopies> CompareTapeCopies(const SoundTape& tape);

// The whole report, in the order above: the recording, each program with its doubtful
// bits, the copies, the problems, the summary.
std::vector<TapeReportLine> TapeReportLines(const SoundTape& tape);

// The facts of one program (index from 0): its program line, its doubtful, unsure and
// copy lines when it has them, and the copies lines it takes part in; what a program's
// window shows under its listing.
std::vector<TapeReportLine> TapeProgramReportLines(const SoundTape& tape, std::size_t index);

// A line as brannoc-cli prints it: the fields through VisibleText, joined by tabs.
std::string TapeReportLineText(const TapeReportLine& line);

// A program's, doubtful, unsure, copy or copies line in words, for a reader rather than a script (the
// program window shows them); a program line takes three lines of text. Names go through
// VisibleText. Any other line, or one of an unexpected shape, as TapeReportLineText.
std::string TapeReportLineWords(const TapeReportLine& line);

}  // namespace brannoc
