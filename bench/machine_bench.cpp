// The emulated ZX81: emulated seconds per wall second on one core, for the machine alone
// (a program in SLOW mode, the display drawn every frame; one in FAST mode, the CPU
// alone) and for whole runs (switch on, load, run ten seconds), and the whole corpus run
// on every core without the cache. "emu_s/s" is emulated seconds per second of work; the
// aim is 100 or more on one core. Needs the ZX81 ROM of the tests (BRANNOC_BENCH_ROM, else
// ../shared/roms/zx81.rom) and the corpus (BRANNOC_BENCH_CORPUS, else ../shared/corpus/zx81).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/collection/directory_scan.h"
#include "core/machine/program_runner.h"
#include "core/machine/zx81_machine.h"
#include "core/machine/zx81_rom.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::string Place(const char* variable, const char* fallback) {
  const char* given = std::getenv(variable);
  return given != nullptr ? given : std::string(BRANNOC_SOURCE_DIR) + "/" + fallback;
}

Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const Bytes& Rom() {
  static const Bytes rom = ReadBytes(Place("BRANNOC_BENCH_ROM", "../shared/roms/zx81.rom"));
  return rom;
}

std::string Corpus() { return Place("BRANNOC_BENCH_CORPUS", "../shared/corpus/zx81"); }

// A program in the state it has when a run starts.
void RunMachine(benchmark::State& state, const std::string& program, bool typeRun) {
  if (Rom().size() != brannoc::kZX81RomSize) {
    state.SkipWithError("no ZX81 ROM");
    return;
  }
  const Bytes image = ReadBytes(Corpus() + "/" + program);
  if (image.empty()) {
    state.SkipWithError("no corpus");
    return;
  }
  // Loaded and started once; each iteration runs ten emulated seconds more.
  brannoc::ZX81Machine machine(Rom(), 16);
  machine.Tape().Insert({{{}, image}});
  const auto type = [&](std::initializer_list<brannoc::ZX81Key> keys) {
    for (const brannoc::ZX81Key key : keys) machine.Keys().Press(key);
    machine.Run(brannoc::kZX81ClockHz / 10);
    machine.Keys().ReleaseAll();
    machine.Run(brannoc::kZX81ClockHz / 10);
  };
  machine.Run(3 * brannoc::kZX81ClockHz);
  type({brannoc::ZX81Key::kJ});
  type({brannoc::ZX81Key::kShift, brannoc::ZX81Key::kP});
  type({brannoc::ZX81Key::kShift, brannoc::ZX81Key::kP});
  type({brannoc::ZX81Key::kNewLine});
  machine.Run(3 * brannoc::kZX81ClockHz);
  if (typeRun) {
    type({brannoc::ZX81Key::kR});
    type({brannoc::ZX81Key::kNewLine});
  }
  double emulated = 0;
  for (auto _ : state) {
    const std::int64_t before = machine.Clock();
    machine.Run(10 * brannoc::kZX81ClockHz);
    emulated += static_cast<double>(machine.Clock() - before) / brannoc::kZX81ClockHz;
  }
  state.counters["emu_s/s"] = benchmark::Counter(emulated, benchmark::Counter::kIsRate);
}

// A clock in SLOW mode: the display on every frame, the program in the margins.
void BM_MachineSlowMode(benchmark::State& state) { RunMachine(state, "AdrianPilko_ZX81-1K-Experiments/clock.p", false); }
BENCHMARK(BM_MachineSlowMode)->Unit(benchmark::kMillisecond)->UseRealTime();

// Rocket Man: its own pseudo hi-res display routine.
void BM_MachineOwnDisplay(benchmark::State& state) { RunMachine(state, "chernandezba_zesarux-extras/ROCKET.P", false); }
BENCHMARK(BM_MachineOwnDisplay)->Unit(benchmark::kMillisecond)->UseRealTime();

// A whole run as a row gets one: switched on, LOAD "", ten seconds after the start.
void BM_WholeRun(benchmark::State& state) {
  if (Rom().size() != brannoc::kZX81RomSize) {
    state.SkipWithError("no ZX81 ROM");
    return;
  }
  const Bytes image = ReadBytes(Corpus() + "/charlierobson_biggoil/biggoil.p");
  if (image.empty()) {
    state.SkipWithError("no corpus");
    return;
  }
  brannoc::RunSettings settings;
  double emulated = 0;
  for (auto _ : state) {
    const brannoc::ProgramRun run = brannoc::RunProgram(Rom(), {{{}, image}}, 0, settings);
    benchmark::DoNotOptimize(run.picture.data());
    emulated += run.outcome.seconds;
  }
  state.counters["emu_s/s"] = benchmark::Counter(emulated, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WholeRun)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every program of the corpus (loose, and inside tapes and archives), ten seconds each,
// on every core, without the cache: what "Run every program" costs on a fresh collection.
void BM_CorpusRunEveryCore(benchmark::State& state) {
  const std::optional<brannoc::ZX81Rom> rom = brannoc::CheckZX81Rom(Rom(), "rom").rom;
  if (!rom || !std::filesystem::is_directory(Corpus())) {
    state.SkipWithError("no ZX81 ROM or no corpus");
    return;
  }
  brannoc::WorkingDatabase db;
  brannoc::ScanOptions options;
  options.recursive = true;
  options.lookInside = true;
  std::vector<brannoc::ScanWarning> warnings;
  std::string error;
  if (!brannoc::ScanFolder(db, Corpus(), true, options, warnings, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const brannoc::ProgramRunner runner(*rom, brannoc::RunSettings{}, nullptr);
  std::size_t programs = 0;
  for (auto _ : state) {
    programs = 0;
    runner.RunRows(db.Items(), [&](std::size_t, brannoc::RowRun run) { programs += run.run.has_value(); });
  }
  state.counters["programs"] = static_cast<double>(programs);
}
BENCHMARK(BM_CorpusRunEveryCore)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
