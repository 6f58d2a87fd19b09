#include <ostream>

#include "cli/cli_steps.h"
#include "core/program/basic_listing.h"
#include "core/program/screen.h"
#include "core/visible_text.h"
#include "core/zx81/zx81_analysis.h"

namespace brannoc::cli {

namespace {

constexpr const char* kNotAnImageTitle = "Not a ZX81 program";

StepResult Show(CliContext& context, const std::string& path) {
  std::string error;
  const std::optional<std::vector<std::uint8_t>> image = ReadZX81ImageFile(path, &error);
  if (!image) return StepResult::Failure(kNotAnImageTitle, VisibleText(path) + ": " + error + ".");
  if (const std::string reason = NotAZX81ImageReason(*image); !reason.empty()) {
    return StepResult::Failure(kNotAnImageTitle, VisibleText(path) + " is not a ZX81 memory image: " + reason + ".");
  }

  const InverseVideo inverse = context.outIsTerminal ? InverseVideo::kAnsiReverse : InverseVideo::kEscapeForm;
  context.out << ScreenText(ReadScreen(*image), inverse) << '\n' << ListingText(ListBasicProgram(*image));
  return StepResult::Ok();
}

}  // namespace

std::vector<StepDef> ShowSteps() {
  return {{"--show", "FILE", "print FILE's screen as text and its BASIC listing", Show}};
}

}  // namespace brannoc::cli
