// The display hardware's rules, one by one, each shown by a few Z80 instructions of a test
// ROM of our own (no ZX81 ROM needed).
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "core/machine/zx81_machine.h"

namespace brannoc {
namespace {

// An 8 KiB ROM with code placed at addresses; the rest 0xFF.
class TestRom {
 public:
  TestRom() : bytes_(kZX81RomSize, 0xFF) {}
  TestRom& At(std::uint16_t address, std::initializer_list<std::uint8_t> code) {
    for (std::uint8_t byte : code) bytes_[address++] = byte;
    return *this;
  }
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

constexpr std::int64_t kLine = kTStatesPerLine;

// DI; LD SP,0x8000; then what follows at 0x0004.
constexpr std::initializer_list<std::uint8_t> kStart = {0xF3, 0x31, 0x00, 0x80};

TEST(MachineRules, DisplayTakesOpcodesAboveTheTopHalfWithBit6ClearAsNops) {
  // JP 0xC000, where RAM (from 0x4000, seen again at 0xC000) holds LD A,0x3E; LD A,0x76
  // if its bytes ran: taken as NOPs, the HALT after them is at 0xC003. A HALT has bit 6
  // set: the CPU runs it, and with interrupts and the NMI generator off it is lost.
  TestRom rom;
  rom.At(0, kStart).At(4, {0xC3, 0x00, 0xC0});
  ZX81Machine machine(rom.Bytes(), 16);
  const std::vector<std::uint8_t> code = {0x3E, 0x3E, 0x3E, 0x76, 0x00, 0x00, 0x76};
  for (std::size_t i = 0; i < code.size(); ++i) machine.Poke(static_cast<std::uint16_t>(0x4000 + i), code[i]);
  EXPECT_EQ(machine.Run(1000 * kLine), MachineStop::kLost);
  EXPECT_EQ(machine.PC(), 0xC003);

  // The same bytes below 0x8000 run as the instructions they are.
  TestRom low;
  low.At(0, kStart).At(4, {0xC3, 0x00, 0x40});
  ZX81Machine plain(low.Bytes(), 16);
  for (std::size_t i = 0; i < code.size(); ++i) plain.Poke(static_cast<std::uint16_t>(0x4000 + i), code[i]);
  EXPECT_EQ(plain.Run(1000 * kLine), MachineStop::kLost);
  EXPECT_EQ(plain.PC(), 0x4006);
}

TEST(MachineRules, KeyboardHalfRowsAreSelectedByTheHighAddressByte) {
  // Reads the half-row A-G (0xFDFE) and the half-row SPACE-B (0x7FFE) into RAM, then halts.
  TestRom rom;
  rom.At(0, kStart)
      .At(4, {0x01, 0xFE, 0xFD, 0xED, 0x78, 0x32, 0x00, 0x40,    // LD BC,0xFDFE; IN A,(C); LD (0x4000),A
              0x01, 0xFE, 0x7F, 0xED, 0x78, 0x32, 0x01, 0x40,    // LD BC,0x7FFE; IN A,(C); LD (0x4001),A
              0x76});                                            // HALT
  struct Case {
    std::vector<ZX81Key> down;
    std::uint8_t rowAG;
    std::uint8_t rowSpaceB;
  };
  const std::vector<Case> cases = {
      {{}, 0x1F, 0x1F},
      {{ZX81Key::kA}, 0x1E, 0x1F},
      {{ZX81Key::kG, ZX81Key::kSpace}, 0x0F, 0x1E},
      {{ZX81Key::kB, ZX81Key::kShift}, 0x1F, 0x0F},  // SHIFT's half-row is not selected
  };
  for (const Case& c : cases) {
    ZX81Machine machine(rom.Bytes(), 16);
    for (ZX81Key key : c.down) machine.Keys().Press(key);
    ASSERT_EQ(machine.Run(100 * kLine), MachineStop::kLost);
    EXPECT_EQ(machine.Peek(0x4000) & 0x1F, c.rowAG) << c.down.size();
    EXPECT_EQ(machine.Peek(0x4001) & 0x1F, c.rowSpaceB) << c.down.size();
    // A 50 Hz machine (bit 6 high), and the tape input silent (bit 7 low).
    EXPECT_EQ(machine.Peek(0x4000) & 0xC0, 0x40);
  }
}

TEST(MachineRules, InterruptComesWhenTheRefreshAddressHasBit6Low) {
  // LD R,A with 0x40, EI, then NOPs: the refresh address's bit 6 stays high until the 64th
  // NOP's fetch, after which the interrupt is taken; its routine keeps the return address.
  TestRom rom;
  rom.At(0, kStart).At(4, {0xC3, 0x00, 0x01});
  rom.At(0x38, {0xE1, 0x22, 0x00, 0x40, 0x76});  // POP HL; LD (0x4000),HL; HALT
  rom.At(0x100, {0xF3, 0x31, 0x00, 0x80, 0xED, 0x56, 0x3E, 0x40, 0xED, 0x4F, 0xFB});  // ...; IM 1; LD A,0x40; LD R,A; EI
  for (std::uint16_t a = 0x10B; a < 0x180; ++a) rom.At(a, {0x00});
  ZX81Machine machine(rom.Bytes(), 16);
  EXPECT_EQ(machine.Run(1000 * kLine), MachineStop::kLost);  // the routine's HALT, interrupts off
  EXPECT_EQ(machine.PeekWord(0x4000), 0x010B + 64);
}

TEST(MachineRules, NmiGeneratorGivesOneNmiPerLineFromOutFeUntilOutFd) {
  // The NMI routine counts in RAM; the main program starts the generator (and at once
  // stops it again, or not) and waits.
  for (const bool stopAgain : {false, true}) {
    TestRom rom;
    rom.At(0, kStart).At(4, {0xD3, 0xFE});  // OUT (0xFE),A: the NMI generator on
    if (stopAgain) rom.At(6, {0xD3, 0xFD, 0x18, 0xFE});  // OUT (0xFD),A: off; JR $
    else rom.At(6, {0x18, 0xFE});                         // JR $
    rom.At(0x66, {0xF5, 0xE5, 0x2A, 0x00, 0x40, 0x23, 0x22, 0x00, 0x40, 0xE1, 0xF1, 0xED, 0x45});  // count; RETN
    ZX81Machine machine(rom.Bytes(), 16);
    machine.Run(300 * kLine);
    const int counted = machine.PeekWord(0x4000);
    if (stopAgain) {
      EXPECT_LE(counted, 1);
    } else {
      EXPECT_GE(counted, 299);
      EXPECT_LE(counted, 300);
    }
  }
}

TEST(MachineRules, OnlyALongVerticalSyncEndsAPicture) {
  // Each frame: IN from 0xFE (the vertical sync begins), a wait of B turns, OUT (the sync
  // ends), one display fetch (a space, then RET, at 0xC000), and a wait of about 300
  // lines. A sync of two lines or more makes a picture; one of a few T-states (as programs
  // use to reset the line counter) does not.
  for (const auto& [turns, expectPictures] : {std::pair{40, true}, std::pair{1, false}}) {
    TestRom rom;
    rom.At(0, kStart)
        .At(4, {0xDB, 0xFE,                    // frame: IN A,(0xFE)
                0x06, static_cast<std::uint8_t>(turns), 0x10, 0xFE,  // LD B,turns; DJNZ $
                0xD3, 0xFF,                    // OUT (0xFF),A
                0xCD, 0x00, 0xC0,              // CALL 0xC000
                0x01, 0x50, 0x09,              // LD BC,0x0950
                0x0B, 0x78, 0xB1, 0x20, 0xFB,  // DEC BC; LD A,B; OR C; JR NZ
                0xC3, 0x04, 0x00});            // JP frame
    ZX81Machine machine(rom.Bytes(), 16);
    machine.Poke(0x4000, 0x00);
    machine.Poke(0x4001, 0xC9);
    machine.Run(10 * 312 * kLine);
    if (expectPictures) {
      EXPECT_GE(machine.PicturesMade(), 8u);
      EXPECT_LE(machine.PicturesMade(), 11u);
    } else {
      EXPECT_EQ(machine.PicturesMade(), 0u);
    }
  }
}

TEST(MachineRules, RamSizesAndTheirMirrors) {
  // A byte written at the start of RAM shows again wherever the RAM repeats.
  TestRom rom;
  rom.At(0, kStart).At(4, {0x3E, 0xA5, 0x32, 0x00, 0x40, 0x76});  // LD A,0xA5; LD (0x4000),A; HALT
  struct Case {
    int kib;
    std::uint16_t mirror;   // where the byte shows again
    std::uint16_t notThere; // where it does not
  };
  for (const Case& c : {Case{1, 0x4400, 0x4001}, Case{2, 0x4800, 0x4400}, Case{16, 0xC000, 0x8000},
                        Case{32, 0xC000, 0x8000}}) {
    ZX81Machine machine(rom.Bytes(), c.kib);
    machine.Run(100 * kLine);
    EXPECT_EQ(machine.Peek(0x4000), 0xA5) << c.kib;
    EXPECT_EQ(machine.Peek(c.mirror), 0xA5) << c.kib;
    EXPECT_NE(machine.Peek(c.notThere), 0xA5) << c.kib;
  }
  // The ROM repeats at 0x2000 and cannot be written.
  ZX81Machine machine(rom.Bytes(), 16);
  machine.Poke(0x0004, 0x00);
  EXPECT_EQ(machine.Peek(0x0004), 0x3E);
  EXPECT_EQ(machine.Peek(0x2004), 0x3E);
}

TEST(MachineRules, StateSavedAndLoadedGoesOnAsTheMachineWould) {
  TestRom rom;
  // Counts in RAM for ever, with the NMI generator running and an NMI routine that counts too.
  rom.At(0, kStart)
      .At(4, {0xD3, 0xFE, 0x21, 0x00, 0x40, 0x34, 0x18, 0xFD});  // OUT (0xFE),A; LD HL,0x4000; loop: INC (HL); JR loop
  rom.At(0x66, {0xF5, 0x3A, 0x10, 0x40, 0x3C, 0x32, 0x10, 0x40, 0xF1, 0xED, 0x45});
  ZX81Machine first(rom.Bytes(), 16);
  first.Run(1234 * kLine + 5);
  std::optional<ZX81Machine::State> state = first.SaveState();
  while (!state) {
    first.Run(1);
    state = first.SaveState();
  }
  ZX81Machine second(rom.Bytes(), 16);
  second.LoadState(*state);
  first.Run(500 * kLine);
  second.Run(500 * kLine);
  EXPECT_EQ(first.Clock(), second.Clock());
  EXPECT_EQ(first.PeekRange(0x4000, 0x20), second.PeekRange(0x4000, 0x20));
}

}  // namespace
}  // namespace brannoc
