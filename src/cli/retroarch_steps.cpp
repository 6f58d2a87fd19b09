#include <optional>
#include <ostream>

#include "cli/cli_steps.h"
#include "core/program/retroarch_export.h"
#include "core/visible_text.h"

namespace brannoc::cli {

namespace {

StepResult Export(CliContext& context, const ProgramRunner* runner, const RetroArchTargets& targets) {
  const RetroArchExportResult result = ExportRetroArch(context.db.Items(), context.lastAudit, runner, targets);
  LineWriter warnings(context.err);
  for (const std::string& warning : result.warnings) warnings.Field("warning: ").Append(warning).EndLine();
  warnings.Flush();
  if (!result.ok) return StepResult::Failure("File error:", VisibleText(result.error));
  return StepResult::Ok();
}

}  // namespace

std::vector<StepDef> RetroArchSteps() {
  return {
      {"--save-playlist", "FILE",
       "write a RetroArch playlist (JSON, .lpl) of the rows that hold a ZX81 program: a tape file as one entry, "
       "a program in a zip as ARCHIVE.zip#MEMBER; programs RetroArch cannot open where they are (from recordings, "
       "nested archives) are written as .p files into the folder FILE-programs beside it (FILE without .lpl)",
       [](CliContext& context, const std::string& path) {
         RetroArchTargets targets;
         targets.playlist = path;
         return Export(context, nullptr, targets);
       }},
      {"--save-thumbnails", "DIR",
       "run the programs of the entries --save-playlist writes and put their running and title screens as PNG "
       "files where RetroArch looks: DIR/Sinclair - ZX 81/Named_Snaps/LABEL.png and Named_Titles/LABEL.png",
       [](CliContext& context, const std::string& dir) {
         std::string error;
         const std::optional<ProgramRunner> runner = MakeRunner(context, error);
         if (!runner) return StepResult::Failure(kRomTitle, VisibleText(error));
         RetroArchTargets targets;
         targets.thumbnails = dir;
         const StepResult result = Export(context, &*runner, targets);
         SaveRunCache(context, *runner);
         return result;
       }},
  };
}

}  // namespace brannoc::cli
