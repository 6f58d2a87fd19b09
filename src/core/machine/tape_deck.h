#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace brannoc {

// One program on the tape in the deck: its name as the ZX81 saved it (display codes, the
// last with bit 7 set) and its bytes, the memory from 0x4009 on.
struct DeckProgram {
  std::vector<std::uint8_t> name;
  std::vector<std::uint8_t> image;
};

// The tape as the ROM's LOAD routine reads it, a byte at a time. The deck serves the
// byte the routine asks for wherever the routine asks (while it waits for a program,
// reads a name or reads the program's bytes) and gives silence where a real tape would:
// between programs, after the last one, and where a program's bytes end before the ROM
// has its whole memory image.
class TapeDeck {
 public:
  // Where the ROM reads a byte from: the return address of its call of IN-BYTE.
  enum class Reader : std::uint8_t { kSearch, kName, kProgram };

  void Insert(std::vector<DeckProgram> programs, std::size_t first = 0);
  bool Empty() const { return programs_.empty(); }

  // The next byte for reader, or silence.
  std::optional<std::uint8_t> Serve(Reader reader);
  // The ROM stored the last byte of the program it was reading; the tape plays on.
  void ProgramLoaded();
  // The ROM is reading a program's bytes (its name was taken).
  bool ReadingProgram() const { return phase_ == Phase::kProgram; }
  // The index of the program the ROM reads now or will read next.
  std::size_t Position() const { return current_; }
  // Programs that the ROM stored whole.
  std::size_t Loaded() const { return loaded_; }

 private:
  enum class Phase : std::uint8_t { kBetween, kName, kProgram };

  std::vector<DeckProgram> programs_;
  std::size_t current_ = 0;
  Phase phase_ = Phase::kBetween;
  std::size_t at_ = 0;  // in the name or the image of the current program
  std::size_t loaded_ = 0;
};

}  // namespace brannoc
