#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brannoc {

// What one scanned file may cost, whatever nests in what: outside input decides what a
// container claims to hold, these bounds what reading it takes.

// Archive entries and programs on tapes together: each may give a row, so a flood of empty
// members or of tiny programs is as much a bomb as one member that inflates without end.
inline constexpr std::uint64_t kMaxInnerEntries = 200000;
// Bytes brought into memory: members inflated, tapes read whole and the programs taken
// out of them.
inline constexpr std::uint64_t kMaxHeldBytes = 1024ULL * 1024 * 1024;

// A warning is told whole only the first few times its kind comes; the rest are counted.
// A damaged or hostile container can hold millions of places alike, and a warning per
// place would cost more than the scan.
class WarningCounts {
 public:
  static constexpr std::uint64_t kToldPerKind = 3;
  // Kinds told apart at most; later kinds are counted together.
  static constexpr std::size_t kMaxKinds = 16;

  // Counts one warning of this kind; true when it is to be told whole.
  bool Take(std::string_view kind);
  // The lines for what was not told, one per kind in the order the kinds first came:
  // "and N more: KIND".
  std::vector<std::string> UntoldLines() const;

 private:
  struct Kind {
    std::string text;
    std::uint64_t count = 0;
  };
  std::vector<Kind> kinds_;
};

// What is left of one scanned file's budget, spent by every container inside it in turn.
struct ContainerBudget {
  std::uint64_t entries = kMaxInnerEntries;
  std::uint64_t bytes = kMaxHeldBytes;
  WarningCounts warnings;
};

}  // namespace brannoc
