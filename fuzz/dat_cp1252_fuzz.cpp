// Windows-1252 at the file boundary: every byte string reads and writes back unchanged,
// and writing any text gives one byte per character, never more than its UTF-8 bytes.
#include <cstdlib>
#include <string>

#include "core/dat/cp1252.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (brannoc::Utf8ToCp1252(brannoc::Cp1252ToUtf8(bytes)) != bytes) std::abort();
  const std::string written = brannoc::Utf8ToCp1252(bytes);
  if (written.size() > bytes.size()) std::abort();
  // What was written reads back as text that writes to the same bytes.
  if (brannoc::Utf8ToCp1252(brannoc::Cp1252ToUtf8(written)) != written) std::abort();
  return 0;
}
