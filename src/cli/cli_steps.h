#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/audit/audit.h"
#include "core/collection/scan_file.h"
#include "core/dat/dat_format.h"
#include "core/database/working_database.h"
#include "core/machine/program_runner.h"

namespace brannoc::cli {

// What every step works on: one working database that starts empty, the two streams, and
// the options of later scans (the filter's patterns stay with the scan steps).
struct CliContext {
  WorkingDatabase db;
  std::ostream& out;
  std::ostream& err;
  bool outIsTerminal = false;  // standard output is a terminal: --show may use ANSI reverse video
  ScanOptions scan = {};
  bool useCaches = true;  // scans and runs use the user's caches (--no-cache turns them off)
  std::optional<ZX81Rom> rom;  // --rom's, or the one found for the first run
  RunSettings run = {};
  std::vector<std::string> scannedFolders;  // the folders --scan read, in order: what --clean keeps paths below
  const AuditResult* lastAudit = nullptr;    // the last --audit's result, for the steps that name catalogue games
};

// A runner of programs with the context's ROM (--rom's, else the desktop program's, else
// one installed emulators keep), settings and cache; none and why when there is no ROM.
std::optional<ProgramRunner> MakeRunner(CliContext& context, std::string& error);
// Writes the runner's cache back; a cache that fails or cannot be used is a warning.
void SaveRunCache(CliContext& context, const ProgramRunner& runner);

// A step's outcome: success, or the message box it would have shown.
struct StepResult {
  bool ok = true;
  std::string title;
  std::string text;

  static StepResult Ok() { return {}; }
  static StepResult Failure(std::string title, std::string text) { return {false, std::move(title), std::move(text)}; }
};

struct StepDef {
  std::string name;      // "--scan"
  std::string argument;  // "DIR"; empty for a step without argument
  std::string help;
  std::function<StepResult(CliContext&, const std::string& argument)> run;
  // A step that must come earlier on the command line; without it the usage is wrong.
  std::string after = {};
  // For a step that sets something for later steps: the steps that take it. With none of
  // them after it, the step has no effect, and the run warns of it.
  std::vector<std::string> takenBy = {};
};

// The steps of each group. Each group keeps its own state (filter, credits, sort state)
// inside the functions it returns.
std::vector<StepDef> ScanSteps();
std::vector<StepDef> CollectionSteps();
std::vector<StepDef> DatSteps();
std::vector<StepDef> VerifySteps();
std::vector<StepDef> ShowSteps();
std::vector<StepDef> AuditSteps();
std::vector<StepDef> WebSteps();
std::vector<StepDef> TapeSteps();
std::vector<StepDef> RunSteps();
std::vector<StepDef> RetroArchSteps();

// "--save-xml FILE": the Logiqx XML export with the credits that the DAT steps collect.
StepDef SaveXmlStep(std::shared_ptr<const DatCredits> credits);

// One output line: fields joined by tabs, with backslash, tab, CR and LF escaped.
void WriteLine(std::ostream& out, const std::vector<std::string>& fields);
std::string EscapeField(const std::string& field);

// A message as one block of standard error: "TITLE: TEXT", every line break of the text
// (CR LF, CR or LF) written as one LF, so that no raw CR reaches the terminal.
std::string MessageLines(const std::string& title, const std::string& text);

// Output lines as WriteLine writes them, gathered and written in large pieces: long listings
// would otherwise spend their time in the stream, a few bytes at a time.
class LineWriter {
 public:
  explicit LineWriter(std::ostream& out) : out_(out) {}
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;
  ~LineWriter() { Flush(); }

  // Starts the line's next field with this text.
  LineWriter& Field(std::string_view text);
  // Adds to the field begun last.
  LineWriter& Append(std::string_view text);
  void EndLine();
  void Flush();

 private:
  std::ostream& out_;
  std::string buffer_;
  bool lineStarted_ = false;
};

}  // namespace brannoc::cli
