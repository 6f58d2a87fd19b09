// Feeds arbitrary images and file names to the ZX81 analysis: it must never read beyond
// the image, and its results must keep their documented shape.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "core/zx81/zx81_analysis.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte gives the length of the file name that follows; the rest is the image.
  if (size == 0) return 0;
  const std::size_t nameLength = std::min<std::size_t>(data[0], size - 1);
  const std::string_view fileName(reinterpret_cast<const char*>(data + 1), nameLength);
  const std::span<const std::uint8_t> image(data + 1 + nameLength, size - 1 - nameLength);

  const brannoc::ZX81Analysis result = brannoc::AnalyseZX81Image(image, fileName);

  // A BASIC CRC-32 only for an image that holds a display file past the program's start.
  if (result.basicCrc) {
    if (result.basicCrc->size() != 8 || image.size() < 123) std::abort();
  } else if (!result.name.empty()) {
    std::abort();  // no BASIC segment, no name search
  }
  // Every name from the image is ZX81 text; only the file-derived name carries other bytes,
  // and it is never longer than the file name.
  if (result.name.size() > image.size() && result.name.size() > fileName.size()) std::abort();

  // The word at the last byte is 0; the one before it is the last two bytes.
  if (!image.empty() && brannoc::PeekWord(image, static_cast<std::int64_t>(image.size()) - 1) != 0) std::abort();
  return 0;
}
