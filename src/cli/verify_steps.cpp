#include "cli/cli_steps.h"

namespace brannoc::cli {

std::vector<StepDef> VerifySteps() { return {}; }

}  // namespace brannoc::cli
