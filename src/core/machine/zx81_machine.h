#pragma once

#include <array>
#include <bitset>
#include <cstring>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/machine/keyboard_matrix.h"
#include "core/machine/tape_deck.h"

struct _z80_cpu_context;

namespace brannoc {

inline constexpr std::size_t kZX81RomSize = 8192;
inline constexpr std::int64_t kZX81ClockHz = 3'250'000;
inline constexpr int kTStatesPerLine = 207;
// The ROM's byte-reading routine of LOAD (IN-BYTE), which the deck serves; the three ZX81
// ROM editions keep it here.
inline constexpr std::uint16_t kInByte = 0x034C;
// The horizontal sync within a line, in T-states from the line's start; the NMI line is
// held for as long while the NMI generator runs.
inline constexpr int kSyncStart = 16;
inline constexpr int kSyncEnd = 32;

// Each byte the display reads as its eight pixels, leftmost first.
constexpr std::array<std::array<std::uint8_t, 8>, 256> MakePixelBytes() {
  std::array<std::array<std::uint8_t, 8>, 256> table{};
  for (std::size_t byte = 0; byte < 256; ++byte) {
    for (std::size_t bit = 0; bit < 8; ++bit) table[byte][bit] = static_cast<std::uint8_t>((byte >> (7 - bit)) & 1);
  }
  return table;
}
inline constexpr std::array<std::array<std::uint8_t, 8>, 256> kPixelBytes = MakePixelBytes();

// The picture of the character area: 256 x 192 pixels, row by row, 1 for ink.
inline constexpr int kPictureWidth = 256;
inline constexpr int kPictureHeight = 192;
using MachinePicture = std::vector<std::uint8_t>;

// The RAM a machine has: the ZX81's own 1 KiB, or a 2, 16 or 32 KiB pack.
bool IsZX81RamSize(int kib);

// Why Run gave control back.
enum class MachineStop : std::uint8_t {
  kTime,     // the time asked for has passed
  kWatched,  // the CPU ran an instruction that begins at a watched ROM address
  kLost,     // halted with interrupts off and the NMI generator off: nothing can wake it
};

// A ZX81: the Z80 (libz80ex), the ROM, the RAM, the display hardware and the keyboard
// matrix, on one clock of T-states at 3.25 MHz, and a tape deck served to the ROM's own
// tape routine. Headless runs and live play drive the same object.
//
// The display hardware as the machine has it: a line is 207 T-states; each line starts
// with a horizontal sync (the line counter, 3 bits, counts them), and while the NMI
// generator runs (OUT to port 0xFE starts it, OUT to 0xFD stops it) an NMI comes with it,
// during which the CPU is held by WAIT unless it is halted. An opcode fetched from an
// address with bit 15 set whose byte has bit 6 clear is executed as NOP, and in the
// fetch's refresh cycle the display reads the byte at I's bits 1-7, the byte's bits 0-5
// times 8 and the line counter (from the ROM; from RAM at the refresh address when that
// place is RAM), bit 7 of the byte inverting it. The interrupt line follows bit 6 of the
// refresh address; acknowledging an interrupt restarts the line. IN from port 0xFE with
// the NMI generator off starts the vertical sync, which holds the line counter at zero
// until the next OUT.
class ZX81Machine {
 public:
  ZX81Machine(std::span<const std::uint8_t> rom, int ramKiB);
  ~ZX81Machine();
  ZX81Machine(const ZX81Machine&) = delete;
  ZX81Machine& operator=(const ZX81Machine&) = delete;

  // Power on: the CPU reset, RAM cleared, no picture yet, the keys up. The tape stays.
  void Reset();

  // Everything of a running machine but its ROM and its tape: a machine that loads it goes
  // on exactly as the one that saved it would.
  struct State {
    KeyboardMatrix keys;
    std::array<std::uint16_t, 18> registers{};
    std::vector<std::uint8_t> ram;
    std::int64_t clock = 0;
    int linePosition = 0;
    bool nmiGenerator = false;
    bool nmiPending = false;
    bool verticalSync = false;
    std::int64_t syncStart = 0;
    int lineCounter = 0;
    int scanLine = 0;
    bool frameDrawn = false;
    MachinePicture frame;
    MachinePicture picture;
    std::uint64_t picturesMade = 0;
    std::uint64_t ramPixelBytes = 0;
  };
  // None while the CPU is halted or between a prefix and its opcode.
  std::optional<State> SaveState() const;
  void LoadState(const State& state);

  // Runs whole instructions until at least tstates more have passed, a watched address is
  // about to be fetched, or the machine is lost.
  MachineStop Run(std::int64_t tstates);

  // T-states since power on.
  std::int64_t Clock() const { return clock_; }
  double Seconds() const { return static_cast<double>(clock_) / kZX81ClockHz; }

  // Run stops after the instruction that begins at this ROM address (below 0x2000).
  void Watch(std::uint16_t address) {
    watched_.set(address & 0x1FFF);
    hooked_[address & 0x1FFF] = true;
  }
  void Unwatch(std::uint16_t address) {
    watched_.reset(address & 0x1FFF);
    hooked_[address & 0x1FFF] = (address & 0x1FFF) == kInByte && tapeRoutine_;
  }
  // The watched address Run stopped for last.
  std::uint16_t WatchedAddress() const { return watchedAddress_; }
  std::uint16_t PC() const;

  KeyboardMatrix& Keys() { return keys_; }
  TapeDeck& Tape() { return tape_; }

  // The last whole picture the display made, and how many it made since power on. Before
  // the first, the picture is blank paper.
  const MachinePicture& Picture() const { return picture_; }
  std::uint64_t PicturesMade() const { return picturesMade_; }
  // The bytes of pixels the display took from RAM since power on, where I pointed into it:
  // a picture the program draws itself, which the ROM never does.
  std::uint64_t RamPixelBytes() const { return ramPixelBytes_; }

  // Memory as the CPU reads it (no display side effects).
  std::uint8_t Peek(std::uint16_t address) const { return readPage_[address >> 10][address & 0x3FF]; }
  std::uint16_t PeekWord(std::uint16_t address) const {
    return static_cast<std::uint16_t>(Peek(address) | Peek(static_cast<std::uint16_t>(address + 1)) << 8);
  }
  // Writes as the CPU does (the ROM keeps its bytes).
  void Poke(std::uint16_t address, std::uint8_t value) {
    std::uint8_t* page = writePage_[address >> 10];
    if (page != nullptr) page[address & 0x3FF] = value;
  }
  // Bytes from address on as the CPU reads them (the memory image of a program lies there).
  std::vector<std::uint8_t> PeekRange(std::uint16_t address, std::size_t count) const;

  // For the display and ports, called from the CPU's bus callbacks.
  std::uint8_t ReadMemory(std::uint16_t address, bool opcodeFetch);
  void WriteMemory(std::uint16_t address, std::uint8_t value);
  std::uint8_t ReadPort(std::uint16_t port);
  void WritePort(std::uint16_t port, std::uint8_t value);

 private:
  // Where the picture of the character area lies in a frame: the first pixel of the first
  // character of a line of the ROM's display (two pixels a T-state from the line's start),
  // and the first line of its first row (lines from the end of the vertical sync).
  static constexpr int kPictureLeft = 136;
  static constexpr int kPictureTop = 56;

  void MapMemory();
  // Waits the CPU while the NMI line is held and it is not halted.
  void HoldWhileNmi();
  // Brings the display up to the T-state the current instruction has reached.
  void CatchUp();
  // Whether the next instruction may meet the NMI's WAIT.
  bool MayMeetSync() const;
  // The pixels the display makes of an opcode it takes.
  std::uint8_t DisplayPixels(std::uint8_t code, std::uint8_t refresh);
  // Runs the display's opcodes from pc on without the CPU's help; false when there was none.
  bool RunDisplay(std::uint16_t pc, std::int64_t until);
  // The NMI or interrupt an instruction leaves pending; false when the machine is lost.
  bool AfterInstruction() {
    if (nmiPending_ || (lastRefresh_ & 0x40) == 0) return TakeInterrupts();
    stepStart_ = clock_;
    accounted_ = clock_;
    return NotLost();
  }
  bool TakeInterrupts();
  bool NotLost() const;
  // What happens at the line position reached after an instruction.
  void PassTime(int tstates) {
    // Most instructions begin and end between two syncs.
    const int end = linePosition_ + tstates;
    if ((linePosition_ >= kSyncStart || end < kSyncStart) && end < kTStatesPerLine) {
      linePosition_ = end;
      return;
    }
    PassLines(tstates);
  }
  void PassLines(int tstates);
  void StartLine();
  void StartVerticalSync();
  void EndVerticalSync();
  // Eight pixels at a place of the current line; only the picture's part of the frame is
  // kept, as nothing else of it is ever shown.
  void DrawByte(std::uint8_t pixels, int linePosition) {
    frameDrawn_ = true;
    const int y = scanLine_ - kPictureTop;
    const int x = linePosition * 2 - kPictureLeft;
    if (verticalSync_ || y < 0 || y >= kPictureHeight) return;
    if (x >= 0 && x <= kPictureWidth - 8) {
      std::memcpy(frame_.data() + static_cast<std::ptrdiff_t>(y) * kPictureWidth + x, kPixelBytes[pixels].data(), 8);
    } else if (x > -8 && x < kPictureWidth) {
      for (int bit = std::max(0, -x); bit < 8 && x + bit < kPictureWidth; ++bit) {
        frame_[static_cast<std::size_t>(y * kPictureWidth + x + bit)] = kPixelBytes[pixels][static_cast<std::size_t>(bit)];
      }
    }
  }
  bool ServeTape();
  // An opcode fetched from the ROM: a watched place, or the tape routine the deck serves.
  std::uint8_t RomFetch(std::uint16_t address, std::uint8_t byte);

  _z80_cpu_context* cpu_ = nullptr;
  std::array<std::uint8_t, kZX81RomSize> rom_{};
  std::vector<std::uint8_t> ram_;
  int ramKiB_;
  // 1 KiB pages: where the CPU reads each, and where it writes (null: ROM, writes lost).
  std::array<const std::uint8_t*, 64> readPage_{};
  std::array<std::uint8_t*, 64> writePage_{};
  std::bitset<0x2000> watched_;
  std::array<bool, 0x2000> hooked_{};  // watched, or the tape routine

  std::int64_t clock_ = 0;
  std::int64_t stepStart_ = 0;  // the clock when the current instruction began
  std::int64_t accounted_ = 0;  // the clock up to which the display has followed the instruction
  int linePosition_ = 0;        // T-states since the line began
  bool nmiGenerator_ = false;
  bool nmiPending_ = false;
  bool verticalSync_ = false;
  int lineCounter_ = 0;
  int scanLine_ = 0;
  std::int64_t syncStart_ = 0;  // lines since the vertical sync ended
  std::uint8_t r_ = 0;               // R as the CPU has it (bit 7 apart), followed fetch by fetch
  std::uint8_t lastRefresh_ = 0xFF;  // the refresh address's low byte at the last opcode fetch
  std::uint8_t previousOpcode_ = 0;  // the byte of the opcode fetch before the last
  bool syncR_ = false;               // an LD R,A ran: R is taken from the CPU again
  bool watchedHit_ = false;          // the instruction began at a watched address
  std::uint16_t watchedAddress_ = 0;
  std::uint16_t displayNext_ = 0;    // where the display's opcodes go on after the one taken; 0: none
  bool frameDrawn_ = false;          // the display read a byte, or the NMI generator ran, this frame
  bool waitPossible_ = false;        // the instruction running may meet the NMI's WAIT
  std::uint8_t i_ = 0;               // the I register, as the display last read it
  bool tapeRoutine_ = false;         // the ROM has the byte-reading routine of LOAD where the deck serves it

  MachinePicture frame_;  // the picture the display is drawing
  MachinePicture picture_;
  std::uint64_t picturesMade_ = 0;
  std::uint64_t ramPixelBytes_ = 0;

  KeyboardMatrix keys_;
  TapeDeck tape_;
};

}  // namespace brannoc
