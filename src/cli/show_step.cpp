#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <ostream>

#include "cli/cli_steps.h"
#include "core/dat/file_bytes.h"
#include "core/program/basic_listing.h"
#include "core/program/listing_markup.h"
#include "core/program/screen.h"
#include "core/visible_text.h"
#include "core/zx81/zx81_analysis.h"

namespace brannoc::cli {

namespace {

constexpr const char* kNotAnImageTitle = "Not a ZX81 program";

StepResult Show(CliContext& context, const std::string& path, ListingMarkup markup) {
  std::string error;
  const std::optional<std::vector<std::uint8_t>> image = ReadZX81ImageFile(path, &error);
  if (!image) {
    // A file the system will not open says nothing of what it holds.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
      return StepResult::Failure(kFileErrorTitle, VisibleText(path) + " cannot be read: " + SystemErrorText(errno) + ".");
    }
    ::close(fd);
    return StepResult::Failure(kNotAnImageTitle, VisibleText(path) + ": " + error + ".");
  }
  if (const std::string reason = NotAZX81ImageReason(*image); !reason.empty()) {
    return StepResult::Failure(kNotAnImageTitle, VisibleText(path) + " is not a ZX81 memory image: " + reason + ".");
  }

  const InverseVideo inverse = context.outIsTerminal ? InverseVideo::kAnsiReverse : InverseVideo::kEscapeForm;
  context.out << ScreenText(ReadScreen(*image), inverse) << '\n' << ListingText(ListBasicProgram(*image), markup);
  return StepResult::Ok();
}

}  // namespace

std::vector<StepDef> ShowSteps() {
  auto markup = std::make_shared<ListingMarkup>(ListingMarkup::kScreen);
  std::string names;
  for (const ListingMarkup each : kListingMarkups) names += (names.empty() ? "" : ", ") + std::string(ListingMarkupName(each));
  return {
      {"--markup", "NAME",
       "markup of the listing in later --show steps: " + names +
           " (default screen: as the ZX81 shows it; zxtext2p and zmakebas: read back by that converter)",
       [markup](CliContext&, const std::string& name) {
         const std::optional<ListingMarkup> chosen = ListingMarkupByName(name);
         if (!chosen) return StepResult::Failure("Unknown markup", VisibleText(name));
         *markup = *chosen;
         return StepResult::Ok();
       }},
      {"--show", "FILE", "print FILE's screen as text and its BASIC listing",
       [markup](CliContext& context, const std::string& path) { return Show(context, path, *markup); }},
  };
}

}  // namespace brannoc::cli
