#include "core/machine/program_run.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <initializer_list>
#include <mutex>
#include <optional>

namespace brannoc {

namespace {

// Places in the ROM (the same in the three ZX81 editions) where a run sees what the
// machine does.
constexpr std::uint16_t kWaitForKey = 0x04CF;  // SLOW-DISP: the editor waits for a key
constexpr std::uint16_t kNewLineKey = 0x060C;  // N/L-KEY: the editor takes NEWLINE
constexpr std::uint16_t kNextLine = 0x066C;    // NEXT-LINE: a program line runs
constexpr std::uint16_t kStopLine = 0x06AE;    // STOP-LINE: the report is printed
constexpr std::uint16_t kInitial = 0x03E5;     // INITIAL: a new start, where LOAD goes when the tape fails
constexpr std::uint16_t kLoadDone = 0x0206;    // LOAD/SAVE UPDATE pops its caller: the last byte is stored

// System variables.
constexpr std::uint16_t kErrNr = 0x4000;
constexpr std::uint16_t kPpc = 0x4007;

constexpr std::int64_t kFrame = kZX81ClockHz / 50;
// A key is held for five frames and let go for five: the ROM reads the keyboard once a
// frame and takes a key once it has seen it settle.
constexpr std::int64_t kKeyHold = 5 * kFrame;
constexpr std::int64_t kKeyGap = 5 * kFrame;
// How long a picture stays unchanged to be the title screen.
constexpr std::int64_t kTitleSteady = kZX81ClockHz;
// Pixel bytes from RAM that make a hi-res picture: a row of characters' worth, more than
// any stray fetch.
constexpr std::uint64_t kHiResBytes = 32 * 8;

std::int64_t TStates(double seconds) { return static_cast<std::int64_t>(seconds * static_cast<double>(kZX81ClockHz)); }

// Keys typed one chord after another, each held and then let go.
class Typist {
 public:
  void Type(std::initializer_list<std::initializer_list<ZX81Key>> chords) {
    for (const auto& chord : chords) chords_.emplace_back(chord);
  }
  // Presses or lets go as the clock says; gives the T-states to the next change.
  std::int64_t Drive(ZX81Machine& machine) {
    if (chords_.empty() && !down_) return kFrame;
    const std::int64_t now = machine.Clock();
    if (now < next_) return next_ - now;
    if (down_) {
      machine.Keys().ReleaseAll();
      down_ = false;
      next_ = now + kKeyGap;
      chords_.pop_front();
    } else {
      for (ZX81Key key : chords_.front()) machine.Keys().Press(key);
      down_ = true;
      next_ = now + kKeyHold;
    }
    return next_ - now;
  }

 private:
  std::deque<std::vector<ZX81Key>> chords_;
  bool down_ = false;
  std::int64_t next_ = 0;
};

std::string ReportCodeText(std::uint8_t errNr) {
  const int code = (errNr + 1) & 0xFF;
  if (code < 10) return std::string(1, static_cast<char>('0' + code));
  if (code < 36) return std::string(1, static_cast<char>('A' + code - 10));
  return std::to_string(code);
}

// Machines switched on with LOAD "" typed, the NEWLINE just taken, one per ROM and RAM
// size: every run is the same up to there, and every later run of the process starts
// from there (the typist goes on letting go of NEWLINE).
struct SwitchedOnMachine {
  std::vector<std::uint8_t> rom;
  int ramKiB = 0;
  ZX81Machine::State state;
  Typist typist;
};
std::mutex switchedOnMutex;
std::vector<SwitchedOnMachine> switchedOn;

std::optional<SwitchedOnMachine> SwitchedOn(std::span<const std::uint8_t> rom, int ramKiB) {
  const std::lock_guard lock(switchedOnMutex);
  for (const SwitchedOnMachine& machine : switchedOn) {
    if (machine.ramKiB == ramKiB && std::equal(rom.begin(), rom.end(), machine.rom.begin(), machine.rom.end())) {
      return machine;
    }
  }
  return std::nullopt;
}

void KeepSwitchedOn(std::span<const std::uint8_t> rom, int ramKiB, const ZX81Machine::State& state,
                    const Typist& typist) {
  const std::lock_guard lock(switchedOnMutex);
  for (const SwitchedOnMachine& machine : switchedOn) {
    if (machine.ramKiB == ramKiB && std::equal(rom.begin(), rom.end(), machine.rom.begin(), machine.rom.end())) return;
  }
  // A few ROMs at most are ever used in one process.
  if (switchedOn.size() >= 8) switchedOn.erase(switchedOn.begin());
  switchedOn.push_back({std::vector<std::uint8_t>(rom.begin(), rom.end()), ramKiB, state, typist});
}

class HeadlessRun {
 public:
  HeadlessRun(std::span<const std::uint8_t> rom, const RunSettings& settings)
      : rom_(rom), machine_(rom, settings.ramKiB), settings_(settings) {
    for (std::uint16_t address : {kWaitForKey, kNewLineKey, kNextLine, kStopLine, kInitial, kLoadDone}) {
      machine_.Watch(address);
    }
  }

  ProgramRun Go(std::vector<DeckProgram> tape, std::size_t first) {
    machine_.Tape().Insert(std::move(tape), first);
    if (std::optional<SwitchedOnMachine> on = SwitchedOn(rom_, settings_.ramKiB)) {
      machine_.LoadState(on->state);
      typist_ = on->typist;
      phase_ = Phase::kLoading;
      loadTyped_ = true;
    }
    deadline_ = TStates(10);  // to switch on, type LOAD "" and load
    while (!done_) {
      const std::int64_t step = std::min(typist_.Drive(machine_), deadline_ - machine_.Clock());
      if (step <= 0) {
        Deadline();
        continue;
      }
      const MachineStop stop = machine_.Run(step);
      WatchTitle();
      switch (stop) {
        case MachineStop::kTime:
          break;
        case MachineStop::kWatched:
          Watched(machine_.WatchedAddress());
          break;
        case MachineStop::kLost:
          Finish(RunKind::kLost);
          break;
      }
    }
    return Result();
  }

 private:
  enum class Phase { kSwitchOn, kLoading, kLoaded, kTypingRun, kRunning, kReported };

  void TypeLoad() {
    // The first chord presses nothing: the editor has just come up, and a key pressed in
    // its first frames is lost (as a user's would be, on a 1 KiB machine above all).
    typist_.Type({{}, {ZX81Key::kJ}, {ZX81Key::kShift, ZX81Key::kP}, {ZX81Key::kShift, ZX81Key::kP}, {ZX81Key::kNewLine}});
    phase_ = Phase::kLoading;
  }

  void Watched(std::uint16_t pc) {
    // A reset while the tape gives a program's bytes: the ROM's LOAD gave up.
    if (pc == kInitial && machine_.Tape().ReadingProgram()) {
      Finish(RunKind::kLoadError);
      return;
    }
    if (pc == kLoadDone && machine_.Tape().ReadingProgram()) {
      machine_.Tape().ProgramLoaded();
      if (phase_ == Phase::kLoading) {
        phase_ = Phase::kLoaded;
        loadedAt_ = machine_.Clock();
        deadline_ = loadedAt_ + TStates(5);
      }
      return;
    }
    switch (phase_) {
      case Phase::kSwitchOn:
        if (pc == kWaitForKey) {
          machine_.Unwatch(kWaitForKey);
          TypeLoad();
        }
        break;
      case Phase::kLoading:
        if (pc == kNewLineKey && !loadTyped_) {
          loadTyped_ = true;
          if (std::optional<ZX81Machine::State> state = machine_.SaveState()) {
            KeepSwitchedOn(rom_, settings_.ramKiB, *state, typist_);
          }
        }
        break;
      case Phase::kLoaded:
        if (pc == kNextLine) {
          Start(loadedAt_);  // saved from a running line: it goes on by itself
        } else if (pc == kStopLine) {
          phase_ = Phase::kTypingRun;
          typist_.Type({{ZX81Key::kR}, {ZX81Key::kNewLine}});
        }
        break;
      case Phase::kTypingRun:
        if (pc == kNewLineKey && machine_.Keys().IsDown(ZX81Key::kNewLine)) Start(machine_.Clock());
        break;
      case Phase::kRunning:
        if (pc == kStopLine) {
          const std::uint8_t errNr = machine_.Peek(kErrNr);
          const std::uint16_t ppc = machine_.PeekWord(kPpc);
          outcome_.reportCode = ReportCodeText(errNr);
          // A command's line (PPC 0xFFFE) prints as 0.
          outcome_.line = (ppc & 0x8000) != 0 ? "0" : std::to_string(ppc);
          outcome_.seconds = Since(startedAt_);
          outcome_.kind = RunKind::kStopped;
          phase_ = Phase::kReported;
          // Time for the report to reach the picture.
          deadline_ = std::min(deadline_, machine_.Clock() + 25 * kFrame);
        }
        break;
      case Phase::kReported:
        break;
    }
  }

  void Deadline() {
    switch (phase_) {
      case Phase::kSwitchOn:
      case Phase::kLoading:
        Finish(RunKind::kLoadError);
        break;
      case Phase::kLoaded:
      case Phase::kTypingRun:
        // Neither a line nor a report after the load (the loaded system variables took
        // the machine elsewhere): what it does from the load on is what it runs.
        Start(loadedAt_);
        break;
      case Phase::kRunning:
        Finish(RunKind::kRunning);
        break;
      case Phase::kReported:
        done_ = true;
        break;
    }
  }

  void Start(std::int64_t at) {
    // Only the report matters from here on: a program's lines run without a stop each.
    for (std::uint16_t address : {kWaitForKey, kNewLineKey, kNextLine}) machine_.Unwatch(address);
    phase_ = Phase::kRunning;
    startedAt_ = at;
    deadline_ = at + TStates(settings_.seconds);
    if (deadline_ <= machine_.Clock()) deadline_ = machine_.Clock() + 1;
    titleSince_ = machine_.Clock();
    picturesSeen_ = machine_.PicturesMade();
  }

  // Follows the pictures made from the start on (the one before is the load's) until one
  // that shows something stays for kTitleSteady: a blank screen while a program sets up
  // is no title. The machine runs at most a frame between two looks, so no picture goes
  // by unseen.
  void WatchTitle() {
    if (startedAt_ < 0 || titleTaken_) return;
    if (machine_.PicturesMade() != picturesSeen_) {
      picturesSeen_ = machine_.PicturesMade();
      const MachinePicture& picture = machine_.Picture();
      if (std::all_of(picture.begin(), picture.end(), [&picture](std::uint8_t pixel) { return pixel == picture[0]; })) {
        blankSince_ = machine_.Clock();
      } else if (title_.empty() || picture != title_ || blankSince_ > titleSince_) {
        title_ = picture;
        titleSince_ = machine_.Clock();
      }
    }
    titleTaken_ = !title_.empty() && blankSince_ <= titleSince_ && machine_.Clock() - titleSince_ >= kTitleSteady;
  }

  void Finish(RunKind kind) {
    outcome_ = RunOutcome{};
    outcome_.kind = kind;
    outcome_.seconds = startedAt_ >= 0 ? Since(startedAt_) : 0;
    if (kind == RunKind::kRunning) outcome_.seconds = settings_.seconds;
    done_ = true;
  }

  double Since(std::int64_t at) const { return Since(at, machine_.Clock()); }
  static double Since(std::int64_t from, std::int64_t to) {
    return static_cast<double>(to - from) / static_cast<double>(kZX81ClockHz);
  }

  ProgramRun Result() const {
    ProgramRun run;
    run.outcome = outcome_;
    run.picture = machine_.Picture();
    // The memory image from the system variables saved with a program to the end of RAM.
    const std::size_t ramEnd = 0x4000 + static_cast<std::size_t>(settings_.ramKiB) * 1024;
    const std::vector<std::uint8_t> image = machine_.PeekRange(0x4009, ramEnd - 0x4009);
    run.screen = ReadScreen(image);
    // Without a steady picture, the last one that showed something.
    run.titlePicture = title_.empty() ? run.picture : title_;
    if (startedAt_ >= 0) run.titleSeconds = Since(startedAt_, titleSince_);
    run.hiRes = machine_.RamPixelBytes() >= kHiResBytes;
    return run;
  }

  std::span<const std::uint8_t> rom_;
  ZX81Machine machine_;
  RunSettings settings_;
  Typist typist_;
  Phase phase_ = Phase::kSwitchOn;
  std::int64_t deadline_ = 0;
  std::int64_t loadedAt_ = 0;
  std::int64_t startedAt_ = -1;
  RunOutcome outcome_;
  bool done_ = false;
  bool loadTyped_ = false;  // the ROM took the NEWLINE after LOAD ""
  MachinePicture title_;     // the picture made last since the start; empty before the first
  std::int64_t titleSince_ = 0;  // when it first showed
  std::int64_t blankSince_ = -1;  // when a blank picture showed last
  std::uint64_t picturesSeen_ = 0;
  bool titleTaken_ = false;  // it stayed for kTitleSteady
};

}  // namespace

std::string_view RunKindText(RunKind kind) {
  switch (kind) {
    case RunKind::kRunning:
      return "running";
    case RunKind::kStopped:
      return "stopped";
    case RunKind::kLost:
      return "lost";
    case RunKind::kLoadError:
      return "load-error";
  }
  return "running";
}

ProgramRun RunProgram(std::span<const std::uint8_t> rom, std::vector<DeckProgram> tape, std::size_t first,
                      const RunSettings& settings) {
  HeadlessRun run(rom, settings);
  return run.Go(std::move(tape), first);
}

std::string NotLoadableReason(std::span<const std::uint8_t> image) {
  // Bytes past E_LINE that a .P file may still carry.
  constexpr std::size_t kSlack = 1024;
  constexpr std::size_t kELineOffset = 11;
  if (image.size() < kELineOffset + 2) return "it is shorter than the system variables a ZX81 saves";
  const std::size_t eLine = image[kELineOffset] | static_cast<std::size_t>(image[kELineOffset + 1]) << 8;
  if (eLine < 0x4009 + kELineOffset + 2) return "its E_LINE lies before the end of E_LINE itself";
  const std::size_t loaded = eLine - 0x4009;
  if (loaded > image.size()) {
    return "its E_LINE asks for " + std::to_string(loaded) + " bytes, and it holds " + std::to_string(image.size());
  }
  if (image.size() - loaded > kSlack) {
    return "it runs on for " + std::to_string(image.size() - loaded) + " bytes past its E_LINE";
  }
  return {};
}

std::string RunOutcomeText(const RunOutcome& outcome) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.2f", outcome.seconds);
  const std::string after = std::string(" after ") + seconds + (outcome.seconds == 1 ? " second." : " seconds.");
  switch (outcome.kind) {
    case RunKind::kRunning:
      return "Still running" + after;
    case RunKind::kStopped:
      return "Stopped with the report " + outcome.reportCode + "/" + outcome.line + after;
    case RunKind::kLost:
      return "Lost" + after.substr(0, after.size() - 1) + ": halted with interrupts off and no NMI, nothing can wake it.";
    case RunKind::kLoadError:
      return "Not loaded: the ROM gave up reading the tape (the program's bytes end too soon).";
  }
  return {};
}

std::vector<std::string> RunOutcomeFields(const RunOutcome& outcome) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.2f", outcome.seconds);
  return {std::string(RunKindText(outcome.kind)), outcome.reportCode, outcome.line, seconds};
}

}  // namespace brannoc
