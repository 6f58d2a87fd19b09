#include "core/machine/tape_deck.h"

namespace brannoc {

namespace {

// A tape with no name for a program gives the shortest name a ZX81 saves: one space, the
// end of the name marked.
constexpr std::uint8_t kNoName = 0x80;

}  // namespace

void TapeDeck::Insert(std::vector<DeckProgram> programs, std::size_t first) {
  programs_ = std::move(programs);
  current_ = first;
  phase_ = Phase::kBetween;
  at_ = 0;
  loaded_ = 0;
}

std::optional<std::uint8_t> TapeDeck::Serve(Reader reader) {
  switch (reader) {
    case Reader::kSearch:
      // The ROM skips what is left of a program (a name it did not want): the tape runs on
      // to the silence before the next one.
      if (phase_ != Phase::kBetween) {
        ++current_;
        phase_ = Phase::kBetween;
      }
      return std::nullopt;
    case Reader::kName: {
      if (current_ >= programs_.size()) return std::nullopt;
      if (phase_ != Phase::kName) {
        phase_ = Phase::kName;
        at_ = 0;
      }
      const std::vector<std::uint8_t>& name = programs_[current_].name;
      const std::uint8_t code = name.empty() ? kNoName : at_ < name.size() ? name[at_] : kNoName;
      ++at_;
      // The last code of the name: the program's bytes follow.
      if ((code & 0x80) != 0 || (!name.empty() && at_ >= name.size())) {
        phase_ = Phase::kProgram;
        at_ = 0;
        return static_cast<std::uint8_t>(code | 0x80);
      }
      return code;
    }
    case Reader::kProgram: {
      if (phase_ != Phase::kProgram || current_ >= programs_.size()) return std::nullopt;
      const std::vector<std::uint8_t>& image = programs_[current_].image;
      if (at_ >= image.size()) return std::nullopt;
      return image[at_++];
    }
  }
  return std::nullopt;
}

void TapeDeck::ProgramLoaded() {
  if (phase_ != Phase::kProgram) return;
  ++current_;
  ++loaded_;
  phase_ = Phase::kBetween;
  at_ = 0;
}

}  // namespace brannoc
