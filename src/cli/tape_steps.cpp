#include <ostream>

#include "cli/cli_steps.h"
#include "core/collection/tape_sound_save.h"
#include "core/tape_audio/sound_file.h"
#include "core/tape_audio/tape_report.h"
#include "core/visible_text.h"

namespace brannoc::cli {

namespace {

StepResult TapeReport(CliContext& context, const std::string& path) {
  const SoundTape tape = ReadTapeSound(path);
  // Nothing read at all is a failure; a recording read in part is reported, its error too.
  if (!tape.error.empty() && tape.seconds <= 0 && tape.programs.empty()) {
    return StepResult::Failure("Not a sound recording", VisibleText(path) + ": " + VisibleText(tape.error));
  }
  LineWriter lines(context.out);
  for (const TapeReportLine& line : TapeReportLines(tape)) {
    for (const std::string& field : line) lines.Field(field);
    lines.EndLine();
  }
  return StepResult::Ok();
}

StepResult SaveTapeAudio(CliContext& context, const std::string& path) {
  std::vector<std::string> warnings;
  std::string error;
  const bool saved = SaveRowsAsTapeSound(context.db.Items(), path, warnings, error);
  LineWriter lines(context.err);
  for (const std::string& warning : warnings) lines.Field("warning: ").Append(warning).EndLine();
  lines.Flush();
  if (!saved) return StepResult::Failure("File error:", VisibleText(path) + ": " + VisibleText(error));
  return StepResult::Ok();
}

}  // namespace

std::vector<StepDef> TapeSteps() {
  return {
      {"--tape-report", "FILE",
       "print what the sound recording FILE (WAV, FLAC) holds: per program its times, name, length, checks, "
       "doubtful bits, speed and level; copies saved twice compared; stretches that were no program (may stand "
       "alone)",
       TapeReport},
      {"--save-tape-audio", "FILE",
       "write the programs of the rows that have bytes, in list order, as one ZX81 tape recording (16-bit mono "
       "WAV), each under its ZX81 name (else its DOS name) and up to E_LINE, as a ZX81 saves it",
       SaveTapeAudio},
  };
}

}  // namespace brannoc::cli
