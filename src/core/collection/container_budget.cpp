#include "core/collection/container_budget.h"

#include <algorithm>

namespace brannoc {

namespace {
constexpr std::string_view kOtherKinds = "other problems";
}  // namespace

bool WarningCounts::Take(std::string_view kind) {
  auto found = std::find_if(kinds_.begin(), kinds_.end(), [kind](const Kind& k) { return k.text == kind; });
  if (found == kinds_.end()) {
    if (kinds_.size() >= kMaxKinds) {
      kind = kOtherKinds;
      found = std::find_if(kinds_.begin(), kinds_.end(), [kind](const Kind& k) { return k.text == kind; });
    }
    if (found == kinds_.end()) found = kinds_.insert(kinds_.end(), Kind{std::string(kind), 0});
  }
  // A kind past the limit is never told whole: its warnings differ from one another.
  return ++found->count <= kToldPerKind && found->text != kOtherKinds;
}

std::vector<std::string> WarningCounts::UntoldLines() const {
  std::vector<std::string> lines;
  for (const Kind& kind : kinds_) {
    const std::uint64_t told = kind.text == kOtherKinds ? 0 : std::min(kind.count, kToldPerKind);
    if (kind.count > told) lines.push_back("and " + std::to_string(kind.count - told) + " more: " + kind.text);
  }
  return lines;
}

}  // namespace brannoc
