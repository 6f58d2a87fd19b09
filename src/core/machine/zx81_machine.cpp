#include "core/machine/zx81_machine.h"

#include <z80ex/z80ex.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace brannoc {

namespace {

// The shortest vertical sync a television follows: two lines. The ROM's lasts six.
constexpr std::int64_t kMinVerticalSync = 2 * kTStatesPerLine;

// The places the ROM's byte-reading routine of LOAD is called from: the search for a
// program's start, its name and its bytes.
constexpr std::uint16_t kFromSearch = 0x034A;
constexpr std::uint16_t kFromName = 0x0369;
constexpr std::uint16_t kFromProgram = 0x037F;
// The T-states a served byte costs: the routine's own work, not the tape's time.
constexpr unsigned kServedByteTStates = 120;



Z80EX_BYTE ReadMemoryCallback(Z80EX_CONTEXT*, Z80EX_WORD address, int m1, void* machine) {
  return static_cast<ZX81Machine*>(machine)->ReadMemory(address, m1 != 0);
}

void WriteMemoryCallback(Z80EX_CONTEXT*, Z80EX_WORD address, Z80EX_BYTE value, void* machine) {
  static_cast<ZX81Machine*>(machine)->WriteMemory(address, value);
}

Z80EX_BYTE ReadPortCallback(Z80EX_CONTEXT*, Z80EX_WORD port, void* machine) {
  return static_cast<ZX81Machine*>(machine)->ReadPort(port);
}

void WritePortCallback(Z80EX_CONTEXT*, Z80EX_WORD port, Z80EX_BYTE value, void* machine) {
  static_cast<ZX81Machine*>(machine)->WritePort(port, value);
}

// Nothing drives the data bus in an interrupt acknowledge: it reads 0xFF.
Z80EX_BYTE InterruptVectorCallback(Z80EX_CONTEXT*, void*) { return 0xFF; }

// The registers a state keeps, in libz80ex's order.
constexpr Z80_REG_T kRegisters[] = {regAF,  regBC, regDE, regHL, regAF_, regBC_, regDE_, regHL_, regIX,
                                    regIY,  regPC, regSP, regI,  regR,   regR7,  regIM,  regIFF1, regIFF2};

}  // namespace

bool IsZX81RamSize(int kib) { return kib == 1 || kib == 2 || kib == 16 || kib == 32; }

ZX81Machine::ZX81Machine(std::span<const std::uint8_t> rom, int ramKiB) : ramKiB_(ramKiB) {
  if (rom.size() != kZX81RomSize) throw std::invalid_argument("a ZX81 ROM is 8192 bytes");
  if (!IsZX81RamSize(ramKiB)) throw std::invalid_argument("a ZX81 has 1, 2, 16 or 32 KiB of RAM");
  std::copy(rom.begin(), rom.end(), rom_.begin());
  ram_.assign(static_cast<std::size_t>(ramKiB) * 1024, 0);
  MapMemory();
  static constexpr std::array<std::uint8_t, 4> kInByteCode = {0x0E, 0x01, 0x06, 0x00};  // LD C,1; LD B,0
  tapeRoutine_ = std::equal(kInByteCode.begin(), kInByteCode.end(), rom_.begin() + kInByte);
  hooked_[kInByte] = tapeRoutine_;
  cpu_ = z80ex_create(ReadMemoryCallback, this, WriteMemoryCallback, this, ReadPortCallback, this,
                      WritePortCallback, this, InterruptVectorCallback, this);
  if (cpu_ == nullptr) throw std::bad_alloc();
  Reset();
}

ZX81Machine::~ZX81Machine() { z80ex_destroy(cpu_); }

void ZX81Machine::MapMemory() {
  // The ROM answers where A14 is low (0x0000-0x3FFF and 0x8000-0xBFFF, every 8 KiB); the
  // RAM where it is high, repeated through its area. A 32 KiB pack fills 0x4000-0xBFFF
  // and repeats its first half at 0xC000.
  const std::size_t ramPages = static_cast<std::size_t>(ramKiB_);
  for (std::size_t page = 0; page < 64; ++page) {
    const std::size_t address = page << 10;
    if (ramKiB_ == 32 && address >= 0x4000 && address < 0xC000) {
      std::uint8_t* p = ram_.data() + (address - 0x4000);
      readPage_[page] = p;
      writePage_[page] = p;
    } else if ((address & 0x4000) != 0) {
      std::uint8_t* p = ram_.data() + (((address & 0x3FFF) >> 10) % ramPages) * 1024;
      readPage_[page] = p;
      writePage_[page] = p;
    } else {
      readPage_[page] = rom_.data() + (address & 0x1FFF);
      writePage_[page] = nullptr;
    }
  }
}

void ZX81Machine::Reset() {
  z80ex_reset(cpu_);
  std::fill(ram_.begin(), ram_.end(), 0);
  clock_ = 0;
  stepStart_ = 0;
  accounted_ = 0;
  linePosition_ = 0;
  nmiGenerator_ = false;
  nmiPending_ = false;
  verticalSync_ = false;
  syncStart_ = 0;
  lineCounter_ = 0;
  scanLine_ = 0;
  r_ = 0;
  lastRefresh_ = 0xFF;
  frameDrawn_ = false;
  frame_.assign(static_cast<std::size_t>(kPictureWidth) * kPictureHeight, 0);
  picture_.assign(static_cast<std::size_t>(kPictureWidth) * kPictureHeight, 0);
  picturesMade_ = 0;
  ramPixelBytes_ = 0;
  keys_.ReleaseAll();
}

std::optional<ZX81Machine::State> ZX81Machine::SaveState() const {
  // libz80ex keeps no way to set a CPU halted or half-way through a prefix.
  if (z80ex_doing_halt(cpu_) != 0 || z80ex_last_op_type(cpu_) != 0) return std::nullopt;
  State state;
  state.keys = keys_;
  for (std::size_t i = 0; i < state.registers.size(); ++i) state.registers[i] = z80ex_get_reg(cpu_, kRegisters[i]);
  state.ram = ram_;
  state.clock = clock_;
  state.linePosition = linePosition_;
  state.nmiGenerator = nmiGenerator_;
  state.nmiPending = nmiPending_;
  state.verticalSync = verticalSync_;
  state.syncStart = syncStart_;
  state.lineCounter = lineCounter_;
  state.scanLine = scanLine_;
  state.frameDrawn = frameDrawn_;
  state.frame = frame_;
  state.picture = picture_;
  state.picturesMade = picturesMade_;
  state.ramPixelBytes = ramPixelBytes_;
  return state;
}

void ZX81Machine::LoadState(const State& state) {
  if (state.ram.size() != ram_.size()) throw std::invalid_argument("a state of a machine with other RAM");
  z80ex_reset(cpu_);
  for (std::size_t i = 0; i < state.registers.size(); ++i) z80ex_set_reg(cpu_, kRegisters[i], state.registers[i]);
  r_ = static_cast<std::uint8_t>((state.registers[13] & 0x7F) | (state.registers[14] & 0x80));
  lastRefresh_ = 0xFF;
  ram_ = state.ram;
  clock_ = state.clock;
  stepStart_ = clock_;
  accounted_ = clock_;
  linePosition_ = state.linePosition;
  nmiGenerator_ = state.nmiGenerator;
  nmiPending_ = state.nmiPending;
  verticalSync_ = state.verticalSync;
  syncStart_ = state.syncStart;
  lineCounter_ = state.lineCounter;
  scanLine_ = state.scanLine;
  frameDrawn_ = state.frameDrawn;
  frame_ = state.frame;
  picture_ = state.picture;
  picturesMade_ = state.picturesMade;
  ramPixelBytes_ = state.ramPixelBytes;
  keys_ = state.keys;
}

std::uint16_t ZX81Machine::PC() const { return z80ex_get_reg(cpu_, regPC); }

std::vector<std::uint8_t> ZX81Machine::PeekRange(std::uint16_t address, std::size_t count) const {
  std::vector<std::uint8_t> bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = Peek(static_cast<std::uint16_t>(address + i));
  return bytes;
}

void ZX81Machine::CatchUp() {
  const std::int64_t now = stepStart_ + z80ex_op_tstate(cpu_);
  if (now > accounted_) {
    PassTime(static_cast<int>(now - accounted_));
    accounted_ = now;
  }
}

bool ZX81Machine::MayMeetSync() const {
  if (!nmiGenerator_) return false;
  // The bus cycles of one instruction lie within 24 T-states of its start; WAIT is looked
  // at one T-state into a cycle.
  constexpr int kReach = 24;
  const int p = linePosition_;
  return (p < kSyncEnd && p + kReach + 1 >= kSyncStart) || p + kReach + 1 - kTStatesPerLine >= kSyncStart;
}

void ZX81Machine::HoldWhileNmi() {
  CatchUp();
  if (!nmiGenerator_) return;
  int position = linePosition_ + 1;
  if (position >= kTStatesPerLine) position -= kTStatesPerLine;
  if (position >= kSyncStart && position < kSyncEnd && z80ex_doing_halt(cpu_) == 0) {
    z80ex_w_states(cpu_, static_cast<unsigned>(kSyncEnd - position));
  }
}

std::uint8_t ZX81Machine::DisplayPixels(std::uint8_t code, std::uint8_t refresh) {
  const std::uint16_t character =
      static_cast<std::uint16_t>((static_cast<unsigned>(i_) << 8 & 0xFE00) | (code & 0x3F) << 3 | lineCounter_);
  std::uint8_t pixels;
  if (writePage_[character >> 10] == nullptr) {
    pixels = rom_[character & 0x1FFF];
  } else {
    // RAM takes the CPU's own refresh address.
    pixels = Peek(static_cast<std::uint16_t>(i_ << 8 | refresh));
    ++ramPixelBytes_;
  }
  return (code & 0x80) != 0 ? static_cast<std::uint8_t>(~pixels) : pixels;
}

std::uint8_t ZX81Machine::ReadMemory(std::uint16_t address, bool opcodeFetch) {
  if (waitPossible_) HoldWhileNmi();
  const std::uint8_t byte = readPage_[address >> 10][address & 0x3FF];
  if (!opcodeFetch) return byte;
  // The refresh address's low byte is R as it stands before the fetch counts it. R is
  // followed here rather than asked of the CPU on every fetch; LD R,A is taken up after it.
  lastRefresh_ = r_;
  r_ = static_cast<std::uint8_t>((r_ & 0x80) | ((r_ + 1) & 0x7F));
  if (byte == 0x4F && previousOpcode_ == 0xED) syncR_ = true;
  previousOpcode_ = byte;
  if (address < 0x2000) return hooked_[address] ? RomFetch(address, byte) : byte;
  // A halted CPU fetches its HALT again, whose bit 6 is set: it never shows.
  if ((address & 0x8000) == 0 || (byte & 0x40) != 0) return byte;

  CatchUp();
  i_ = static_cast<std::uint8_t>(z80ex_get_reg(cpu_, regI));
  // The refresh cycle is the fetch's third T-state.
  DrawByte(DisplayPixels(byte, lastRefresh_), linePosition_ + 2);
  displayNext_ = static_cast<std::uint16_t>(address + 1);
  return 0x00;
}

std::uint8_t ZX81Machine::RomFetch(std::uint16_t address, std::uint8_t byte) {
  // Only an opcode that begins an instruction: not one after a prefix.
  if (z80ex_last_op_type(cpu_) != 0) return byte;
  if (watched_[address]) {
    watchedHit_ = true;
    watchedAddress_ = address;
  }
  if (address == kInByte && tapeRoutine_ && !tape_.Empty() && ServeTape()) return 0x00;
  return byte;
}

void ZX81Machine::WriteMemory(std::uint16_t address, std::uint8_t value) {
  if (waitPossible_) HoldWhileNmi();
  std::uint8_t* page = writePage_[address >> 10];
  if (page != nullptr) page[address & 0x3FF] = value;
}

std::uint8_t ZX81Machine::ReadPort(std::uint16_t port) {
  if (waitPossible_) HoldWhileNmi();
  CatchUp();
  if ((port & 0x01) != 0) return 0xFF;
  if (!nmiGenerator_) StartVerticalSync();
  // Bits 5 and 6 high: no expansion answers, and a machine for 50 Hz televisions (the ROM
  // leaves a top margin of 55 lines). Bit 7 is the tape input, silent: the deck gives its
  // bytes to the ROM's routine instead.
  return static_cast<std::uint8_t>(keys_.Read(static_cast<std::uint8_t>(port >> 8)) | 0x60);
}

void ZX81Machine::WritePort(std::uint16_t port, std::uint8_t /*value*/) {
  if (waitPossible_) HoldWhileNmi();
  CatchUp();
  if (!nmiGenerator_) EndVerticalSync();
  if ((port & 0x02) == 0) nmiGenerator_ = false;
  if ((port & 0x01) == 0) nmiGenerator_ = true;
}

void ZX81Machine::StartLine() {
  if (!verticalSync_) lineCounter_ = (lineCounter_ + 1) & 7;
  ++scanLine_;
  if (nmiGenerator_) {
    nmiPending_ = true;
    frameDrawn_ = true;
  }
}

void ZX81Machine::StartVerticalSync() {
  if (verticalSync_) return;
  verticalSync_ = true;
  syncStart_ = clock_;
  lineCounter_ = 0;
}

void ZX81Machine::EndVerticalSync() {
  lineCounter_ = 0;
  if (!verticalSync_) return;
  verticalSync_ = false;
  // A television takes only a long sync for a new frame: programs that draw their own
  // pictures reset the line counter on every line with an IN at once followed by an OUT.
  if (accounted_ - syncStart_ < kMinVerticalSync) return;
  if (frameDrawn_) {
    std::swap(picture_, frame_);
    ++picturesMade_;
  }
  scanLine_ = 0;
  frameDrawn_ = false;
  std::fill(frame_.begin(), frame_.end(), 0);
}

void ZX81Machine::PassLines(int tstates) {
  while (tstates > 0) {
    const int room = linePosition_ < kSyncStart ? kSyncStart - linePosition_ : kTStatesPerLine - linePosition_;
    const int step = std::min(tstates, room);
    linePosition_ += step;
    tstates -= step;
    if (linePosition_ == kSyncStart) StartLine();
    if (linePosition_ == kTStatesPerLine) linePosition_ = 0;
  }
}

bool ZX81Machine::ServeTape() {
  const std::uint16_t sp = z80ex_get_reg(cpu_, regSP);
  const std::uint16_t from = PeekWord(sp);
  TapeDeck::Reader reader;
  if (from == kFromSearch) {
    reader = TapeDeck::Reader::kSearch;
  } else if (from == kFromName) {
    reader = TapeDeck::Reader::kName;
  } else if (from == kFromProgram) {
    reader = TapeDeck::Reader::kProgram;
  } else {
    return false;
  }
  const std::optional<std::uint8_t> byte = tape_.Serve(reader);
  if (!byte) return false;
  // The routine returns at once, as it does after a byte: the byte in C, B run down to 0,
  // carry set. The CPU takes a NOP for the routine's first opcode.
  z80ex_set_reg(cpu_, regBC, *byte);
  z80ex_set_reg(cpu_, regAF, static_cast<std::uint16_t>(z80ex_get_reg(cpu_, regAF) | 0x01));
  z80ex_set_reg(cpu_, regSP, static_cast<std::uint16_t>(sp + 2));
  z80ex_set_reg(cpu_, regPC, from);
  z80ex_w_states(cpu_, kServedByteTStates);
  return true;
}

bool ZX81Machine::RunDisplay(std::uint16_t pc, std::int64_t until) {
  // Opcodes the display takes are NOPs to the CPU: four T-states, R counted, nothing else.
  int count = 0;
  while (clock_ < until && (pc & 0x8000) != 0) {
    const std::uint8_t byte = Peek(pc);
    if ((byte & 0x40) != 0) break;
    if (nmiGenerator_) {
      const int waitAt = linePosition_ + 1 >= kTStatesPerLine ? linePosition_ + 1 - kTStatesPerLine : linePosition_ + 1;
      if (waitAt >= kSyncStart && waitAt < kSyncEnd) break;  // the CPU's own cycles take the WAIT
    }
    const std::uint8_t refresh = r_;
    DrawByte(DisplayPixels(byte, refresh), linePosition_ + 2);
    lastRefresh_ = refresh;
    r_ = static_cast<std::uint8_t>((r_ & 0x80) | ((r_ + 1) & 0x7F));
    previousOpcode_ = 0x00;
    ++pc;
    ++count;
    clock_ += 4;
    PassTime(4);
    if (nmiPending_ || (refresh & 0x40) == 0) break;
  }
  if (count == 0) return false;
  z80ex_set_reg(cpu_, regPC, pc);
  z80ex_set_reg(cpu_, regR, r_);
  return true;
}

bool ZX81Machine::TakeInterrupts() {
  stepStart_ = clock_;
  accounted_ = clock_;
  if (nmiPending_) {
    const int taken = z80ex_nmi(cpu_);
    if (taken > 0) {
      nmiPending_ = false;
      displayNext_ = 0;
      r_ = static_cast<std::uint8_t>((r_ & 0x80) | ((r_ + 1) & 0x7F));
      clock_ += taken;
      PassTime(taken);
      accounted_ = clock_;
      return true;
    }
  }
  if ((lastRefresh_ & 0x40) == 0) {
    lastRefresh_ = 0xFF;
    const int taken = z80ex_int(cpu_);
    if (taken > 0) {
      displayNext_ = 0;
      r_ = static_cast<std::uint8_t>((z80ex_get_reg(cpu_, regR) & 0x7F) | (z80ex_get_reg(cpu_, regR7) & 0x80));
      clock_ += taken;
      // The acknowledge restarts the line: the sync counter starts again as the
      // acknowledge cycle ends, five T-states into the response.
      linePosition_ = 0;
      PassTime(taken - 5);
      accounted_ = clock_;
      return true;
    }
  }
  return NotLost();
}

bool ZX81Machine::NotLost() const {
  return nmiGenerator_ || nmiPending_ || z80ex_doing_halt(cpu_) == 0 || z80ex_get_reg(cpu_, regIFF1) != 0;
}

MachineStop ZX81Machine::Run(std::int64_t tstates) {
  const std::int64_t until = clock_ + tstates;
  while (clock_ < until) {
    stepStart_ = clock_;
    accounted_ = clock_;
    waitPossible_ = MayMeetSync();
    displayNext_ = 0;
    const int spent = z80ex_step(cpu_);
    waitPossible_ = false;
    clock_ += spent;
    PassTime(static_cast<int>(clock_ - accounted_));
    if (syncR_) {
      // LD R,A: R is what the CPU now says.
      syncR_ = false;
      r_ = static_cast<std::uint8_t>((z80ex_get_reg(cpu_, regR) & 0x7F) | (z80ex_get_reg(cpu_, regR7) & 0x80));
    }
    if (!AfterInstruction()) return MachineStop::kLost;
    // The display's opcodes that follow run without the CPU.
    if (displayNext_ != 0 && RunDisplay(displayNext_, until) && !AfterInstruction()) return MachineStop::kLost;
    // A prefixed instruction is whole only after its opcode.
    if (watchedHit_ && z80ex_last_op_type(cpu_) == 0) {
      watchedHit_ = false;
      return MachineStop::kWatched;
    }
  }
  return MachineStop::kTime;
}

}  // namespace brannoc
