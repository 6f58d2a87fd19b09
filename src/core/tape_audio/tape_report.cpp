#include "core/tape_audio/tape_report.h"

#include <algorithm>
#include <cstdio>

#include "core/visible_text.h"

namespace brannoc {

namespace {

constexpr std::uint16_t kProgramStart = 0x4009;

std::string Fixed(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}

const char* EndCheck(const SoundProgram& program) {
  if (program.endMarkerOk) return "ok";
  return program.endsAtELine ? "signal ends" : "bad";
}

TapeReportLine ProgramLine(const SoundProgram& program, std::size_t index) {
  return {"program",
          std::to_string(index + 1),
          SoundTimeText(program.startSeconds),
          SoundTimeText(program.endSeconds),
          program.name,
          std::to_string(program.image.size()),
          std::to_string(program.eLine),
          program.eLineOk && program.eLine >= kProgramStart ? "ok" : "bad",
          EndCheck(program),
          std::to_string(program.doubtfulBitCount),
          Fixed(program.speed),
          Fixed(program.level),
          std::to_string(program.channel + 1),
          std::to_string(std::max<std::size_t>(1, program.copies.size())),
          std::to_string(program.unsureBytes.size())};
}

TapeReportLine DoubtfulLine(const SoundProgram& program, std::size_t index) {
  TapeReportLine line{"doubtful", std::to_string(index + 1)};
  for (const double at : program.doubtfulBits) line.push_back(SoundTimeText(at));
  if (program.doubtfulBitCount > program.doubtfulBits.size())
    line.push_back("and " + std::to_string(program.doubtfulBitCount - program.doubtfulBits.size()) + " more");
  return line;
}

// The offsets, the first kMaxToldDifferences of them, after the line's own fields.
void AppendOffsets(TapeReportLine& line, const std::vector<std::uint32_t>& offsets) {
  const std::size_t told = std::min(offsets.size(), kMaxToldDifferences);
  for (std::size_t i = 0; i < told; ++i) line.push_back(std::to_string(offsets[i]));
  if (offsets.size() > told) line.push_back("and " + std::to_string(offsets.size() - told) + " more");
}

// A program's lines besides its program line: doubtful bits, bytes in doubt, its copies.
void AppendProgramFacts(std::vector<TapeReportLine>& lines, const SoundProgram& program, std::size_t index) {
  if (program.doubtfulBitCount > 0) lines.push_back(DoubtfulLine(program, index));
  if (!program.unsureBytes.empty()) {
    TapeReportLine line{"unsure", std::to_string(index + 1), std::to_string(program.unsureBytes.size())};
    AppendOffsets(line, program.unsureBytes);
    lines.push_back(std::move(line));
  }
  for (std::size_t k = 0; k < program.copies.size(); ++k) {
    const SoundCopy& copy = program.copies[k];
    TapeReportLine line{"copy",
                        std::to_string(index + 1),
                        std::to_string(k + 1),
                        SoundTimeText(copy.startSeconds),
                        SoundTimeText(copy.endSeconds),
                        std::to_string(copy.doubtfulBitCount),
                        std::to_string(copy.gave.size())};
    AppendOffsets(line, copy.gave);
    lines.push_back(std::move(line));
  }
}

TapeReportLine CopiesLine(const SoundTape& tape, const TapeCopies& copies) {
  TapeReportLine line{"copies", std::to_string(copies.first + 1), std::to_string(copies.second + 1),
                      tape.programs[copies.first].name};
  if (copies.differing == 0) {
    line.push_back("agree");
    return line;
  }
  line.push_back("differ");
  line.push_back(std::to_string(copies.differing));
  for (const std::size_t offset : copies.offsets) line.push_back(std::to_string(offset));
  if (copies.differing > copies.offsets.size())
    line.push_back("and " + std::to_string(copies.differing - copies.offsets.size()) + " more");
  return line;
}

}  // namespace

std::vector<TapeCopies> CompareTapeCopies(const SoundTape& tape) {
  std::vector<TapeCopies> found;
  const auto& programs = tape.programs;
  for (std::size_t later = 0; later < programs.size(); ++later) {
    const auto first = std::find_if(programs.begin(), programs.begin() + static_cast<std::ptrdiff_t>(later),
                                    [&](const SoundProgram& p) { return p.nameCodes == programs[later].nameCodes; });
    if (first == programs.begin() + static_cast<std::ptrdiff_t>(later)) continue;
    TapeCopies copies;
    copies.first = static_cast<std::size_t>(first - programs.begin());
    copies.second = later;
    const std::vector<std::uint8_t>& a = first->image;
    const std::vector<std::uint8_t>& b = programs[later].image;
    const std::size_t longer = std::max(a.size(), b.size());
    for (std::size_t at = 0; at < longer; ++at) {
      if (at < a.size() && at < b.size() && a[at] == b[at]) continue;
      if (copies.offsets.size() < kMaxToldDifferences) copies.offsets.push_back(at);
      ++copies.differing;
    }
    found.push_back(std::move(copies));
  }
  return found;
}

std::vector<TapeReportLine> TapeReportLines(const SoundTape& tape) {
  std::vector<TapeReportLine> lines;
  lines.push_back({"recording", SoundTimeText(tape.seconds), std::to_string(static_cast<long long>(tape.sampleRate)),
                   std::to_string(tape.channels)});
  std::uint64_t doubtful = 0;
  for (std::size_t i = 0; i < tape.programs.size(); ++i) {
    const SoundProgram& program = tape.programs[i];
    lines.push_back(ProgramLine(program, i));
    AppendProgramFacts(lines, program, i);
    doubtful += program.doubtfulBitCount;
  }
  for (const TapeCopies& copies : CompareTapeCopies(tape)) lines.push_back(CopiesLine(tape, copies));
  for (const SoundProblem& problem : tape.problems) {
    lines.push_back({"problem", SoundTimeText(problem.startSeconds), SoundTimeText(problem.endSeconds), problem.kind,
                     problem.detail});
  }
  if (tape.untoldProblems > 0) lines.push_back({"problems", "untold", std::to_string(tape.untoldProblems)});
  if (!tape.error.empty()) lines.push_back({"error", tape.error});
  lines.push_back({"summary", std::to_string(tape.programs.size()),
                   std::to_string(tape.problems.size() + tape.untoldProblems), std::to_string(doubtful)});
  return lines;
}

std::vector<TapeReportLine> TapeProgramReportLines(const SoundTape& tape, std::size_t index) {
  std::vector<TapeReportLine> lines;
  if (index >= tape.programs.size()) return lines;
  const SoundProgram& program = tape.programs[index];
  lines.push_back(ProgramLine(program, index));
  AppendProgramFacts(lines, program, index);
  for (const TapeCopies& copies : CompareTapeCopies(tape)) {
    if (copies.first == index || copies.second == index) lines.push_back(CopiesLine(tape, copies));
  }
  return lines;
}

std::string TapeReportLineText(const TapeReportLine& line) {
  std::string text;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (i > 0) text += '\t';
    AppendVisible(text, line[i]);
  }
  return text;
}

namespace {

// Fields from first on, separated by ", ": the times of doubtful bits, the offsets of
// differences (the last may be "and K more").
std::string JoinedFrom(const TapeReportLine& line, std::size_t first) {
  std::string text;
  for (std::size_t i = first; i < line.size(); ++i) {
    if (i > first) text += ", ";
    AppendVisible(text, line[i]);
  }
  return text;
}

}  // namespace

std::string TapeReportLineWords(const TapeReportLine& line) {
  if (line.empty()) return {};
  const std::string& kind = line[0];
  std::string text;
  if (kind == "program" && line.size() == 15) {
    text = "Program " + line[1] + " of the recording, " + line[2] + " to " + line[3] + ": ";
    AppendVisible(text, line[4]);
    if (line[13] != "1") text += ", repaired from " + line[13] + " copies";
    text += "\n" + line[5] + " bytes, E_LINE " + line[6] + " (" + line[7] + "), end of the variables: " + line[8];
    text += "\nDoubtful bits: " + line[9] + " (bytes in doubt: " + line[14] + "); speed " + line[10] +
            " of the published timing, level " + line[11] + " of full scale, channel " + line[12];
    return text;
  }
  if (kind == "unsure" && line.size() >= 4) return "Bytes still in doubt: " + line[2] + ", at offsets " + JoinedFrom(line, 3);
  if (kind == "copy" && line.size() >= 7) {
    text = "Copy " + line[2] + ", " + line[3] + " to " + line[4] + ", with " + line[5] + " doubtful bits, gave " + line[6] +
           (line[6] == "1" ? " byte" : " bytes");
    if (line.size() > 7) text += " (offsets " + JoinedFrom(line, 7) + ")";
    return text;
  }
  if (kind == "doubtful" && line.size() >= 3) return "Doubtful bits at " + JoinedFrom(line, 2);
  if (kind == "copies" && line.size() >= 5) {
    text = "Programs " + line[1] + " and " + line[2] + " (";
    AppendVisible(text, line[3]);
    text += "), copies under one name, ";
    if (line[4] == "agree" && line.size() == 5) return text + "agree";
    if (line[4] == "differ" && line.size() >= 7) {
      return text + "differ in " + line[5] + (line[5] == "1" ? " byte" : " bytes") +
             (line.size() == 7 ? ", at offset " : ", at offsets ") + JoinedFrom(line, 6);
    }
  }
  return TapeReportLineText(line);
}

}  // namespace brannoc
