// Feeds arbitrary bytes to the .T81 reader and to the scan's look inside such a file:
// no read beyond the input, and every program found is a whole ZX81 memory image.
#include <cstddef>
#include <cstdint>
#include <span>

#include "container_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  brannoc::fuzzing::CheckTape(brannoc::ReadT81(bytes));
  brannoc::fuzzing::CheckLookInside(brannoc::ContainerKind::T81, bytes);
  return 0;
}
