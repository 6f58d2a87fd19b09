#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/database/working_database.h"
#include "core/machine/program_run.h"
#include "core/machine/run_cache.h"
#include "core/machine/zx81_rom.h"
#include "core/zx81/program_needs.h"

namespace brannoc {

// What running a row's program gave, or why it has none to run.
struct RowRun {
  std::optional<ProgramRun> run;
  std::string error;
  bool unreadable = false;  // the row's file (or its place in it) could not be read again
  ProgramNeeds needs = {};  // with a run: what its bytes and the run say the program needs
};

// Runs programs headless on the user's ROM, each run once: a run made before with the same
// program, ROM and settings comes from the cache without emulation.
class ProgramRunner {
 public:
  ProgramRunner(ZX81Rom rom, RunSettings settings, std::shared_ptr<RunCache> cache);

  const RunSettings& Settings() const { return settings_; }
  const ZX81Rom& Rom() const { return rom_; }

  // A tape from program first on (see RunProgram).
  ProgramRun Run(const std::vector<DeckProgram>& tape, std::size_t first) const;
  // A row's program, read again through its origin; a row whose bytes are no program a
  // ZX81 loads (NotLoadableReason: a text, a ZX80 program) has none.
  RowRun RunRow(const DatabaseItem& row) const;

  // The rows' programs on every core. done is called once per row, from the threads (one
  // call at a time), with the row's index; keepGoing, asked between rows, stops the work
  // when it says false (the rows not begun are not run). Returns once every thread ended.
  void RunRows(const std::vector<DatabaseItem>& rows, const std::function<void(std::size_t, RowRun)>& done,
               const std::function<bool()>& keepGoing = {}) const;

  // Writes the cache back; false and why when that fails (only the cache is lost).
  bool SaveCache(std::string& error) const;
  RunCache* Cache() const { return cache_.get(); }

 private:
  ZX81Rom rom_;
  RunSettings settings_;
  std::shared_ptr<RunCache> cache_;
};

// The tape of a file given by name, as --run plays it: a tape file's or a recording's
// programs from the first on, or a program file alone; false and why when the file holds
// no program.
bool ReadFileTape(const std::string& path, std::vector<DeckProgram>& tape, std::string& error);

}  // namespace brannoc
