#include "cli/cli_steps.h"

namespace brannoc::cli {

std::vector<StepDef> DatSteps() { return {}; }

}  // namespace brannoc::cli
