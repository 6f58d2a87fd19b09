#include "cli/cli_prompt.h"

#include <ostream>

namespace brannoc::cli {

StepResult CliPrompt::Finish(CliContext& context, bool ok) {
  if (!ok && told_.empty()) told_.emplace_back("Error", "The step failed.");
  const std::size_t shown = ok ? told_.size() : told_.size() - 1;
  for (std::size_t i = 0; i < shown; ++i) context.err << MessageLines(told_[i].first, told_[i].second) << '\n';
  if (ok) return StepResult::Ok();
  return StepResult::Failure(told_.back().first, told_.back().second);
}

}  // namespace brannoc::cli
