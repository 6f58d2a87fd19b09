#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>

#include "cli/cli_steps.h"
#include "core/machine/program_runner.h"
#include "core/machine/zx81_rom.h"
#include "core/visible_text.h"

namespace brannoc::cli {

namespace {

// The longest run a step takes: an emulated hour.
constexpr double kMaxRunSeconds = 3600;

}  // namespace

std::optional<ProgramRunner> MakeRunner(CliContext& context, std::string& error) {
  if (!context.rom) {
    RomReading reading = ChooseZX81Rom({});
    if (!reading.rom) {
      error = reading.error;
      return std::nullopt;
    }
    context.rom = std::move(reading.rom);
  }
  return ProgramRunner(*context.rom, context.run,
                       context.useCaches ? std::make_shared<RunCache>(RunCache::UserCachePath()) : nullptr);
}

void SaveRunCache(CliContext& context, const ProgramRunner& runner) {
  std::string error;
  if (!runner.SaveCache(error)) context.err << "warning: run cache: " << VisibleText(error) << '\n';
  if (runner.Cache() != nullptr && !runner.Cache()->Problem().empty()) {
    context.err << "warning: run cache not used: " << VisibleText(runner.Cache()->Problem()) << '\n';
  }
}

std::vector<StepDef> RunSteps() {
  return {
      {"--rom", "FILE",
       "the ZX81 ROM for later run steps of this run (a ROM file or a zip file holding one; known by its "
       "CRC-32); else the desktop program's, else one found where emulators keep theirs",
       [](CliContext& context, const std::string& path) {
         RomReading reading = ReadZX81Rom(path);
         if (!reading.rom) return StepResult::Failure(kRomTitle, VisibleText(reading.error));
         context.rom = std::move(reading.rom);
         return StepResult::Ok();
       }},
      {"--run-seconds", "N", "emulated seconds that later runs last after the program starts (default 10)",
       [](CliContext& context, const std::string& text) {
         errno = 0;
         char* end = nullptr;
         const double seconds = std::strtod(text.c_str(), &end);
         if (text.empty() || end == nullptr || *end != '\0' || errno != 0 || !(seconds > 0) || seconds > kMaxRunSeconds) {
           return StepResult::Failure("Run seconds", VisibleText(text) + " is no number of seconds from 0 to 3600");
         }
         context.run.seconds = seconds;
         return StepResult::Ok();
       }},
      {"--run-ram", "KIB", "RAM of the emulated ZX81 for later runs: 1, 2, 16 or 32 KiB (default 16)",
       [](CliContext& context, const std::string& text) {
         const int kib = text == "1" ? 1 : text == "2" ? 2 : text == "16" ? 16 : text == "32" ? 32 : 0;
         if (!IsZX81RamSize(kib)) return StepResult::Failure("Run RAM", VisibleText(text) + " is not 1, 2, 16 or 32");
         context.run.ramKiB = kib;
         return StepResult::Ok();
       }},
      {"--run", "FILE",
       "load FILE into the emulated ZX81 (a tape or a recording plays from its first program), run it and "
       "print the screen it then shows as --show does, then: outcome, kind (running, stopped, lost, "
       "load-error), report code, line, emulated seconds",
       [](CliContext& context, const std::string& path) {
         std::string error;
         const std::optional<ProgramRunner> runner = MakeRunner(context, error);
         if (!runner) return StepResult::Failure(kRomTitle, VisibleText(error));
         std::vector<DeckProgram> tape;
         if (!ReadFileTape(path, tape, error)) {
           return StepResult::Failure("Not a ZX81 program", VisibleText(error));
         }
         const ProgramRun run = runner->Run(tape, 0);
         SaveRunCache(context, *runner);
         const InverseVideo inverse = context.outIsTerminal ? InverseVideo::kAnsiReverse : InverseVideo::kEscapeForm;
         context.out << ScreenText(run.screen, inverse);
         std::vector<std::string> fields = RunOutcomeFields(run.outcome);
         fields.insert(fields.begin(), "outcome");
         WriteLine(context.out, fields);
         return StepResult::Ok();
       }},
      {"--run-report", "",
       "run every row's program (on every core) and print per row, in list order: DOS name, then the "
       "outcome's fields, then what the program needs: memory (1K, 2K, 16K, 16K+), hi-res (yes, no), "
       "machine code (yes, no)",
       [](CliContext& context, const std::string&) {
         std::string error;
         const std::optional<ProgramRunner> runner = MakeRunner(context, error);
         if (!runner) return StepResult::Failure(kRomTitle, VisibleText(error));
         const std::vector<DatabaseItem>& rows = context.db.Items();
         std::vector<RowRun> results(rows.size());
         runner->RunRows(rows, [&](std::size_t index, RowRun result) { results[index] = std::move(result); });
         SaveRunCache(context, *runner);
         LineWriter lines(context.out);
         LineWriter warnings(context.err);
         for (std::size_t i = 0; i < rows.size(); ++i) {
           if (!results[i].run) {
             // Rows imported or typed in, tapes' and archives' own rows and files of other kinds
             // have no program; a program that can no longer be read is told.
             if (results[i].unreadable) {
               warnings.Field("warning: ").Append(rows[i].fields[kDosName]).Append(": ").Append(results[i].error).EndLine();
             }
             continue;
           }
           lines.Field(rows[i].fields[kDosName]);
           for (const std::string& field : RunOutcomeFields(results[i].run->outcome)) lines.Field(field);
           for (const std::string& field : ProgramNeedsFields(results[i].needs)) lines.Field(field);
           lines.EndLine();
         }
         return StepResult::Ok();
       }},
  };
}

}  // namespace brannoc::cli
