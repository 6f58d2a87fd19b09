#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/machine/tape_deck.h"
#include "core/machine/zx81_machine.h"
#include "core/program/screen.h"

namespace brannoc {

// How long a headless run lasts and on what machine.
struct RunSettings {
  double seconds = 10;  // emulated seconds after the program starts
  int ramKiB = 16;
};

enum class RunKind : std::uint8_t {
  kRunning,    // still running when the time was up (waiting for a key counts)
  kStopped,    // stopped with a report: the machine waits for a command
  kLost,       // halted where nothing can wake it
  kLoadError,  // the ROM gave up loading it (the program's bytes ended too soon)
};

// "running", "stopped", "lost", "load-error".
std::string_view RunKindText(RunKind kind);

struct RunOutcome {
  RunKind kind = RunKind::kRunning;
  std::string reportCode;  // when stopped: the report's code as the ZX81 prints it ("0", "9", "D")
  std::string line;        // when stopped: the line number it prints ("100"; "0" for a command)
  double seconds = 0;      // emulated seconds from the program's start to the outcome

  bool operator==(const RunOutcome&) const = default;
};

// What a program shows when it runs: the picture the display showed last, the display
// file's characters then, and how it ended. Its title screen is the first picture that
// then stayed unchanged for an emulated second after the start; a run that never shows
// one within its time (or that ends first) takes its last picture for it.
struct ProgramRun {
  RunOutcome outcome;
  MachinePicture picture;  // 256 x 192, 1 for ink
  ScreenReading screen;    // the display file at the end, when it is one
  MachinePicture titlePicture;  // 256 x 192, 1 for ink
  double titleSeconds = 0;      // emulated seconds from the start to when the title screen first showed
  // The display took a picture's pixels from RAM (I pointing into it): the program draws a
  // hi-res picture of its own, which no ROM display does.
  bool hiRes = false;
};

// Runs a program as a ZX81 user would: the machine is switched on, LOAD "" typed and the
// tape played from program first; the ROM reads the bytes through its own routine. A
// program saved from a running line starts itself, otherwise RUN is typed. Its start is
// when the ROM stored its last byte (one that starts itself) or when the ROM took the
// NEWLINE after RUN; it then runs for settings.seconds, unless it stops or is lost
// before. A later LOAD in the program reads the programs that follow on the tape.
ProgramRun RunProgram(std::span<const std::uint8_t> rom, std::vector<DeckProgram> tape, std::size_t first,
                      const RunSettings& settings);

// Why a file's bytes are no program a ZX81 loads, or empty when they are one: the ROM
// loads the bytes from 0x4009 up to E_LINE, which the bytes themselves give (at their
// offset 11), so E_LINE must lie past itself and within the bytes, and the bytes must not
// run on much past it (a .P file ends at E_LINE, give or take a few bytes). A text file
// or a program of another machine fails this; a program whose other system variables
// only a real machine makes sense of still loads.
std::string NotLoadableReason(std::span<const std::uint8_t> image);

// The outcome in words, for a window or a page: "Stopped with the report 9/15 after 0.04
// seconds.", "Still running after 10 seconds.", ...
std::string RunOutcomeText(const RunOutcome& outcome);

// The outcome's fields as brannoc-cli prints them: kind, report code, line, emulated
// seconds (two decimals).
std::vector<std::string> RunOutcomeFields(const RunOutcome& outcome);

}  // namespace brannoc
