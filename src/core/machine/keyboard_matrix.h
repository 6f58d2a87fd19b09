#pragma once

#include <array>
#include <cstdint>

namespace brannoc {

// The ZX81's 40 keys in the order of the matrix: half-row by half-row (selected by address
// lines A8 to A15 of an IN from port 0xFE), five keys each, bit 0 first.
enum class ZX81Key : std::uint8_t {
  kShift, kZ, kX, kC, kV,
  kA, kS, kD, kF, kG,
  kQ, kW, kE, kR, kT,
  k1, k2, k3, k4, k5,
  k0, k9, k8, k7, k6,
  kP, kO, kI, kU, kY,
  kNewLine, kL, kK, kJ, kH,
  kSpace, kPeriod, kM, kN, kB,
};
inline constexpr int kZX81KeyCount = 40;

// Which keys are down, as the keyboard's half-rows give them to the CPU.
class KeyboardMatrix {
 public:
  void Press(ZX81Key key) { rows_[Row(key)] |= Bit(key); }
  void Release(ZX81Key key) { rows_[Row(key)] = static_cast<std::uint8_t>(rows_[Row(key)] & ~Bit(key)); }
  void ReleaseAll() { rows_.fill(0); }
  bool IsDown(ZX81Key key) const { return (rows_[Row(key)] & Bit(key)) != 0; }

  // Bits 0-4 of an IN from port 0xFE whose high address byte is selection: a key down in
  // any selected half-row (its address line low) reads 0.
  std::uint8_t Read(std::uint8_t selection) const {
    std::uint8_t down = 0;
    for (int row = 0; row < 8; ++row) {
      if ((selection & (1 << row)) == 0) down |= rows_[static_cast<std::size_t>(row)];
    }
    return static_cast<std::uint8_t>(~down & 0x1F);
  }

 private:
  static std::size_t Row(ZX81Key key) { return static_cast<std::size_t>(key) / 5; }
  static std::uint8_t Bit(ZX81Key key) { return static_cast<std::uint8_t>(1 << (static_cast<int>(key) % 5)); }

  std::array<std::uint8_t, 8> rows_{};
};

}  // namespace brannoc
