// Feeds arbitrary images to the listing and screen readers and the screen's drawing: they
// must never read outside the image, and what they give must keep its documented shape.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "core/program/basic_listing.h"
#include "core/program/screen.h"
#include "core/program/zx81_characters.h"
#include "core/program/zx81_font.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> image(data, size);

  const brannoc::BasicListing listing = brannoc::ListBasicProgram(image);
  const bool isImage = brannoc::NotAZX81ImageReason(image).empty();
  if (!isImage && !listing.lines.empty()) std::abort();
  for (const brannoc::ListingLine& line : listing.lines) {
    if (line.number < 0 || line.number > 16383) std::abort();
    // A listed character is a display code, or a byte marked as none.
    for (const brannoc::ListingChar& c : line.chars) {
      if (!c.unknown && !brannoc::IsZX81DisplayCode(c.code)) std::abort();
    }
  }
  (void)brannoc::ListingText(listing);

  const brannoc::ScreenReading reading = brannoc::ReadScreen(image);
  if (reading.screen.has_value() == !reading.noScreenReason.empty()) std::abort();
  if (reading.screen) {
    if (!isImage) std::abort();
    for (const std::uint8_t code : reading.screen->codes) {
      if (!brannoc::IsZX81DisplayCode(code)) std::abort();
    }
    if (brannoc::ScreenPixels(*reading.screen).size() != 256U * 192U) std::abort();
    (void)brannoc::ScreenText(reading, brannoc::InverseVideo::kAnsiReverse);
    (void)brannoc::ScreenText(reading, brannoc::InverseVideo::kEscapeForm);
  }
  return 0;
}
