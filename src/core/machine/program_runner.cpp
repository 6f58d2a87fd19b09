#include "core/machine/program_runner.h"

#include <algorithm>
#include <mutex>
#include <thread>

#include "core/collection/container_programs.h"
#include "core/collection/row_program.h"
#include "core/collection/tape_formats.h"
#include "core/database/file_listing.h"
#include "core/tape_audio/sound_file.h"

namespace brannoc {

namespace {

// The names of files that hold one ZX81 program.
constexpr std::string_view kProgramFilePatterns = "*.P;*.81";

}  // namespace

ProgramRunner::ProgramRunner(ZX81Rom rom, RunSettings settings, std::shared_ptr<RunCache> cache)
    : rom_(std::move(rom)), settings_(settings), cache_(std::move(cache)) {}

ProgramRun ProgramRunner::Run(const std::vector<DeckProgram>& tape, std::size_t first) const {
  if (!cache_) return RunProgram(rom_.bytes, tape, first, settings_);
  const RunKey key = MakeRunKey(tape, first, rom_.crc, settings_);
  if (std::optional<ProgramRun> known = cache_->Find(key)) return std::move(*known);
  ProgramRun run = RunProgram(rom_.bytes, tape, first, settings_);
  cache_->Remember(key, run);
  return run;
}

RowRun ProgramRunner::RunRow(const DatabaseItem& row) const {
  RowRun result;
  if (IsContainerRow(row)) {
    result.error = "The row is a tape or an archive: its programs are rows of their own.";
    return result;
  }
  std::vector<DeckProgram> tape;
  std::size_t first = 0;
  if (!ReadRowTape(row.origin, tape, first, result.error)) {
    result.unreadable = !row.origin.Empty();
    return result;
  }
  // A file of another kind that a scan listed (a text, a ZX80 program) is no program to run;
  // a program file cut short is, and its run tells so.
  if (const std::string reason = NotLoadableReason(tape[first].image);
      !reason.empty() && !MatchesPattern(row.fields[kDosName], kProgramFilePatterns)) {
    result.error = "not a program a ZX81 loads: " + reason;
    return result;
  }
  result.run = Run(tape, first);
  result.needs = ImageNeeds(tape[first].image);
  result.needs.hiRes = result.run->hiRes;
  return result;
}

void ProgramRunner::RunRows(const std::vector<DatabaseItem>& rows,
                            const std::function<void(std::size_t, RowRun)>& done,
                            const std::function<bool()>& keepGoing) const {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stopped{false};
  std::mutex doneMutex;
  auto work = [&] {
    for (;;) {
      if (stopped.load()) return;
      const std::size_t index = next.fetch_add(1);
      if (index >= rows.size()) return;
      RowRun result = RunRow(rows[index]);
      const std::lock_guard lock(doneMutex);
      done(index, std::move(result));
      if (keepGoing && !keepGoing()) stopped = true;
    }
  };
  const unsigned threads =
      static_cast<unsigned>(std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), rows.size()));
  std::vector<std::jthread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
}

bool ProgramRunner::SaveCache(std::string& error) const { return !cache_ || cache_->Save(error); }

bool ReadFileTape(const std::string& path, std::vector<DeckProgram>& tape, std::string& error) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  DatabaseItem file;
  file.fields[kDosName] = name;
  file.origin = FileOrigin(FolderOrigin(folder), name);
  std::size_t first = 0;
  const ContainerKind kind = ContainerKindOf(name);
  if (kind == ContainerKind::None) {
    if (!ReadRowTape(file.origin, tape, first, error)) return false;
    if (const std::string reason = NotLoadableReason(tape.front().image);
        !reason.empty() && !MatchesPattern(name, kProgramFilePatterns)) {
      error = path + " is not a program a ZX81 loads: " + reason + ".";
      return false;
    }
    return true;
  }
  if (kind == ContainerKind::Sound) {
    // A recording streams from its file, however long.
    SoundTape sound = ReadTapeSound(path);
    for (SoundProgram& program : sound.programs) tape.push_back({std::move(program.nameCodes), std::move(program.image)});
    if (!tape.empty()) return true;
    error = path + ": " + (sound.error.empty() ? "no ZX81 program was found in the recording" : sound.error);
    return false;
  }
  std::vector<DatabaseItem> inner;
  std::vector<std::string> problems;
  if (!ReadContainerRows(file, inner, problems, error)) return false;
  for (const DatabaseItem& row : inner) {
    if (IsContainerRow(row)) continue;
    if (!ReadRowTape(row.origin, tape, first, error)) return false;
    // The tape plays from its first program.
    return true;
  }
  error = path + ": holds no ZX81 program";
  if (!problems.empty()) error += " (" + problems.front() + ")";
  return false;
}

}  // namespace brannoc
