// Arbitrary bytes as a program the emulated ZX81 loads and runs (on the ZX81 ROM of the
// tests, where it is at hand), and as the ROM itself: every run ends within its time, with
// a whole picture and an outcome of a known kind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/machine/program_run.h"

namespace {

const std::vector<std::uint8_t>& TestRom() {
  static const std::vector<std::uint8_t> rom = [] {
    std::ifstream in(BRANNOC_ROM_PATH, std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return bytes.size() == brannoc::kZX81RomSize ? bytes : std::vector<std::uint8_t>{};
  }();
  return rom;
}

void Check(const brannoc::ProgramRun& run, const brannoc::RunSettings& settings) {
  if (run.picture.size() != static_cast<std::size_t>(brannoc::kPictureWidth) * brannoc::kPictureHeight) std::abort();
  for (const std::uint8_t pixel : run.picture) {
    if (pixel > 1) std::abort();
  }
  if (run.outcome.seconds < 0 || run.outcome.seconds > settings.seconds + 1) std::abort();
  if (run.outcome.kind == brannoc::RunKind::kStopped && (run.outcome.reportCode.empty() || run.outcome.line.empty())) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  brannoc::RunSettings settings;
  settings.seconds = 0.5;
  // The first byte chooses: the rest as a program (odd) or as a ROM (even), and the RAM.
  static constexpr int kRam[] = {1, 2, 16, 32};
  settings.ramKiB = kRam[(data[0] >> 1) & 3];
  const std::vector<std::uint8_t> rest(data + 1, data + size);
  if ((data[0] & 1) != 0 && !TestRom().empty()) {
    Check(brannoc::RunProgram(TestRom(), {{{}, rest}}, 0, settings), settings);
  } else {
    std::vector<std::uint8_t> rom = rest;
    rom.resize(brannoc::kZX81RomSize, 0xFF);
    // A small program: the system variables up to E_LINE and its end marker.
    std::vector<std::uint8_t> program(0x407E - 0x4009, 0);
    program[11] = 0x7E;
    program[12] = 0x40;
    program.back() = 0x80;
    Check(brannoc::RunProgram(rom, {{{}, program}}, 0, settings), settings);
  }
  return 0;
}
